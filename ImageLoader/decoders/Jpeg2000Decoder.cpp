#include "ImageLoader/decoders/Jpeg2000Decoder.h"

#include "ImageLoader/decoders/DecodeLimits.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace pack {

namespace {

using codecs::CodecResult;
using codecs::CodecStatus;

struct MemoryInput {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at;
};

OPJ_SIZE_T Read(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* in = static_cast<MemoryInput*>(user);
  if (in->at >= in->size) return OPJ_SIZE_T(-1);  // the end, as OpenJPEG expects it
  const std::size_t n = std::min<std::size_t>(count, in->size - in->at);
  std::memcpy(buffer, in->data + in->at, n);
  in->at += n;
  return n;
}

OPJ_OFF_T Skip(OPJ_OFF_T count, void* user) {
  auto* in = static_cast<MemoryInput*>(user);
  if (count < 0) {
    const std::size_t back = std::min<std::size_t>(std::size_t(-count), in->at);
    in->at -= back;
    return -OPJ_OFF_T(back);
  }
  const std::size_t n = std::min<std::size_t>(std::size_t(count), in->size - std::min(in->at, in->size));
  in->at += n;
  return OPJ_OFF_T(n);
}

OPJ_BOOL Seek(OPJ_OFF_T offset, void* user) {
  auto* in = static_cast<MemoryInput*>(user);
  if (offset < 0 || std::uint64_t(offset) > in->size) return OPJ_FALSE;
  in->at = std::size_t(offset);
  return OPJ_TRUE;
}

void OnError(const char* message, void* user) {
  auto* first = static_cast<std::string*>(user);
  if (first->empty() && message) {
    *first = message;
    while (!first->empty() && (first->back() == '\n' || first->back() == ' ')) first->pop_back();
  }
}

void Ignore(const char*, void*) {}

struct CodecDeleter {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

// A reader positioned after the main header.
struct Reader {
  MemoryInput input{};
  std::string error;
  std::unique_ptr<opj_codec_t, CodecDeleter> codec;
  std::unique_ptr<opj_stream_t, StreamDeleter> stream;
  std::unique_ptr<opj_image_t, ImageDeleter> image;

  bool Open(const std::uint8_t* data, std::size_t size) {
    input = {data, size, 0};
    const bool jp2 = size >= 12 && std::memcmp(data, "\0\0\0\x0CjP  \r\n\x87\n", 12) == 0;
    codec.reset(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (!codec) return false;
    opj_set_error_handler(codec.get(), OnError, &error);
    opj_set_warning_handler(codec.get(), Ignore, nullptr);
    opj_set_info_handler(codec.get(), Ignore, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters)) return false;
    stream.reset(opj_stream_create(64 * 1024, OPJ_TRUE));
    if (!stream) return false;
    opj_stream_set_user_data(stream.get(), &input, nullptr);
    opj_stream_set_user_data_length(stream.get(), size);
    opj_stream_set_read_function(stream.get(), Read);
    opj_stream_set_skip_function(stream.get(), Skip);
    opj_stream_set_seek_function(stream.get(), Seek);
    opj_image_t* header = nullptr;
    const bool ok = opj_read_header(stream.get(), codec.get(), &header);
    image.reset(header);
    return ok && image;
  }

  // Ours, with OpenJPEG's words behind it for the detailed log.
  std::string Reason(const char* ours) const {
    return codecs::WithLibraryText(std::string("JPEG 2000 picture: ") + ours, error);
  }
};

// One component's sample, scaled to 8 bits.
struct Channel {
  const opj_image_comp_t* comp = nullptr;
  std::int64_t offset = 0;  // added to signed samples
  int shiftDown = 0;
  int shiftUp = 0;

