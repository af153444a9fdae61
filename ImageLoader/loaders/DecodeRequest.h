#pragma once
// What a caller asks of a decode, and what the loader answers: plain data,
// passed with every call, so that any number of decodes may run side by side
// with their own wishes.
//
// A reduced decode (lmReduced, and the unnamed mode 3) may come out smaller
// than the picture. How far it may go is told by the first of these that
// the request gives:
//  - Scale: the reduction wanted, 2, 4 or 8 (JPEG 2000: any power of two).
//    A loader reduces by the largest factor it can that is not above it
//    (JPEG: that DCT scale; camera RAW: half size for 2 and above; JPEG
//    2000: that resolution level; the others decode whole).
//  - MinWidth x MinHeight: the largest reduction that still keeps at least
//    this size.
//  - TargetWidth x TargetHeight: the decode-size hint, 1920 x 1200 unless
//    changed. The JPEG loader takes the smallest scale 1/k whose area k^2
//    times the hint's area is still below the picture's; the camera RAW
//    loaders decode at half size whatever the hint.
// Whatever is asked, no side is reduced below 1 pixel.
#include "ImageLoader/loaders/LoadStatus.h"
#include "core/bitmap/Bitmap32.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

inline constexpr int kDefaultTargetWidth = 1920;
inline constexpr int kDefaultTargetHeight = 1200;

struct TDecodeRequest {
  TLoadMode Mode = lmFull;
  int Scale = 0;
  int MinWidth = 0;
  int MinHeight = 0;
  int TargetWidth = kDefaultTargetWidth;
  int TargetHeight = kDefaultTargetHeight;
  // Pictures with more pixels are refused before any pixel memory is taken.
  // The process-wide limit (DecodePixelLimit) caps it further.
  std::int64_t MaxPixels = kMaxBitmapPixels;

  // A request of the loader interface's plain form: Mode and nothing else.
  static TDecodeRequest OfMode(TLoadMode Mode) {
    TDecodeRequest r;
    r.Mode = Mode;
    return r;
  }
  bool Reduced() const { return Mode == lmReduced || int(Mode) == 3; }
};

struct TDecodeResult {
  TLoadStatus Status = lsFailed;
  // The reduction the picture was decoded at: 1 (whole), 2, 4 or 8 (JPEG
  // 2000: any power of two). The bitmap then holds the stored size divided
  // by it (JPEG rounds down, a half-size camera RAW and JPEG 2000 up).
  int Scale = 1;
  // The picture's own size as stored, before any reduction or turn; 0 x 0
  // when the loader cannot tell.
  int StoredWidth = 0;
  int StoredHeight = 0;
  // Loaded, but from a damaged file: Reason says what is missing.
  bool Damaged = false;
  // Why nothing was loaded, or what was damaged; empty otherwise. English.
  QString Reason;
  // The ICC profile the decoded pixels are in; empty for none (sRGB), and
  // for pixels the decoder brought to sRGB itself (CMYK).
  QByteArray IccProfile;

  bool Loaded() const { return Status == lsLoaded; }
};

// The DCT reduction (1, 2, 4 or 8) a request asks of a stored W x H JPEG.
int JpegReductionOf(const TDecodeRequest& Request, int Width, int Height);
// Whether a request lets a camera RAW picture be decoded at half size,
// HalfWidth x HalfHeight being the size that gives.
bool RawHalfSizeOf(const TDecodeRequest& Request, int HalfWidth, int HalfHeight);
// The pixel cap of a decode: the request's, never above the process-wide
// limit.
std::int64_t PixelCapOf(const TDecodeRequest& Request);
