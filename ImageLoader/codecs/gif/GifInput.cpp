#include "ImageLoader/codecs/gif/GifInput.h"

#include <gif_lib.h>

#include <algorithm>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "ImageLoader/codecs/ByteOrder.h"

namespace codecs {

namespace {

struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

int ReadFn(GifFileType* gif, GifByteType* out, int len) {
  auto* in = static_cast<MemoryReader*>(gif->UserData);
  const size_t n = std::min(size_t(std::max(len, 0)), in->size - in->pos);
  if (n) std::memcpy(out, in->data + in->pos, n);
  in->pos += n;
  return int(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int err = 0;
    DGifCloseFile(gif, &err);
  }
};

std::string GifError(int code) {
  const char* text = GifErrorString(code);
  return std::string("GIF: ") + (text ? text : "damaged data");
}

DecodeResult Failure(CodecStatus status, std::string reason, TBitmap32& bitmap) {
  bitmap.Delete();
  DecodeResult r = CodecResult::Failure(status, std::move(reason));
  r.info.format = ImageFormat::Gif;
  return r;
}

// Where the first frame lands: the canvas and the frame's place on it.
struct Layout {
  int64_t canvasWidth, canvasHeight;
  int64_t left, top;
};

Layout PlaceFrame(int64_t screenW, int64_t screenH, int64_t left, int64_t top, int64_t w, int64_t h) {
  if (screenW <= 0 || screenH <= 0 || w > screenW || h > screenH) return {w, h, 0, 0};
  return {screenW, screenH, left, top};
}

}  // namespace

DecodeResult DecodeGif(const uint8_t* data, size_t size, TBitmap32& bitmap, const DecodeOptions& options) {
  MemoryReader reader{data, data ? size : 0, 0};
  int err = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, ReadFn, &err));
  if (!gif) return Failure(CodecStatus::Corrupt, GifError(err), bitmap);

  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR)
      return Failure(CodecStatus::Corrupt, GifError(gif->Error), bitmap);
    if (type == TERMINATE_RECORD_TYPE) return Failure(CodecStatus::Corrupt, "GIF file holds no picture", bitmap);
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR)
        return Failure(CodecStatus::Corrupt, GifError(gif->Error), bitmap);
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      while (ext) {
        if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR)
          return Failure(CodecStatus::Corrupt, GifError(gif->Error), bitmap);
      }
      continue;
    }
    if (type == IMAGE_DESC_RECORD_TYPE) break;
  }
  if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return Failure(CodecStatus::Corrupt, GifError(gif->Error), bitmap);

  const GifImageDesc& desc = gif->Image;
  const Layout at = PlaceFrame(gif->SWidth, gif->SHeight, desc.Left, desc.Top, desc.Width, desc.Height);
  DecodeResult result;
  result.info = {ImageFormat::Gif, int(at.canvasWidth), int(at.canvasHeight)};
  if (CodecResult r = CheckDecodeSize(at.canvasWidth, at.canvasHeight, options, ImageFormat::Gif); !r)
    return Failure(r.status, r.reason, bitmap);
  // The frame is decoded whole even where it lies off the screen.
  if (desc.Width > 0 && desc.Height > 0)
    if (CodecResult r = CheckDecodeSize(desc.Width, desc.Height, options, ImageFormat::Gif); !r)
      return Failure(r.status, r.reason, bitmap);
  const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (!map || !map->Colors) return Failure(CodecStatus::Corrupt, "GIF frame without a colour table", bitmap);

  TColor32 lut[256];
  bool known[256];
  for (int i = 0; i < 256; ++i) {
    known[i] = i < map->ColorCount;
    lut[i] = known[i] ? Color32(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue) : 0xFF000000u;
  }
  if (transparent >= 0 && transparent < 256) {
    lut[transparent] = 0;
    known[transparent] = true;
  }

  if (CodecResult r = AllocateBitmap(bitmap, int(at.canvasWidth), int(at.canvasHeight), true); !r)
    return Failure(r.status, r.reason, bitmap);
  const int fw = desc.Width, fh = desc.Height;
  std::vector<GifByteType> line(size_t(std::max(fw, 1)));
  // Interlaced frames store rows in four passes.
  static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  const int passes = desc.Interlace ? 4 : 1;
  int rowsDone = 0;
  bool badIndex = false, broken = false;
  for (int pass = 0; pass < passes && !broken && fw > 0; ++pass) {
    const int start = desc.Interlace ? kStart[pass] : 0, step = desc.Interlace ? kStep[pass] : 1;
    for (int y = start; y < fh; y += step) {
      if (DGifGetLine(gif.get(), line.data(), fw) == GIF_ERROR) {
        broken = true;
        break;
      }
      ++rowsDone;
      const int64_t cy = at.top + y;
      if (cy < 0 || cy >= at.canvasHeight) continue;
      TColor32* out = bitmap.ScanLine(int(cy));
      const int64_t x0 = std::max<int64_t>(0, -at.left), x1 = std::min<int64_t>(fw, at.canvasWidth - at.left);
      for (int64_t x = x0; x < x1; ++x) {
        const GifByteType index = line[size_t(x)];
        badIndex |= !known[index];
        out[at.left + x] = lut[index];
      }
    }
  }
  if (broken) {
    if (rowsDone == 0) return Failure(CodecStatus::Corrupt, GifError(gif->Error), bitmap);
    result.status = CodecStatus::Partial;
    result.reason = "GIF data damaged after " + std::to_string(rowsDone) + " rows; the rest is transparent";
  } else if (badIndex) {
    result.status = CodecStatus::Partial;
    result.reason = "GIF pixel indices beyond the colour table (shown black)";
  }
  return result;
}

