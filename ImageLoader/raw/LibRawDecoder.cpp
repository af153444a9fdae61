#include "ImageLoader/raw/LibRawDecoder.h"

#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/decoders/DecodeLimits.h"
#include "ImageLoader/decoders/DecodeMemory.h"
#include "ImageLoader/raw/LibRawStream.h"
#include "ImageLoader/raw/RgbConvert.h"
#include "ImageLoader/raw/SensorDataSize.h"

#include <QFile>

#include <libraw/libraw.h>
#include <omp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace pack {

namespace {

using codecs::CodecResult;
using codecs::CodecStatus;

// What LibRaw reported through its handlers while it worked.
struct Troubles {
  int dataErrors = 0;
  bool endOfData = false;
  bool outOfMemory = false;
};

void OnDataError(void* context, const char* /*file*/, const int offset) {
  auto* t = static_cast<Troubles*>(context);
  ++t->dataErrors;
  if (offset < 0) t->endOfData = true;
}

void OnMemoryError(void* context, const char* /*file*/, const char* /*where*/) {
  static_cast<Troubles*>(context)->outOfMemory = true;
}

// LibRaw keeps the sensor data until it is recycled; a developed picture
// no longer needs it. Letting it go before the bitmap is made keeps a
// decode's peak to the larger of sensor data and developed picture, or
// developed picture and bitmap, instead of all three (24 megapixels at half
// size: 96 MB instead of 120). LibRaw frees through its own bookkeeping,
// which only a derived class reaches; recycle() frees only what is still
// set, so the fields are cleared.
class DevelopingRaw final : public LibRaw {
 public:
  using LibRaw::LibRaw;