  explicit Channel(const opj_image_comp_t* c) : comp(c) {
    const int prec = int(c->prec);
    if (c->sgnd) offset = std::int64_t(1) << (prec - 1);
    if (prec > 8) shiftDown = prec - 8;
    else shiftUp = 8 - prec;
  }
  int At(std::uint64_t x, std::uint64_t y, std::uint64_t width, std::uint64_t height) const {
    const std::uint64_t cx = std::min<std::uint64_t>(comp->w - 1, x * comp->w / width);
    const std::uint64_t cy = std::min<std::uint64_t>(comp->h - 1, y * comp->h / height);
    std::int64_t v = std::int64_t(comp->data[cy * comp->w + cx]) + offset;
    v = shiftDown ? v >> shiftDown : v << shiftUp;
    return int(std::clamp<std::int64_t>(v, 0, 255));
  }
};

int Clamp255(double v) { return v <= 0 ? 0 : v >= 255 ? 255 : int(v + 0.5); }

}  // namespace

bool ReadJpeg2000Size(const std::uint8_t* data, std::size_t size, int& width, int& height) {
  try {
    Reader r;
    if (!data || size == 0 || !r.Open(data, size)) return false;
    const std::int64_t w = std::int64_t(r.image->x1) - std::int64_t(r.image->x0);
    const std::int64_t h = std::int64_t(r.image->y1) - std::int64_t(r.image->y0);
    if (w <= 0 || h <= 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return false;
    width = int(w);
    height = int(h);
    return true;
  } catch (...) {
    return false;
  }
}

CodecResult DecodeJpeg2000(const std::uint8_t* data, std::size_t size, std::int64_t maxPixels, TBitmap32& bitmap) {
  bitmap.Delete();
  try {
    Reader r;
    if (!data || size == 0) return CodecResult::Failure(CodecStatus::Corrupt, "JPEG 2000 picture: empty file");
    if (!r.Open(data, size)) return CodecResult::Failure(CodecStatus::Corrupt, r.Reason("damaged header"));
    opj_image_t& img = *r.image;
    const std::int64_t w = std::int64_t(img.x1) - std::int64_t(img.x0);
    const std::int64_t h = std::int64_t(img.y1) - std::int64_t(img.y0);
    if (CodecResult c = CheckPictureSize(w, h, maxPixels, "JPEG 2000"); !c) return c;
    if (img.numcomps < 1 || img.numcomps > 4)
      return CodecResult::Failure(CodecStatus::UnsupportedFormat, "JPEG 2000 picture: " +
                                                                      std::to_string(img.numcomps) +
                                                                      " components are not supported");
    if (!opj_decode(r.codec.get(), r.stream.get(), &img) || !opj_end_decompress(r.codec.get(), r.stream.get()))
      return CodecResult::Failure(CodecStatus::Corrupt, r.Reason("damaged data"));

    // The decode may have changed the component count (a palette expands one into three).
    const int n = int(img.numcomps);
    if (n < 1 || n > 4 || !img.comps)
      return CodecResult::Failure(CodecStatus::UnsupportedFormat, "JPEG 2000 picture: unsupported components");
    for (int c = 0; c < n; ++c) {
      const opj_image_comp_t& comp = img.comps[c];
      if (!comp.data || comp.w == 0 || comp.h == 0 || comp.prec < 1 || comp.prec > 31)
        return CodecResult::Failure(CodecStatus::Corrupt, "JPEG 2000 picture: a component could not be decoded");
    }
    if (!bitmap.SetSizeUninitialized(int(w), int(h)))
      return CodecResult::Failure(CodecStatus::OutOfMemory, "out of memory for a JPEG 2000 picture");

    std::vector<Channel> ch;
    for (int c = 0; c < n; ++c) ch.emplace_back(&img.comps[c]);
    const bool grey = n < 3;
    const bool cmyk = img.color_space == OPJ_CLRSPC_CMYK && n == 4;
    const bool ycc = !grey && (img.color_space == OPJ_CLRSPC_SYCC || img.color_space == OPJ_CLRSPC_EYCC);
    const int alpha = grey ? (n == 2 ? 1 : -1) : (n == 4 && !cmyk ? 3 : -1);
    const std::uint64_t W = std::uint64_t(w), H = std::uint64_t(h);
    for (std::uint64_t y = 0; y < H; ++y) {
      TColor32* row = bitmap.ScanLine(int(y));
      for (std::uint64_t x = 0; x < W; ++x) {
        const int a = alpha >= 0 ? ch[std::size_t(alpha)].At(x, y, W, H) : 255;
        int red, green, blue;
        if (grey) {
          red = green = blue = ch[0].At(x, y, W, H);
        } else if (cmyk) {
          const int k = 255 - ch[3].At(x, y, W, H);
          red = (255 - ch[0].At(x, y, W, H)) * k / 255;
          green = (255 - ch[1].At(x, y, W, H)) * k / 255;
          blue = (255 - ch[2].At(x, y, W, H)) * k / 255;
        } else if (ycc) {
          const double Y = ch[0].At(x, y, W, H), cb = ch[1].At(x, y, W, H) - 128.0, cr = ch[2].At(x, y, W, H) - 128.0;
          red = Clamp255(Y + 1.402 * cr);
          green = Clamp255(Y - 0.344136 * cb - 0.714136 * cr);
          blue = Clamp255(Y + 1.772 * cb);
        } else {
          red = ch[0].At(x, y, W, H);
          green = ch[1].At(x, y, W, H);
          blue = ch[2].At(x, y, W, H);
        }
        row[x] = Color32(std::uint8_t(red), std::uint8_t(green), std::uint8_t(blue), std::uint8_t(a));
      }
    }
    return {};
  } catch (const std::bad_alloc&) {
    bitmap.Delete();
    return CodecResult::Failure(CodecStatus::OutOfMemory, "out of memory decoding a JPEG 2000 picture");
  }
}

}  // namespace pack
