#include "ImageLoader/decoders/Jpeg2000Decoder.h"

#include "ImageLoader/decoders/DecodeLimits.h"
#include "ImageLoader/decoders/MemoryProbe.h"

#include <openjpeg.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace pack {

namespace {

using codecs::CodecResult;
using codecs::CodecStatus;

// The most levels a decode drops: 2^20 is far beyond any picture's side.
constexpr int kMaxLevels = 20;
// OpenJPEG's record of one code-block while it decodes: the block itself,
// room for its first ten segments, its share of the tag trees and of the
// chunk list of its data (measured: about 380 bytes).
constexpr std::int64_t kCodeBlockBytes = 416;
// Besides: the stream's buffer, the wavelet's and the block coder's rows.
constexpr std::int64_t kDecoderBytes = std::int64_t{4} << 20;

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

bool Contains(std::string_view text, std::string_view word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         }) != text.end();
}

// What OpenJPEG said went wrong.
struct Errors {
  std::string first;
  // One of the messages tells of memory that could not be had ("Not
  // enough memory ...", "Cannot allocate ...", "... exceeds system limits").
  bool memory = false;
};

void OnError(const char* message, void* user) {
  auto* errors = static_cast<Errors*>(user);
  if (!message) return;
  std::string text = message;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (errors->first.empty()) errors->first = text;
  if (Contains(text, "memory") || Contains(text, "alloc") || Contains(text, "exceeds system limits"))
    errors->memory = true;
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
struct InfoDeleter {
  void operator()(opj_codestream_info_v2_t* i) const { opj_destroy_cstr_info(&i); }
};

std::int64_t CeilShift(std::int64_t n, int k) { return (n + (std::int64_t{1} << k) - 1) >> k; }
std::int64_t CeilDiv(std::int64_t n, std::int64_t d) { return d > 0 ? (n + d - 1) / d : n; }

// The code-block cells of a 2^e grid that a run of `length` samples may
// meet, wherever it starts.
std::int64_t Cells(std::int64_t length, int e) { return length <= 0 ? 0 : ((length - 1) >> e) + 2; }

// A code-block side (log2) at resolution `res`: the coded one, within the
// precinct (whose bands are half its size above resolution 0). OpenJPEG
// 2.5 hands over only the first precinct sizes whole and the others as 0,
// which no precinct above resolution 0 may be: 0 there is taken as none.
int CodeBlockExponent(OPJ_UINT32 block, OPJ_UINT32 precinct, int res) {
  const int e = int(std::min<OPJ_UINT32>(block, 15));
  if (precinct == 0 && res > 0) return e;
  const int p = int(std::min<OPJ_UINT32>(precinct, 15)) - (res > 0 ? 1 : 0);
  return std::max(0, std::min(e, p));
}

std::uint64_t BigEndian(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

// Whether a JP2 file's header holds a palette: its samples are indices,
// which no lower level may average.
bool HoldsPalette(const std::uint8_t* data, std::size_t size) {
  const auto walk = [&](std::size_t at, std::size_t end, auto&& inside) -> bool {
    while (at + 8 <= end) {
      std::uint64_t length = BigEndian(data + at, 4);
      const std::uint32_t type = std::uint32_t(BigEndian(data + at + 4, 4));
      std::size_t head = 8;
      if (length == 1) {
        if (at + 16 > end) return false;
        length = BigEndian(data + at + 8, 8);
        head = 16;
      } else if (length == 0) {
        length = end - at;
      }
      if (length < head || length > end - at) return false;
      if (inside(type, at + head, at + std::size_t(length))) return true;
      at += std::size_t(length);
    }
    return false;
  };
  constexpr std::uint32_t kHeader = 0x6A703268, kPalette = 0x70636C72;  // "jp2h", "pclr"
  return walk(0, size, [&](std::uint32_t type, std::size_t from, std::size_t to) {
    return type == kHeader &&
           walk(from, to, [](std::uint32_t t, std::size_t, std::size_t) { return t == kPalette; });
  });
}

// A reader positioned after the main header.
struct Reader {
  MemoryInput input{};
  Errors errors;
  std::unique_ptr<opj_codec_t, CodecDeleter> codec;
  std::unique_ptr<opj_stream_t, StreamDeleter> stream;
  std::unique_ptr<opj_image_t, ImageDeleter> image;

  bool Open(const std::uint8_t* data, std::size_t size) {
    input = {data, size, 0};
    const bool jp2 = size >= 12 && std::memcmp(data, "\0\0\0\x0CjP  \r\n\x87\n", 12) == 0;
    codec.reset(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (!codec) return false;
    opj_set_error_handler(codec.get(), OnError, &errors);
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

  // The main header's facts; false when they make no picture.
  bool Layout(TJpeg2000Layout& l) const {
    l = {};
    const opj_image_t& img = *image;
    const std::int64_t w = std::int64_t(img.x1) - std::int64_t(img.x0);
    const std::int64_t h = std::int64_t(img.y1) - std::int64_t(img.y0);
    if (w <= 0 || h <= 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF || !img.comps || img.numcomps < 1) return false;
    l.Width = int(w);
    l.Height = int(h);
    l.Components = int(std::min<OPJ_UINT32>(img.numcomps, 0x7FFF));
    std::unique_ptr<opj_codestream_info_v2_t, InfoDeleter> info(opj_get_cstr_info(codec.get()));
    if (!info || !info->m_default_tile_info.tccp_info || info->nbcomps < img.numcomps) return true;
    l.Tiles = std::int64_t(info->tw) * std::int64_t(info->th);
    const std::int64_t tileW = std::clamp<std::int64_t>(info->tdx, 1, w);
    const std::int64_t tileH = std::clamp<std::int64_t>(info->tdy, 1, h);
    // A palette's indices are decoded whole.
    l.Levels = HoldsPalette(input.data, input.size) ? 0 : kMaxLevels;
    for (OPJ_UINT32 c = 0; c < img.numcomps; ++c) {
      const opj_image_comp_t& comp = img.comps[c];
      const opj_tccp_info_t& t = info->m_default_tile_info.tccp_info[c];
      const std::int64_t cw = CeilDiv(w, std::max<OPJ_UINT32>(comp.dx, 1));
      const std::int64_t ch = CeilDiv(h, std::max<OPJ_UINT32>(comp.dy, 1));
      const std::int64_t tw = CeilDiv(tileW, std::max<OPJ_UINT32>(comp.dx, 1));
      const std::int64_t th = CeilDiv(tileH, std::max<OPJ_UINT32>(comp.dy, 1));
      l.Samples += cw * ch;
      l.SampleSides += cw + ch;
      l.TileSamples += tw * th;
      l.TileSampleSides += tw + th;
      const int resolutions = int(std::clamp<OPJ_UINT32>(t.numresolutions, 1, OPJ_J2K_MAXRLVLS));
      l.Levels = std::min(l.Levels, resolutions - 1);
      for (int res = 0; res < resolutions; ++res) {
        // Resolution 0 is the low band alone; each one above adds three
        // bands of half its size, whose code-blocks fit their precincts.
        const int down = resolutions - 1 - res;
        const std::int64_t rw = CeilShift(tw, down), rh = CeilShift(th, down);
        const int ew = CodeBlockExponent(t.cblkw, t.prcw[res], res);
        const int eh = CodeBlockExponent(t.cblkh, t.prch[res], res);
        const std::int64_t bw = res > 0 ? CeilShift(rw, 1) : rw, bh = res > 0 ? CeilShift(rh, 1) : rh;
        l.CodeBlocks += (res > 0 ? 3 : 1) * Cells(bw, ew) * Cells(bh, eh);
      }
    }
    return true;
  }

  // Gives OpenJPEG's memory back (the picture's samples included).
  void Release() {
    image.reset();
    stream.reset();
    codec.reset();
  }
};

// The side of a picture decoded `level` levels down: on the reference grid,
// each level rounds the ends up.
std::int64_t ReducedSide(OPJ_UINT32 from, OPJ_UINT32 to, int level) {
  return CeilShift(to, level) - CeilShift(from, level);
}

// The levels to drop for a request: as many as the picture has and the
// scale allows (2^level not above it), while the result keeps its minimum
// size and a pixel.
int LevelsToDrop(const TJpeg2000Layout& layout, const opj_image_t& img, const TJpeg2000Request& request) {
  int level = 0;
  while (level < std::min(layout.Levels, kMaxLevels) && (2 << level) <= request.MaxScale) ++level;
  for (; level > 0; --level) {
    const std::int64_t w = ReducedSide(img.x0, img.x1, level), h = ReducedSide(img.y0, img.y1, level);
    if (w >= std::max(request.MinWidth, 1) && h >= std::max(request.MinHeight, 1)) break;
  }
  return level;
}

// One component's sample, scaled to 8 bits, for each pixel of the bitmap:
// the component's columns and rows are found once.
struct Channel {
  const opj_image_comp_t* comp = nullptr;
  std::int64_t offset = 0;  // added to signed samples
  int shiftDown = 0;
  int shiftUp = 0;
  std::vector<std::uint32_t> column;  // of each bitmap column
  const OPJ_INT32* row = nullptr;

  Channel(const opj_image_comp_t* c, std::uint64_t width) : comp(c), column(width) {
    const int prec = int(c->prec);
    if (c->sgnd) offset = std::int64_t(1) << (prec - 1);
    if (prec > 8) shiftDown = prec - 8;
    else shiftUp = 8 - prec;
    for (std::uint64_t x = 0; x < width; ++x)
      column[x] = std::uint32_t(std::min<std::uint64_t>(c->w - 1, x * c->w / width));
  }
  void Row(std::uint64_t y, std::uint64_t height) {
    row = comp->data + std::min<std::uint64_t>(comp->h - 1, y * comp->h / height) * comp->w;
  }
  int At(std::uint64_t x) const {
    std::int64_t v = std::int64_t(row[column[x]]) + offset;
    v = shiftDown ? v >> shiftDown : v << shiftUp;
    return int(std::clamp<std::int64_t>(v, 0, 255));
  }
};

int Clamp255(double v) { return v <= 0 ? 0 : v >= 255 ? 255 : int(v + 0.5); }

void ToBitmap(const opj_image_t& img, std::uint64_t W, std::uint64_t H, TBitmap32& bitmap) {
  const int n = int(img.numcomps);
  std::vector<Channel> ch;
  for (int c = 0; c < n; ++c) ch.emplace_back(&img.comps[c], W);
  const bool grey = n < 3;
  const bool cmyk = img.color_space == OPJ_CLRSPC_CMYK && n == 4;
  const bool ycc = !grey && (img.color_space == OPJ_CLRSPC_SYCC || img.color_space == OPJ_CLRSPC_EYCC);
  const int alpha = grey ? (n == 2 ? 1 : -1) : (n == 4 && !cmyk ? 3 : -1);
  for (std::uint64_t y = 0; y < H; ++y) {
    for (Channel& c : ch) c.Row(y, H);
    TColor32* row = bitmap.ScanLine(int(y));
    for (std::uint64_t x = 0; x < W; ++x) {
      const int a = alpha >= 0 ? ch[std::size_t(alpha)].At(x) : 255;
      int red, green, blue;
      if (grey) {
        red = green = blue = ch[0].At(x);
      } else if (cmyk) {
        const int k = 255 - ch[3].At(x);
        red = (255 - ch[0].At(x)) * k / 255;
        green = (255 - ch[1].At(x)) * k / 255;
        blue = (255 - ch[2].At(x)) * k / 255;
      } else if (ycc) {
        const double Y = ch[0].At(x), cb = ch[1].At(x) - 128.0, cr = ch[2].At(x) - 128.0;
        red = Clamp255(Y + 1.402 * cr);
        green = Clamp255(Y - 0.344136 * cb - 0.714136 * cr);
        blue = Clamp255(Y + 1.772 * cb);
      } else {
        red = ch[0].At(x);
        green = ch[1].At(x);
        blue = ch[2].At(x);
      }
      row[x] = Color32(std::uint8_t(red), std::uint8_t(green), std::uint8_t(blue), std::uint8_t(a));
    }
  }
}

CodecResult OutOfMemory(const Errors& errors) {
  return CodecResult::Failure(CodecStatus::OutOfMemory,
                              codecs::WithLibraryText("out of memory decoding a JPEG 2000 picture", errors.first));
}

// A failed step: for want of memory when OpenJPEG said so, or when what the
// decode needs cannot be had now that its own memory is back; else damage.
CodecResult Failed(Reader& r, const char* ours, std::int64_t need) {
  r.Release();
  if (r.errors.memory || !MemoryObtainable(need)) return OutOfMemory(r.errors);
  return CodecResult::Failure(CodecStatus::Corrupt,
                              codecs::WithLibraryText(std::string("JPEG 2000 picture: ") + ours, r.errors.first));
}

// One decode `level` levels down (-1: as the request allows); `level` is
// set to the levels it tried to drop.
CodecResult Decode(const std::uint8_t* data, std::size_t size, const TJpeg2000Request& request, int& level,
                   TBitmap32& bitmap, TJpeg2000Decoded& out) {
  Reader r;
  if (!r.Open(data, size)) return Failed(r, "damaged header", 0);
  opj_image_t& img = *r.image;
  TJpeg2000Layout layout;
  if (!r.Layout(layout)) {
    const std::int64_t w = std::int64_t(img.x1) - std::int64_t(img.x0);
    const std::int64_t h = std::int64_t(img.y1) - std::int64_t(img.y0);
    if (CodecResult c = CheckPictureSize(w, h, request.MaxPixels, "JPEG 2000"); !c) return c;
    return CodecResult::Failure(CodecStatus::Corrupt, "JPEG 2000 picture: damaged header");
  }
  if (CodecResult c = CheckPictureSize(layout.Width, layout.Height, request.MaxPixels, "JPEG 2000"); !c) return c;
  if (img.numcomps > 4)
    return CodecResult::Failure(CodecStatus::UnsupportedFormat, "JPEG 2000 picture: " +
                                                                    std::to_string(img.numcomps) +
                                                                    " components are not supported");
  if (level < 0) level = LevelsToDrop(layout, img, request);
  if (level > 0 && !opj_set_decoded_resolution_factor(r.codec.get(), OPJ_UINT32(level))) {
    level = 0;
    opj_set_decoded_resolution_factor(r.codec.get(), 0);
  }
  const std::int64_t need = Jpeg2000DecodeBytes(layout, 1 << level, std::int64_t(size));
  if (!opj_decode(r.codec.get(), r.stream.get(), &img) || !opj_end_decompress(r.codec.get(), r.stream.get()))
    return Failed(r, "damaged data", need);
  // The samples are the picture's now: the decoder's tiles, code-blocks
  // and codestream go before the bitmap is made.
  r.stream.reset();
  r.codec.reset();

  // The decode may have changed the component count (a palette expands one into three).
  const int n = int(img.numcomps);
  if (n < 1 || n > 4 || !img.comps)
    return CodecResult::Failure(CodecStatus::UnsupportedFormat, "JPEG 2000 picture: unsupported components");
  for (int c = 0; c < n; ++c) {
    const opj_image_comp_t& comp = img.comps[c];
    if (!comp.data || comp.w == 0 || comp.h == 0 || comp.prec < 1 || comp.prec > 31)
      return CodecResult::Failure(CodecStatus::Corrupt, "JPEG 2000 picture: a component could not be decoded");
  }
  const std::int64_t w = ReducedSide(img.x0, img.x1, level), h = ReducedSide(img.y0, img.y1, level);
  if (w <= 0 || h <= 0)
    return CodecResult::Failure(CodecStatus::Corrupt, "JPEG 2000 picture: a component could not be decoded");
  if (!bitmap.SetSizeUninitialized(int(w), int(h)))
    return CodecResult::Failure(CodecStatus::OutOfMemory, "out of memory for a JPEG 2000 picture");
  ToBitmap(img, std::uint64_t(w), std::uint64_t(h), bitmap);
  out.Scale = 1 << level;
  out.StoredWidth = layout.Width;
  out.StoredHeight = layout.Height;
  return {};
}

}  // namespace

bool ReadJpeg2000Layout(const std::uint8_t* data, std::size_t size, TJpeg2000Layout& layout) {
  layout = {};
  try {
    Reader r;
    return data && size > 0 && r.Open(data, size) && r.Layout(layout);
  } catch (...) {
    layout = {};
    return false;
  }
}

bool ReadJpeg2000Size(const std::uint8_t* data, std::size_t size, int& width, int& height) {
  TJpeg2000Layout layout;
  if (!ReadJpeg2000Layout(data, size, layout)) return false;
  width = layout.Width;
  height = layout.Height;
  return true;
}

std::int64_t Jpeg2000DecodeBytes(const TJpeg2000Layout& l, int scale, std::int64_t fileBytes) {
  const std::int64_t k = std::clamp(scale, 1, 1 << kMaxLevels);
  // A component of w x h holds at most (w/k + 1) x (h/k + 1) 32-bit
  // samples at 1/k.
  const auto planes = [&](std::int64_t samples, std::int64_t sides) {
    return 4 * (samples / (k * k) + sides / k + 2 * std::int64_t(l.Components) + 1);
  };
  std::int64_t bytes = planes(l.Samples, l.SampleSides);
  // One tile is the picture's own planes; of several, each is decoded into
  // planes of its own and then copied into the picture's.
  if (l.Tiles > 1) bytes += planes(l.TileSamples, l.TileSampleSides);
  return bytes + l.CodeBlocks * kCodeBlockBytes + std::max<std::int64_t>(fileBytes, 0) + kDecoderBytes;
}

CodecResult DecodeJpeg2000(const std::uint8_t* data, std::size_t size, const TJpeg2000Request& request,
                           TBitmap32& bitmap, TJpeg2000Decoded* decoded) {
  bitmap.Delete();
  TJpeg2000Decoded out;
  if (decoded) *decoded = out;
  if (!data || size == 0) return CodecResult::Failure(CodecStatus::Corrupt, "JPEG 2000 picture: empty file");
  CodecResult result;
  try {
    int level = -1;
    result = Decode(data, size, request, level, bitmap, out);
    // OpenJPEG cannot drop levels from every codestream it decodes whole
    // (a tile with fewer levels than the main header says, tiles so small
    // that a level leaves one of them empty): whole then, unless memory
    // was what it lacked.
    if (!result.Succeeded() && level > 0 && result.status == CodecStatus::Corrupt) {
      level = 0;
      result = Decode(data, size, request, level, bitmap, out);
    }
  } catch (const std::bad_alloc&) {
    result = OutOfMemory({});
  }
  if (!result.Succeeded()) {
    bitmap.Delete();
    return result;
  }
  if (decoded) *decoded = out;
  return result;
}

CodecResult DecodeJpeg2000(const std::uint8_t* data, std::size_t size, std::int64_t maxPixels, TBitmap32& bitmap) {
  TJpeg2000Request request;
  request.MaxPixels = maxPixels;
  return DecodeJpeg2000(data, size, request, bitmap);
}

}  // namespace pack