namespace {

// Skips a chain of data sub-blocks; answers the position after it, or 0.
uint64_t SkipSubBlocks(const ByteSource& src, uint64_t pos) {
  for (;;) {
    uint8_t n;
    if (!src.ReadExact(pos, &n, 1)) return 0;
    pos += 1 + n;
    if (n == 0) return pos;
  }
}

}  // namespace

CodecResult ReadGifInfo(const ByteSource& src, ImageInfo& info) {
  info = ImageInfo{ImageFormat::Gif, 0, 0};
  uint8_t head[13];
  if (!src.ReadExact(0, head, sizeof head) || std::memcmp(head, "GIF8", 4) != 0)
    return CodecResult::Failure(CodecStatus::Corrupt, "GIF: header missing");
  const int screenW = GetLE16(head + 6), screenH = GetLE16(head + 8);
  uint64_t pos = 13;
  if (head[10] & 0x80) pos += 3u * (2u << (head[10] & 7));
  for (;;) {
    uint8_t kind;
    if (!src.ReadExact(pos, &kind, 1)) return CodecResult::Failure(CodecStatus::Corrupt, "GIF: no picture");
    if (kind == 0x21) {
      pos = SkipSubBlocks(src, pos + 2);
      if (!pos) return CodecResult::Failure(CodecStatus::Corrupt, "GIF: damaged extension");
      continue;
    }
    if (kind != 0x2C) return CodecResult::Failure(CodecStatus::Corrupt, "GIF: no picture");
    uint8_t d[9];
    if (!src.ReadExact(pos + 1, d, sizeof d)) return CodecResult::Failure(CodecStatus::Corrupt, "GIF: no picture");
    const Layout at = PlaceFrame(screenW, screenH, GetLE16(d), GetLE16(d + 2), GetLE16(d + 4), GetLE16(d + 6));
    if (at.canvasWidth <= 0 || at.canvasHeight <= 0)
      return CodecResult::Failure(CodecStatus::Corrupt, "GIF: picture of invalid size");
    info.width = int(at.canvasWidth);
    info.height = int(at.canvasHeight);
    return {};
  }
}

}  // namespace codecs
