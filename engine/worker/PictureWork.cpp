#include "engine/worker/PictureWork.h"

#include "ImageLoader/loaders/PictureSource.h"
#include "core/bitmap/Color32.h"
#include "engine/saving/ReplaceColor.h"
#include "ipp/resize/ipp_resize.h"

#include <utility>

TPictureState::TPictureState() {
  // The pad draws the picture onto its canvas by its alpha, and the effects
  // compose onto it the same way.
  Src.DrawMode = TDrawMode::dmBlend;
  Dst.DrawMode = TDrawMode::dmBlend;
}

void TPictureState::Reset() {
  Probed = false;
  Probe = {};
  SourceFormat = sfUnknown;
  ForceJpeg = false;
  LoadTried = false;
  Loaded = false;
  Damaged = false;
  LoadReason.clear();
  Meta.Clear();
  RealWidth = RealHeight = 0;
  DecodeScale = 1;
  TurnPending = 0;
  Resampled = TResampleOutcome::NotDone;
  Out = {};
  Encoded = false;
  EncodedFormat = ofAsOriginal;
  EncodeStatus = lsFailed;
  Bytes.clear();
  EncodeError.clear();
  EncodeNotes.clear();
  EncodeRepairs.clear();
}

void TPictureState::ReleaseBuffers() {
  Src.Delete();
  Dst.Delete();
  Bytes = QByteArray();
}

int64_t TPictureState::BytesHeld() const {
  return int64_t(Src.CapacityBytes()) + int64_t(Dst.CapacityBytes()) + Bytes.capacity();
}

TOutputFormat OutputFormatFor(const TBatchSettings& s, TSourceFormat source, bool forceJpeg) {
  if (s.OutputFormat == ofAsOriginal) {
    if (forceJpeg) return ofJpeg;
    switch (source) {
      case sfBmp: return ofBmp;
      case sfJpeg: return ofJpeg;
      case sfGif: return ofGif;
      case sfPng: return ofPng;
      case sfTiff: return ofTiff;
      default: return ofJpeg;
    }
  }
  return s.OutputFormat <= ofTiff ? s.OutputFormat : ofJpeg;
}

void ProbePicture(TPictureSource& source, TPictureState& p) {
  p.Probe = ProbeSource(source);
  p.SourceFormat = p.Probe.Format;
  p.ForceJpeg = !KeepsSourceFormat(p.SourceFormat);
  p.Probed = true;
}

bool TurnByOrientation(TBitmap32& b, int orientation) {
  switch (orientation) {
    case 2: return b.FlipHorz();
    case 3: return b.Rotate180();
    case 4: return b.FlipVert();
    case 5: return b.Transpose();
    case 6: return b.Rotate90();
    case 7: return b.Transverse();
    case 8: return b.Rotate270();
    default: return true;
  }
}

namespace {

bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

}  // namespace

void DecodePicture(TQELLoaderList& loaders, TPictureSource& source, const TDecodePlan& plan, bool turnLater,
                   TPictureState& p) {
  p.LoadTried = true;
  const TDecodeResult result = loaders.LoadPicture(source, DecodeRequestOf(plan), &p.Src, &p.Meta, miAll);
  p.Loaded = result.Loaded();
  p.LoadReason = result.Reason;
  if (!p.Loaded) return;
  p.Damaged = result.Damaged;
  p.DecodeScale = result.Scale;
  // The picture's own size, so the size rules never see a reduced decode:
  // the stored size the loader read when it reduced, else the bitmap's.
  p.RealWidth = p.Src.Width();
  p.RealHeight = p.Src.Height();
  if (result.Scale > 1 && result.StoredWidth > 0 && result.StoredHeight > 0) {
    p.RealWidth = result.StoredWidth;
    p.RealHeight = result.StoredHeight;
  }
  // Every orientation is undone, the mirrored ones (2, 4, 5, 7) too: an
  // output without EXIF (copy EXIF off, PNG, BMP, GIF) could not tell a
  // viewer to mirror it back, and one with EXIF is written as upright.
  const int orientation = p.Meta.Exif.Orientation;
  if (orientation < 2 || orientation > 8) return;
  p.Meta.Exif.Orientation = 1;
  if (SwapsSides(orientation)) std::swap(p.RealWidth, p.RealHeight);
  p.TurnPending = orientation;
  if (!turnLater) TurnSourceUpright(p);
}

bool TurnSourceUpright(TPictureState& p) {
  if (p.TurnPending == 0) return true;
  const int orientation = p.TurnPending;
  p.TurnPending = 0;
  if (TurnByOrientation(p.Src, orientation)) return true;
  p.Loaded = false;
  p.LoadReason = QStringLiteral("out of memory turning the picture");
  return false;
}