  void ReleaseSensorData() {
    libraw_rawdata_t& r = imgdata.rawdata;
    if (!r.raw_alloc || r.raw_alloc == static_cast<void*>(imgdata.image)) return;
    free(r.raw_alloc);
    r.raw_alloc = nullptr;
    r.raw_image = nullptr;
    r.color4_image = nullptr;
    r.color3_image = nullptr;
    r.float_image = nullptr;
    r.float3_image = nullptr;
    r.float4_image = nullptr;
  }
};

class Session {
 public:
  explicit Session(const TRawDecodeOptions& o) {
    // Without these flags LibRaw installs handlers that print to stderr.
    raw_ = std::make_unique<DevelopingRaw>(LIBRAW_OPIONS_NO_MEMERR_CALLBACK | LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
    raw_->set_dataerror_handler(OnDataError, &troubles_);
    raw_->set_memerror_handler(OnMemoryError, &troubles_);
    libraw_output_params_t& p = raw_->imgdata.params;
    p.user_flip = 0;
    p.use_camera_wb = o.CameraWhiteBalance ? 1 : 0;
    p.half_size = o.HalfSize ? 1 : 0;
    p.output_bps = 8;
    p.output_color = 1;  // sRGB
    // Raw data of a picture within the cap needs at most 8 bytes a pixel.
    const std::int64_t mb = EffectivePixelCap(o.MaxPixels) * 8 / (1024 * 1024) + 16;
    p.max_raw_memory_mb = unsigned(std::min<std::int64_t>(mb, 2048));
    maxPixels_ = o.MaxPixels;
  }
  ~Session() {
    if (raw_) raw_->recycle();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // stream must outlive the session's reads.
  CodecResult OpenStream(TByteSourceStream& stream) {
    inputBytes_ = std::uint64_t(stream.size());
    return Opened(raw_->open_datastream(&stream));
  }
  CodecResult OpenBuffer(const std::uint8_t* data, std::size_t size) {
    if (!data || size == 0) return CodecResult::Failure(CodecStatus::Corrupt, "empty file");
    inputBytes_ = size;
    return Opened(raw_->open_buffer(const_cast<std::uint8_t*>(data), size));
  }

  // Before adjust_sizes_info_only or a decode, which change the sizes.
  void ReadIdentity(TRawIdentity& id) const {
    const libraw_data_t& d = raw_->imgdata;
    id.Make = QByteArray(d.idata.make, qsizetype(strnlen(d.idata.make, sizeof d.idata.make)));
    id.Model = QByteArray(d.idata.model, qsizetype(strnlen(d.idata.model, sizeof d.idata.model)));
    id.ExifOrientation = ExifOrientationOfFlip(d.sizes.flip);
    id.IsoSpeed = d.other.iso_speed;
    id.ExposureTime = d.other.shutter;
    id.FNumber = d.other.aperture;
    id.FocalLength = d.other.focal_len;
    id.Timestamp = d.other.timestamp;
    id.Description = QByteArray(d.other.desc, qsizetype(strnlen(d.other.desc, sizeof d.other.desc)));
    id.Artist = QByteArray(d.other.artist, qsizetype(strnlen(d.other.artist, sizeof d.other.artist)));
    id.Dng = d.idata.dng_version != 0;
  }

  // The output sizes, from LibRaw's own size rules (pixel aspect, rotated
  // sensors); the session cannot decode afterwards.
  CodecResult ReadSizes(TRawIdentity& id) {
    const bool filters = raw_->imgdata.idata.filters != 0;
    id.Memory = Memory();
    if (const int rc = raw_->adjust_sizes_info_only(); rc != LIBRAW_SUCCESS) return Failed(rc, "reading the size");
    id.Width = raw_->imgdata.sizes.iwidth;
    id.Height = raw_->imgdata.sizes.iheight;
    id.HalfWidth = filters ? (id.Width + 1) / 2 : id.Width;
    id.HalfHeight = filters ? (id.Height + 1) / 2 : id.Height;
    return {};
  }

  // step is acquired before developing: from then on the developed picture
  // joins the sensor data until the session ends.
  CodecResult Decode(TBitmap32& bitmap, TDecodeMemoryStep& step) {
    const libraw_image_sizes_t& s = raw_->imgdata.sizes;
    // The raw data and the developed picture are both held while decoding.
    if (CodecResult r = CheckPictureSize(s.raw_width, s.raw_height, 2 * EffectivePixelCap(maxPixels_), "camera RAW");
        !r)
      return r;
    if (CodecResult r = CheckPictureSize(s.width, s.height, maxPixels_, "camera RAW"); !r) return r;
    if (CodecResult r = CheckSensorData(SensorData()); !r) return r;
    if (const int rc = raw_->unpack(); rc != LIBRAW_SUCCESS || troubles_.dataErrors) return Failed(rc, "unpacking");
    step.Acquire();
    if (const int rc = raw_->dcraw_process(); rc != LIBRAW_SUCCESS || troubles_.dataErrors)
      return Failed(rc, "developing");
    raw_->ReleaseSensorData();
    int width = 0, height = 0, colors = 0, bits = 0;
    raw_->get_mem_image_format(&width, &height, &colors, &bits);
    // When an allocation fails while it develops, LibRaw may end with
    // success and no picture at all.
    if (!raw_->imgdata.image || width <= 0 || height <= 0 || colors <= 0)
      return CodecResult::Failure(CodecStatus::OutOfMemory, "camera RAW file: out of memory developing");
    if (colors == 3 && bits == 8) return DevelopInto(bitmap, width, height);
    int rc = LIBRAW_SUCCESS;
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> image(
        raw_->dcraw_make_mem_image(&rc), LibRaw::dcraw_clear_mem);
    if (!image || rc != LIBRAW_SUCCESS || troubles_.dataErrors) return Failed(rc, "developing");
    return ToBitmap(*image, bitmap);
  }

  CodecResult DecodeThumbnail(TBitmap32& bitmap) {
    if (const int rc = raw_->unpack_thumb(); rc != LIBRAW_SUCCESS || troubles_.dataErrors)
      return Failed(rc, "reading the thumbnail");
    int rc = LIBRAW_SUCCESS;
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> image(
        raw_->dcraw_make_mem_thumb(&rc), LibRaw::dcraw_clear_mem);
    if (!image || rc != LIBRAW_SUCCESS) return Failed(rc, "reading the thumbnail");
    if (image->type == LIBRAW_IMAGE_JPEG) {
      codecs::DecodeOptions options;
      options.maxPixels = maxPixels_;
      const codecs::DecodeResult r = codecs::DecodeImage(image->data, image->data_size, bitmap, options);
      if (!r) return r;
      return {};
    }
    return ToBitmap(*image, bitmap);
  }

 private:
  // 8-bit RGB straight into the bitmap's memory, with LibRaw's own output
  // curve: LibRaw writes each row's three-byte pixels at the start of the
  // row, which are then widened to four bytes from the right, where each
  // pixel lands on bytes that no pixel still to be read occupies. No copy of
  // the whole picture is made besides the bitmap.
  CodecResult DevelopInto(TBitmap32& bitmap, int width, int height) {
    if (CodecResult r = CheckPictureSize(width, height, maxPixels_, "camera RAW"); !r) return r;
    if (!bitmap.SetSizeUninitialized(width, height)) {
      bitmap.Delete();
      return CodecResult::Failure(CodecStatus::OutOfMemory, "out of memory for a camera RAW picture");
    }
    const int stride = width * int(sizeof(TColor32));
    if (const int rc = raw_->copy_mem_image(bitmap.Bits(), stride, 0); rc != LIBRAW_SUCCESS) {
      bitmap.Delete();
      return Failed(rc, "developing");
    }
    for (int y = 0; y < height; ++y) {
      TColor32* row = bitmap.ScanLine(y);
      const auto* rgb = reinterpret_cast<const std::uint8_t*>(row);
      for (int x = width; x-- > 0;) row[x] = RgbToColor32(rgb + std::size_t(x) * 3);
    }
    return {};
  }

  // What unpack allocates for the file's sensor data and what its reader
  // holds besides, from the sizes the headers give (before
  // adjust_sizes_info_only changes them). A colour filter array or grey
  // sensor is kept as one 16-bit sample a pixel, with room for its margins
  // and eight rows more; any other data (linear DNG, lossy DNG, Kodak RGB
  // and YCbCr, multi-shot, the readers that allocate for themselves) as
  // four 16-bit channels a pixel.
  TRawMemory Memory() {
    const libraw_image_sizes_t& s = raw_->imgdata.sizes;
    const libraw_iparams_t& p = raw_->imgdata.idata;
    libraw_decoder_info_t info{};
    if (raw_->get_decoder_info(&info) != LIBRAW_SUCCESS) info.decoder_flags = LIBRAW_DECODER_OWNALLOC;
    const std::int64_t rw = std::max<std::int64_t>(s.raw_width, std::int64_t(s.width) + s.left_margin);
    const std::int64_t rh = std::max<std::int64_t>(s.raw_height, std::int64_t(s.height) + s.top_margin);
    const bool ownOrShots = info.decoder_flags & (LIBRAW_DECODER_OWNALLOC | LIBRAW_DECODER_SINAR4SHOT);
    TRawMemory m;
    if ((p.filters || p.colors == 1) && !ownOrShots)
      m.SensorBytes = rw * (rh + 8) * 2;
    else
      m.SensorBytes = rw * (rh + 8) * 8;
    const char* decoder = info.decoder_name ? info.decoder_name : "";
    // Canon CR3 decodes its four planes into a buffer of their own, a
    // 16-bit sample a sensor pixel, before it fills the sensor data.
    if (std::strcmp(decoder, "crxLoadRaw()") == 0) m.ReadingBytes = rw * rh * 2;
    // The readers that allocate for themselves may hold a copy as large.
    if (info.decoder_flags & LIBRAW_DECODER_OWNALLOC) m.ReadingBytes = m.SensorBytes;
    if (raw_->is_fuji_rotated() || (s.pixel_aspect > 0 && s.pixel_aspect != 1.0)) m.DevelopedCopies = 2;
    return m;
  }

  // What the headers say about the sensor data, for the test before unpacking.
  TSensorData SensorData() const {
    const libraw_image_sizes_t& s = raw_->imgdata.sizes;
    const unpacker_data_t& u = raw_->get_internal_data_pointer()->unpacker_data;
    TSensorData d;
    const char* decoder = raw_->unpack_function_name();
    d.Decoder = decoder ? decoder : "";
    d.RawWidth = s.raw_width;
    d.RawHeight = s.raw_height;
    d.Height = s.height;
    d.BitsPerSample = u.tiff_bps;
    d.PanasonicEncoding = u.pana_encoding;
    d.PanasonicBits = u.pana_bpp;
    d.FileBytes = inputBytes_;
    d.DataOffset = u.data_offset > 0 ? std::uint64_t(u.data_offset) : 0;
    return d;
  }

  CodecResult Opened(int rc) {
    if (rc != LIBRAW_SUCCESS || troubles_.dataErrors) return Failed(rc, "reading the headers");
    return {};
  }

  CodecResult Failed(int rc, const char* step) const {
    std::string reason = std::string("camera RAW file: ");
    CodecStatus status = CodecStatus::Corrupt;
    if (troubles_.outOfMemory || rc == LIBRAW_UNSUFFICIENT_MEMORY) {
      status = CodecStatus::OutOfMemory;
      reason += "out of memory ";
      reason += step;
    } else if (troubles_.dataErrors) {
      reason += troubles_.endOfData ? "the data ends early" : "damaged data";
      reason += std::string(" (") + step + ")";
    } else if (rc == LIBRAW_FILE_UNSUPPORTED) {
      status = CodecStatus::UnknownFormat;
      reason += "not a camera RAW file LibRaw can read";
    } else if (rc == LIBRAW_TOO_BIG) {
      status = CodecStatus::TooLarge;
      reason += "too large";
    } else if (rc == LIBRAW_IO_ERROR) {
      status = CodecStatus::ReadError;
      reason += std::string("read error ") + step;
    } else {
      reason = codecs::WithLibraryText(reason + "the file could not be read (" + step + ")", libraw_strerror(rc));
    }
    return CodecResult::Failure(status, reason);
  }

  CodecResult ToBitmap(const libraw_processed_image_t& image, TBitmap32& bitmap) const {
    if (image.type != LIBRAW_IMAGE_BITMAP || (image.colors != 3 && image.colors != 1) ||
        (image.bits != 8 && image.bits != 16))
      return CodecResult::Failure(CodecStatus::UnsupportedFormat, "camera RAW file: unexpected picture layout");
    if (CodecResult r = CheckPictureSize(image.width, image.height, maxPixels_, "camera RAW"); !r) return r;
    const std::size_t w = image.width, h = image.height, channelBytes = image.bits / 8u;
    if (std::size_t(image.data_size) / channelBytes / image.colors / w < h)
      return CodecResult::Failure(CodecStatus::Corrupt, "camera RAW file: the developed picture is incomplete");
    bool ok;
    if (image.colors == 3) {
      ok = image.bits == 8 ? ConvertRgb8(bitmap, image.data, image.data_size, 0, image.width, image.height)
                           : ConvertRgb16(bitmap, image.data, image.data_size, 0, image.width, image.height);
    } else {
      ok = bitmap.SetSizeUninitialized(image.width, image.height);
      if (ok) {
        TColor32* out = bitmap.Bits();
        for (std::size_t i = 0; i < w * h; ++i) {
          // The high byte of a little-endian 16-bit sample, or the 8-bit sample.
          const std::uint8_t v = image.data[i * channelBytes + channelBytes - 1];
          out[i] = Color32(v, v, v);
        }
      }
    }
    if (!ok) {
      bitmap.Delete();
      return CodecResult::Failure(CodecStatus::OutOfMemory, "out of memory for a camera RAW picture");
    }
    return {};
  }

  std::unique_ptr<DevelopingRaw> raw_;
  Troubles troubles_;
  std::int64_t maxPixels_ = kMaxBitmapPixels;
  std::uint64_t inputBytes_ = 0;
};

// LibRaw reports failures through codes, but its constructor may still
// throw when memory runs out.
template <typename Fn>
CodecResult Guarded(Fn fn) {
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    return CodecResult::Failure(CodecStatus::OutOfMemory, "out of memory reading a camera RAW file");
  } catch (...) {
    return CodecResult::Failure(CodecStatus::Corrupt, "camera RAW file: decoder error");
  }
}

}  // namespace

int ExifOrientationOfFlip(int flip) {
  switch (flip) {
    case 1: return 2;  // mirrored left to right
    case 2: return 4;  // mirrored top to bottom
    case 3: return 3;
    case 4: return 5;
    case 5: return 8;
    case 6: return 6;
    case 7: return 7;
    default: return 1;
  }
}

void DecodeRawOnThisThreadOnly() { omp_set_num_threads(1); }

codecs::CodecResult IdentifyRawSource(const codecs::ByteSource& source, TRawIdentity& identity) {
  return Guarded([&] {
    TByteSourceStream stream(source);
    Session s(TRawDecodeOptions{});
    if (CodecResult r = s.OpenStream(stream); !r) return r;
    s.ReadIdentity(identity);
    return s.ReadSizes(identity);
  });
}

namespace {

// open(session) opens the session's input.
template <typename Open>
CodecResult DecodeOpened(const TRawDecodeOptions& options, TBitmap32& bitmap, TRawIdentity* identity, Open open) {
  // Given back after the session, which frees LibRaw's buffers.
  TDecodeMemoryStep step;
  const CodecResult r = Guarded([&] {
    Session s(options);
    if (CodecResult o = open(s); !o) return o;
    if (identity) s.ReadIdentity(*identity);
    return s.Decode(bitmap, step);
  });
  if (!r) bitmap.Delete();
  return r;
}

}  // namespace

codecs::CodecResult DecodeRawBuffer(const std::uint8_t* data, std::size_t size, const TRawDecodeOptions& options,
                                    TBitmap32& bitmap, TRawIdentity* identity) {
  return DecodeOpened(options, bitmap, identity, [&](Session& s) { return s.OpenBuffer(data, size); });
}

codecs::CodecResult DecodeRawSource(const codecs::ByteSource& source, const TRawDecodeOptions& options,
                                    TBitmap32& bitmap, TRawIdentity* identity) {
  TByteSourceStream stream(source);
  return DecodeOpened(options, bitmap, identity, [&](Session& s) { return s.OpenStream(stream); });
}

codecs::CodecResult DecodeRawThumbnail(const std::uint8_t* data, std::size_t size, std::int64_t maxPixels,
                                       TBitmap32& bitmap) {
  TRawDecodeOptions options;
  options.MaxPixels = maxPixels;
  const CodecResult r = Guarded([&] {
    Session s(options);
    if (CodecResult o = s.OpenBuffer(data, size); !o) return o;
    return s.DecodeThumbnail(bitmap);
  });
  if (!r) bitmap.Delete();
  return r;
}

}  // namespace pack
