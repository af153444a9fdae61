/*
 * Offers a library-style JPEG read interface over the codec layer's JPEG decoder. A caller runs
 * ijlInit on a TJpegCoreProperties, fills JPGBytes and JPGSizeBytes, then calls ijlRead with a
 * mode: parameters only, the Exif thumbnail, or the whole image at 1/1, 1/2, 1/4 or 1/8. ijlFree
 * ends the use. gLoaded gates init and read, and statuses are IJL_ codes, where IjlSucceeded takes
 * any value of 0 or more as success.
 */
#include "ImageLoader/loaders/IJL2.h"

#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/jpeg/JpegInput.h"
#include "ImageLoader/loaders/JpegThumbnail.h"
#include "ImageLoader/loaders/QELImageLoader.h"
#include "core/bitmap/Bitmap32.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace {

// Bound from the program's start, as the unit's start-up binds the library.
std::atomic<bool> gLoaded{true};
// Cleared only by SetIjlAvailableForTests; while it is false, LoadIjl cannot set gLoaded again.
std::atomic<bool> gAvailable{true};

int ScaleOf(TIjlReadMode mode) {
  switch (mode) {
    case IJL_JBUFF_READWHOLEIMAGE: return 1;
    case IJL_JBUFF_READONEHALF: return 2;
    case IJL_JBUFF_READONEQUARTER: return 4;
    case IJL_JBUFF_READONEEIGHTH: return 8;
    // Any other mode, the parameter and thumbnail modes included, gives 0, which ijlRead refuses.
    default: return 0;
  }
}

std::int32_t StatusOf(const codecs::CodecResult& r) {
  switch (r.status) {
    case codecs::CodecStatus::Ok: return IJL_OK;
    case codecs::CodecStatus::Partial: return IJL_PARTIAL;
    case codecs::CodecStatus::TooLarge: return IJL_TOO_LARGE;
    case codecs::CodecStatus::OutOfMemory: return IJL_MEMORY_ERROR;
    case codecs::CodecStatus::InvalidArgument: return IJL_INVALID_ARGUMENT;
    // Every other codec status is reported as bad data.
    default: return IJL_ERR_DATA;
  }
}

std::int32_t Decode(TJpegCoreProperties& props, const std::uint8_t* data, std::size_t size, int scale) {
  codecs::DecodeOptions options;
  options.scaleDenominator = scale;
  // The caller's cap, never above the process-wide limit; 0 or less takes the limit alone.
  options.maxPixels = props.MaxPixels > 0 ? std::min(props.MaxPixels, DecodePixelLimit()) : DecodePixelLimit();
  const codecs::DecodeResult r = codecs::DecodeJpeg(data, size, *props.DIB, options);
  // Message and IccProfile are overwritten on each decode, whether it succeeds or not.
  props.Message = r.reason;
  props.IccProfile = QByteArray(reinterpret_cast<const char*>(r.iccProfile.data()), qsizetype(r.iccProfile.size()));
  return StatusOf(r);
}

}  // namespace

bool LoadIjl() {
  if (gAvailable) gLoaded = true;
  return gLoaded;
}

void UnloadIjl() { gLoaded = false; }

bool IjlLoaded() { return gLoaded; }

void SetIjlAvailableForTests(bool Available) {
  gAvailable = Available;
  if (!Available) gLoaded = false;
}

bool IjlSucceeded(std::int32_t Status) { return Status >= 0; }

std::int32_t ijlInit(TJpegCoreProperties& Props) {
  if (!gLoaded) return IJL_NOT_AVAILABLE;
  // Resets every field, so buffers and sizes from an earlier use are dropped.
  Props = TJpegCoreProperties{};
  Props.Initialised = true;
  return IJL_OK;
}

std::int32_t ijlFree(TJpegCoreProperties& Props) {
  // Freeing twice answers IJL_NOT_INITIALISED the second time.
  if (!Props.Initialised) return IJL_NOT_INITIALISED;
  Props.JPGBytes = QByteArray();
  Props.JPGSizeBytes = 0;
  Props.Initialised = false;
  return IJL_OK;
}

std::int32_t ijlRead(TJpegCoreProperties& Props, TIjlReadMode Mode) {
  if (!gLoaded) return IJL_NOT_AVAILABLE;
  if (!Props.Initialised) return IJL_NOT_INITIALISED;
  // The size must be positive and within the buffer; only the first JPGSizeBytes bytes are read.
  if (Props.JPGSizeBytes <= 0 || Props.JPGSizeBytes > Props.JPGBytes.size()) return IJL_INVALID_ARGUMENT;
  const auto* data = reinterpret_cast<const std::uint8_t*>(Props.JPGBytes.constData());
  const auto size = std::size_t(Props.JPGSizeBytes);
  Props.Message.clear();
  try {
    if (Mode == IJL_JBUFF_READPARAMS) {
      codecs::ImageInfo info;
      const codecs::CodecResult r = codecs::ReadJpegInfo(codecs::MemorySource(data, size), info);
      if (!r) {
        Props.Message = r.reason;
        // A failed result whose status maps to IJL_OK still reports bad data, so a failure is
        // never answered as success.
        return StatusOf(r) == IJL_OK ? IJL_ERR_DATA : StatusOf(r);
      }
      Props.JPGWidth = info.width;
      Props.JPGHeight = info.height;
      return IJL_OK;
    }
    // Only the parameter mode works without a target bitmap.
    if (!Props.DIB) return IJL_INVALID_ARGUMENT;
    if (Mode == IJL_JBUFF_READTHUMBNAIL) {
      const TJpegThumbnailSpan span = FindExifThumbnail(data, size);
      if (span.size == 0) {
        Props.Message = "the picture holds no thumbnail";
        return IJL_NO_THUMBNAIL;
      }
      // The thumbnail is decoded whole, and its size is then read back from the bitmap.
      const std::int32_t status = Decode(Props, data + span.offset, span.size, 1);
      if (IjlSucceeded(status)) {
        Props.ThumbWidth = Props.DIB->Width();
        Props.ThumbHeight = Props.DIB->Height();
      }
      return status;
    }
    const int scale = ScaleOf(Mode);
    if (scale == 0) return IJL_INVALID_ARGUMENT;
    return Decode(Props, data, size, scale);
  } catch (const std::bad_alloc&) {
    Props.Message = "out of memory";
    return IJL_MEMORY_ERROR;
  }
}
