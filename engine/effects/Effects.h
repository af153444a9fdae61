#pragma once
// The effects of a batch: what the worker does to each resampled (or loaded)
// image before it is saved. In this order, each only when its switch is on:
//   1. watermark (UseWatermark): the picture or the text of WatermarkInfo
//   2. negative (InvertColors)
//   3. grayscale (Grayscale)
//   4. sepia (Sepia)
//   5. border (AddBorder): BorderInfo's widths around the image
//   6. automatic enhancement (AutoEnhance): the optional correction library
//
// One TBatchEffects serves a whole batch: it holds the watermark layer, set
// up once (SetupWatermark) and reused for every image. It lives on the
// worker thread; nothing in it is shared with another thread.
//
// The watermark is composed as a layer container would compose it (the image
// over the container's button-face background, the watermark over that, by
// its alpha times the opacity), so the image comes out opaque: its fully
// transparent pixels turn button-face grey. This is done in place, and only
// the watermark's rectangle is blended; no copy of the image is made.
#include <QString>

#include <functional>
#include <stdexcept>

#include "core/bitmap/Bitmap32.h"
#include "core/settings/BatchSettings.h"

class TLog;
class TTextStorage;

// An effect that cannot be applied (a border that leaves no pixel or makes a
// picture larger than a bitmap may be). Like any exception of the effects
// but the automatic enhancement's, it ends the batch.
class EEffectError : public std::runtime_error {
 public:
  explicit EEffectError(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& Message() const { return message_; }

 private:
  QString message_;
};

// Loads the watermark picture at `path` into `into` (the worker's loader
// factory: reduced mode, no metadata). False when the load failed; `into`
// may then be left in any state.
using TWatermarkPictureLoader = std::function<bool(const QString& path, TBitmap32& into)>;

class TBatchEffects {
 public:
  TBatchEffects();
  ~TBatchEffects();
  TBatchEffects(const TBatchEffects&) = delete;
  TBatchEffects& operator=(const TBatchEffects&) = delete;

  // The watermark set-up of a batch: once, at the head of the log, only when
  // the batch uses a watermark. The layer gets draw mode blend and master
  // alpha = info.Alpha (clamped to 0..255). Image mode: when info.FileName
  // names an existing file, logs "Using watermark file \"%s\"" and loads it
  // through `load` (a failed load leaves the layer empty: images are then
  // composed without a visible watermark); otherwise logs "Watermark file
  // \"%s\" not found". Text mode: logs "Using watermark text". The three
  // texts are information entries, translated through `texts` (null: as
  // they stand). `log` may be null.
  void SetupWatermark(const TWatermarkInfo& info, const TWatermarkPictureLoader& load, TLog* log,
                      const TTextStorage* texts);

  // The same set-up for a caller that checked and loaded the picture itself
  // (and wrote its log lines): the layer takes `picture` (image mode; empty
  // for none) and its draw mode and master alpha as above.
  void SetupWatermark(const TWatermarkInfo& info, TBitmap32&& picture);

  // Applies the switched-on effects to `bitmap` in place (the border gives it
  // a new size; it keeps its own DrawMode, MasterAlpha and CombineMode).
  // Image-mode watermarks replace settings.WatermarkInfo's offsets by their
  // absolute values. Writes the trace lines "ApplyEffects(Bitmap)" and
  // "ApplyEffects end" (TLog::LogDebug) and, when the correction library
  // throws, the warning "Exception in auto enhance operation"; the image then
  // stays as the library left it. Other failures throw (EEffectError,
  // std::bad_alloc). `log` may be null.
  void ApplyEffects(TBitmap32& bitmap, TBatchSettings& settings, TLog* log);

  // The watermark layer: the picture in image mode; in text mode the
  // visible part of the text rendered for the last image.
  const TBitmap32& WatermarkLayer() const { return layer_; }

 private:
  TBitmap32 layer_;
  bool setUp_ = false;
};
