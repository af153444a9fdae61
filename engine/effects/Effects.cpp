/*
 * Runs a batch's per-image effects on a bitmap in place, in a fixed order: watermark, negative,
 * grayscale, sepia, border, then automatic enhancement. TBatchEffects keeps the watermark layer
 * between images. The logging SetupWatermark checks the file and loads the picture, then hands it
 * to the moving overload, which sets the layer's blend modes and clamped alpha. ApplyEffects then
 * composes that layer onto each image, re-rendering it per image in text mode.
 */
#include "engine/effects/Effects.h"

#include <climits>
#include <cstdlib>
#include <utility>

#include "core/common/opacity.h"
#include "engine/effects/Border.h"
#include "engine/effects/ColorEffects.h"
#include "engine/effects/Watermark.h"
#include "engine/effects/WatermarkText.h"
#include "ipp/resize/perfectly_clear.h"
#include "support/Logger.h"
#include "support/SafeFormat.h"
#include "support/TextStorage.h"
#include "support/fileutils/wide_files.h"

namespace {

// A null storage leaves the text untranslated.
QString Translated(const TTextStorage* texts, const QString& text) {
  return texts ? texts->GetText(text) : text;
}

void LogInfo(TLog* log, const QString& text) {
  if (log) log->LogInfo(text);
}

void Trace(TLog* log, const QString& text) {
  if (log) log->LogDebug(text);
}

// |v| as a 32-bit value; the one value without one keeps the largest.
int32_t Absolute(int32_t v) { return v == INT32_MIN ? INT32_MAX : std::abs(v); }

}  // namespace

TBatchEffects::TBatchEffects() = default;
TBatchEffects::~TBatchEffects() = default;

void TBatchEffects::SetupWatermark(const TWatermarkInfo& info, const TWatermarkPictureLoader& load, TLog* log,
                                   const TTextStorage* texts) {
  TBitmap32 picture;
  if (info.Mode == wmImage) {
    if (WideFileExists(info.FileName)) {
      LogInfo(log, SafeWideFormat(Translated(texts, QStringLiteral("Using watermark file \"%s\"")),
                                  {info.FileName}));
      // A missing loader or a failed load empties the picture, so the layer never holds a partly
      // loaded image.
      if (!load || !load(info.FileName, picture)) picture.Delete();
    } else {
      LogInfo(log, SafeWideFormat(Translated(texts, QStringLiteral("Watermark file \"%s\" not found")),
                                  {info.FileName}));
    }
  } else if (info.Mode == wmText) {
    LogInfo(log, Translated(texts, QStringLiteral("Using watermark text")));
  }
  // Text mode and a missing file both reach this line with an empty picture.
  SetupWatermark(info, std::move(picture));
}

void TBatchEffects::SetupWatermark(const TWatermarkInfo& info, TBitmap32&& picture) {
  layer_ = std::move(picture);
  layer_.DrawMode = TDrawMode::dmBlend;
  layer_.CombineMode = TCombineMode::cmBlend;
  layer_.MasterAlpha = ClampByte(info.Alpha);
  setUp_ = true;
}

void TBatchEffects::ApplyEffects(TBitmap32& bitmap, TBatchSettings& settings, TLog* log) {
  Trace(log, QStringLiteral("ApplyEffects(Bitmap)"));

  if (settings.UseWatermark) {
    TWatermarkInfo& info = settings.WatermarkInfo;
    // Without an earlier set-up the layer is empty, so an image watermark adds nothing but the
    // flattening onto button face.
    if (!setUp_) SetupWatermark(info, TBitmap32());
    if (info.Mode == wmImage) {
      // The absolute values are written back into the settings, so every later image sees them;
      // INT32_MIN becomes INT32_MAX.
      info.OffsetX = Absolute(info.OffsetX);
      info.OffsetY = Absolute(info.OffsetY);
      const TPoint64 at = PictureWatermarkPosition(bitmap.Width(), bitmap.Height(), layer_.Width(),
                                                   layer_.Height(), info.Position, info.OffsetX, info.OffsetY);
      ComposeWatermark(bitmap, layer_, at.X, at.Y);
    } else if (info.Mode == wmText) {
      // Computed in 64 bits: an 800-pixel image with offset 20 leaves 780 pixels for wrapping or
      // reducing.
      const TTextLayout layout =
          LayoutWatermarkText(info.Text, FontPointSize(info.Font), info.Font.italic(), info.ReduceFont,
                              int64_t(bitmap.Width()) - info.OffsetX, info.Position, FontTextMetrics(info.Font));
      const TPoint64 at = TextWatermarkPosition(bitmap.Width(), bitmap.Height(), layout.Width, layout.Height,
                                                info.Position, info.OffsetX, info.OffsetY);
      // layer_ is replaced by the visible part only; a layout corner at (-30, 10) gives layerAt
      // (0, 10).
      const TPoint64 layerAt = RenderTextLayer(layer_, layout, at, bitmap.Width(), bitmap.Height(), info.Font,
                                               info.FontColor, info.Background);
      ComposeWatermark(bitmap, layer_, layerAt.X, layerAt.Y);
    }
  }

  if (settings.InvertColors) ApplyNegative(bitmap);
  if (settings.Grayscale) ApplyGrayscale(bitmap);
  if (settings.Sepia) ApplySepia(bitmap);
  // The border comes after the colour effects, so its colour is not inverted or tinted; it may
  // throw EEffectError.
  if (settings.AddBorder) ApplyBorder(bitmap, settings.BorderInfo);

  // Only the correction library's exceptions are caught; every other effect's failure propagates.
  if (settings.AutoEnhance) {
    try {
      ipp::ApplyPerfectlyClear(bitmap);
    } catch (...) {
      if (log) log->LogWarning(QStringLiteral("Exception in auto enhance operation"));
    }
  }

  Trace(log, QStringLiteral("ApplyEffects end"));
}