void ResamplePicture(const TBatchSettings& s, TPictureState& p) {
  p.Out = FinalOutputSize(s, p.RealWidth, p.RealHeight);
  const TPixelSize out = p.Out;
  const bool swaps = SwapsSides(p.TurnPending);
  const int uprightW = swaps ? p.Src.Height() : p.Src.Width();
  const int uprightH = swaps ? p.Src.Width() : p.Src.Height();
  const bool pads = out.Width > 0 && out.Height > 0 && PadsCanvas(s.ResizeMode, out, uprightW, uprightH);
  // The canvas of a pad takes the whole picture upright; a resampled one is
  // turned after the resampling, on the small result.
  const int w = swaps && !pads ? out.Height : out.Width;
  const int h = swaps && !pads ? out.Width : out.Height;
  // The resampler writes every pixel and the pad clears the canvas: no
  // need to zero it first.
  if (out.Width <= 0 || out.Height <= 0 || !p.Dst.SetSizeUninitialized(w, h)) {
    p.Resampled = TResampleOutcome::SizeRefused;
    return;
  }
  if (pads) {
    if (!TurnSourceUpright(p)) throw std::bad_alloc();
    p.Dst.Clear(WinColorToColor32(s.PadColor));
    const TPadOffset at = PadOffset(out, p.Src.Width(), p.Src.Height());
    p.Src.DrawTo(p.Dst, at.X, at.Y);
  } else {
    const int interpolation = ChooseInterpolation(s.Filtering, uprightW, uprightH, out.Width, out.Height, p.DecodeScale > 1);
    if (ipp::ResizeBitmapRect(p.Dst, p.Dst.BoundsRect(), p.Src.BoundsRect(), interpolation, p.Src) != 1) {
      // A refused call leaves the output's pixels undefined (another
      // file's, or none): never save them.
      p.Resampled = TResampleOutcome::ResampleRefused;
      return;
    }
    if (!TurnByOrientation(p.Dst, p.TurnPending)) throw std::bad_alloc();
  }
  p.Resampled = TResampleOutcome::Done;
}

bool BatchHasEffects(const TBatchSettings& s) {
  return s.UseWatermark || s.InvertColors || s.Grayscale || s.Sepia || s.AddBorder || s.AutoEnhance;
}

bool IsUnchangedSize(const TBatchSettings& s) {
  return s.ResUnit == ruPercent && EffectivePercent(s) == TPixelSize{100, 100};
}

bool IsPlainCopy(const TBatchSettings& s, TSourceFormat source) {
  return s.OutputFormat == ofAsOriginal && s.Quality == kQualityMax && !BatchHasEffects(s) && source == sfJpeg;
}

void ReplaceTransparentBlack(const TBatchSettings& s, TSourceFormat source, TBitmap32& bitmap) {
  // A JPEG decodes opaque, and the resampling, the pad (an opaque colour)
  // and the effects keep it so: no pixel can be transparent black.
  if (source == sfJpeg) return;
  ReplaceColor(bitmap, 0, WinColorToColor32(s.ReplacementColor));
}

void EncodePicture(const TBatchSettings& s, TOutputFormat format, TBitmap32& bitmap, TPictureState& p) {
  using F = TQELGDIPLoader::TWriterFormat;
  F writerFormat = F::Jpeg;
  switch (format) {
    case ofBmp: writerFormat = F::Bmp; break;
    case ofGif: writerFormat = F::Gif; break;
    case ofPng: writerFormat = F::Png; break;
    case ofTiff: writerFormat = F::Tiff; break;
    default: break;
  }
  if (format != ofGif && format != ofPng) ReplaceTransparentBlack(s, p.SourceFormat, bitmap);
  TQELGDIPLoader writer;
  // The profile is picture data: it goes with the pixels whatever "copy
  // EXIF" says, or they would look washed out (or worse) in every viewer.
  writer.SetColorProfile(p.Meta.IccProfile);
  TQELMetaData* exif = s.CopyExif ? &p.Meta : nullptr;
  // GIF transparency goes by alpha; its writer takes the metadata only to
  // read the source's palette facts.
  if (format == ofGif) exif = &p.Meta;
  p.EncodeStatus = writer.EncodePicture(writerFormat, &bitmap, exif, s.Quality, p.Bytes);
  p.EncodeError = writer.LastError();
  p.EncodeNotes = writer.MetadataNotes();
  p.EncodeRepairs = writer.MetadataRepairs();
  p.EncodedFormat = format;
  p.Encoded = true;
}
