/*
 * Finds the colour a GIF marks as transparent and makes a bitmap's alpha follow it.
 * ReadGifTransparentColor walks giflib's records up to the first image descriptor, keeping the
 * index from the last graphic control extension before it. It then looks that index up in the
 * image's own colour map, or else the global one, and ApplyGifTransparency keys a decoded bitmap
 * on the result.
 */
#include "engine/loading/GifTransparency.h"

#include <QFile>

#include <gif_lib.h>

namespace {

struct GifCloser {
  void operator()(GifFileType* g) const {
    int err = 0;
    DGifCloseFile(g, &err);
  }
};

}  // namespace

std::optional<TColor32> ReadGifTransparentColor(const QString& path) {
  int err = 0;
  // Closes the giflib handle on every return; a failed open leaves it null.
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpenFileName(QFile::encodeName(path).constData(), &err));
  if (!gif) return std::nullopt;
  int transparent = -1;
  // Walk the records up to the first image: its graphic control extension
  // comes before it. Nothing is decoded.
  for (int guard = 0; guard < 100000; ++guard) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return std::nullopt;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) return std::nullopt;
      // ext[0] is the block's length, and a graphic control block needs four bytes before it can
      // be read.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      while (ext) {
        if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) return std::nullopt;
      }
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return std::nullopt;
      if (transparent < 0) return std::nullopt;
      const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
      if (!map || !map->Colors || transparent >= map->ColorCount) return std::nullopt;
      const GifColorType& c = map->Colors[transparent];
      return Color32(c.Red, c.Green, c.Blue);
    } else {
      return std::nullopt;  // the end, before any image
    }
  }
  return std::nullopt;
}

void ApplyGifTransparency(TBitmap32& bitmap, TColor32 key) {
  // Example: key 0xFF00FF00 gives 0x0000FF00, so pixel 0x8000FF00 becomes 0x0000FF00, and pixel
  // 0x80102030 becomes the opaque 0xFF102030.
  const TColor32 rgb = key & 0x00FFFFFFu;
  TColor32* p = bitmap.Bits();
  const size_t n = bitmap.PixelCount();
  for (size_t i = 0; i < n; ++i) {
    const TColor32 c = p[i];
    if (AlphaComponent(c) == 0 || (c & 0x00FFFFFFu) == rgb)
      p[i] = rgb;
    else
      p[i] = c | 0xFF000000u;
  }
}
