#include "engine/effects/Watermark.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/bitmap/Blend.h"
#include "core/bitmap/Color32.h"
#include "core/gui/Font.h"
#include "engine/effects/Flatten.h"
#include "engine/effects/WatermarkText.h"

int64_t RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  // nearbyint follows the default rounding mode: to nearest, halves to even.
  return int64_t(std::nearbyint(std::clamp(value, -9.0e15, 9.0e15)));
}

namespace {

int ClampInt(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

}  // namespace

void ComposeWatermark(TBitmap32& image, const TBitmap32& watermark, int64_t x, int64_t y) {
  FlattenOnto(image, kBtnFaceColor32);
  if (watermark.Empty()) return;
  // Far-off corners are held where the clipping drops them.
  const int64_t limit = int64_t(INT_MAX) / 2;
  BlockTransfer(image, int(std::clamp(x, -limit, limit)), int(std::clamp(y, -limit, limit)), image.BoundsRect(),
                watermark, watermark.BoundsRect(), watermark.DrawMode, watermark.CombineMode,
                watermark.MasterAlpha);
}

TPoint64 PictureWatermarkPosition(int imageWidth, int imageHeight, int w, int h, int position,
                                  int64_t offsetX, int64_t offsetY) {
  const int64_t W = imageWidth, H = imageHeight;
  const int64_t x = offsetX < 0 ? -offsetX : offsetX;
  const int64_t y = offsetY < 0 ? -offsetY : offsetY;
  const int64_t centreX = RoundHalfEven(double(W) / 2 - double(w) / 2);
  const int64_t centreY = RoundHalfEven(double(H) / 2 - double(h) / 2);
  switch (position) {
    case wpTopLeft: return {x, y};
    case wpTopCenter: return {centreX, y};
    case wpTopRight: return {W - (w + x), y};
    case wpBottomLeft: return {x, H - (h + y)};
    case wpBottomCenter: return {centreX, H - (h + y)};
    case wpBottomRight: return {W - (w + x), H - (h + y)};
    default: return {centreX, centreY};
  }
}

TPoint64 TextWatermarkPosition(int imageWidth, int imageHeight, int64_t w, int64_t h, int position,
                               int64_t offsetX, int64_t offsetY) {
  const int64_t W = imageWidth, H = imageHeight;
  const int64_t centreX = W / 2 - w / 2;
  switch (position) {
    case wpTopLeft: return {offsetX, offsetY};
    case wpTopCenter: return {centreX, offsetY};
    case wpTopRight: return {W - w - offsetX, offsetY};
    case wpBottomLeft: return {offsetX, H - h - offsetY};
    case wpBottomCenter: return {centreX, H - h - offsetY};
    case wpBottomRight: return {W - w - offsetX, H - h - offsetY};
    default: return {centreX, H / 2 - h / 2};
  }
}

TPoint64 RenderTextLayer(TBitmap32& layer, const TTextLayout& layout, TPoint64 at, int imageWidth,
                         int imageHeight, const QFont& font, TColor fontColor, TColor background) {
  // Only the part of the layer that lands on the image is made: a long text
  // on a small picture would otherwise need a layer far larger than it.
  const int64_t left = std::max<int64_t>(at.X, 0), top = std::max<int64_t>(at.Y, 0);
  const int64_t right = std::min<int64_t>(at.X + layout.Width, imageWidth);
  const int64_t bottom = std::min<int64_t>(at.Y + layout.Height, imageHeight);
  if (right <= left || bottom <= top) {
    layer.Delete();
    return {left, top};
  }
  if (!layer.SetSize(int(right - left), int(bottom - top))) throw std::bad_alloc();
  // Every image starts from a clear layer (SetSize keeps the pixels of a
  // layer of the same size).
  layer.Clear(background == kNoBackground ? 0u : WinColorToColor32(background));

  TFont32& f = layer.Font();
  f = TFont32(font, WinColorToColor32(fontColor));
  f.setPointSize(layout.PointSize);
  // Where the layer's own (0, 0) is in `layer`.
  const int64_t ox = at.X - left, oy = at.Y - top;
  // Glyphs may reach a little past their line's box, so the lines next to
  // the visible band are drawn too.
  const int64_t h = std::max(1, layout.LineHeight);
  for (const TTextLine& line : layout.Lines) {
    const int64_t y = oy + line.Y;
    if (y + 2 * h <= 0) continue;
    if (y - h >= layer.Height()) break;
    layer.RenderText(ClampInt(ox + line.X), ClampInt(y), line.Text, /*antialiased=*/true);
  }
  return {left, top};
}
