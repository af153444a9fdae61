/*
 * Decodes a picture by its detected content. DecodePackPicture detects the format, checks it
 * against the caller's Readers mask and dispatches to that format's decoder; DecodePackRaw skips
 * detection and hands a ByteSource to LibRaw. Both run inside Guarded, which turns bad_alloc and
 * other standard exceptions into failures and empties the bitmap after any failure. Camera RAW
 * first goes through DecodeCameraRaw, which checks the RAW plug-in switch and builds LibRaw's
 * options.
 */
#include "ImageLoader/raw/PackDecode.h"

#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/decoders/Jpeg2000Decoder.h"
#include "ImageLoader/decoders/PhotoshopDecoder.h"
#include "ImageLoader/decoders/StbDecoder.h"
#include "ImageLoader/raw/LibRawDecoder.h"
#include "ImageLoader/raw/PackBackends.h"

#include <new>
#include <string>

namespace pack {

namespace {

using codecs::CodecResult;
using codecs::CodecStatus;

// Gives a format's bit in TPackReaders; Unknown and PhotoCd get 0, which is why DecodePackPicture
// exempts them from the mask test rather than refusing them there.
unsigned ReaderOf(TPackFormat f) {
  switch (f) {
    case TPackFormat::CameraRaw: return prCameraRaw;
    case TPackFormat::Photoshop: return prPhotoshop;
    case TPackFormat::Jpeg2000: return prJpeg2000;
    case TPackFormat::Targa: return prTarga;
    case TPackFormat::Common: return prCommon;
    default: return 0;
  }
}

// decode(raw options) decodes the picture once the RAW plug-in is known to
// be there.
template <typename Decode>
CodecResult DecodeCameraRaw(const TPackDecodeOptions& options, TBitmap32& bitmap, Decode decode) {
  // Checked on every decode, so a plug-in switched off with SetPackPluginEnabled fails here with
  // UnsupportedFormat and an empty bitmap.
  if (!PackPluginAvailable(kRawPlugin)) {
    bitmap.Delete();
    return CodecResult::Failure(CodecStatus::UnsupportedFormat, std::string("camera RAW files cannot be read: the \"") +
                                                                    kRawPlugin + "\" decoder is not available");
  }
  TRawDecodeOptions raw;
  raw.HalfSize = options.HalfSizeRaw;
  // Camera white balance is always requested; TPackDecodeOptions has no field to turn it off.
  raw.CameraWhiteBalance = true;
  raw.MaxPixels = options.MaxPixels;
  return decode(raw);
}

// A decode's exceptions as failures; the bitmap is empty after a failure.
template <typename Decode>
TPackDecodeResult Guarded(TPackFormat format, TBitmap32& bitmap, Decode decode) {
  CodecResult r;
  try {
    r = decode();
  } catch (const std::bad_alloc&) {
    r = CodecResult::Failure(CodecStatus::OutOfMemory,
                             std::string("out of memory decoding a ") + PackFormatName(format) + " picture");
  } catch (const std::exception& e) {
    r = CodecResult::Failure(CodecStatus::Corrupt, std::string(PackFormatName(format)) + " picture: " + e.what());
  }
  // Covers both returned failures and caught exceptions, so any result that did not succeed ends
  // with an empty bitmap, whatever the decoder left in it.
  if (!r.Succeeded()) bitmap.Delete();
  return {r, format};
}

CodecResult Dispatch(TPackFormat format, const std::uint8_t* data, std::size_t size,
                     const TPackDecodeOptions& options, TBitmap32& bitmap, TJpeg2000Decoded& jpeg2000) {
  switch (format) {
    case TPackFormat::CameraRaw:
      return DecodeCameraRaw(options, bitmap, [&](const TRawDecodeOptions& raw) {
        return DecodeRawBuffer(data, size, raw, bitmap);
      });
    case TPackFormat::Photoshop: return DecodePhotoshop(data, size, options.MaxPixels, bitmap);
    case TPackFormat::Jpeg2000: {
      TJpeg2000Request request;
      request.MaxPixels = options.MaxPixels;
      request.MaxScale = options.Jpeg2000Scale;
      request.MinWidth = options.MinWidth;
      request.MinHeight = options.MinHeight;
      return DecodeJpeg2000(data, size, request, bitmap, &jpeg2000);
    }
    case TPackFormat::Targa: return DecodeTarga(data, size, options.MaxPixels, bitmap);
    case TPackFormat::Common: {
      codecs::DecodeOptions o;
      o.maxPixels = options.MaxPixels;
      return codecs::DecodeImage(data, size, bitmap, o);
    }
    case TPackFormat::PhotoCd:
      // Photo CD is detected only to give this reason, and is not subject to the Readers mask.
      return CodecResult::Failure(CodecStatus::UnsupportedFormat, "Photo CD pictures are not supported on this system");
    case TPackFormat::Unknown: break;
  }
  return CodecResult::Failure(CodecStatus::UnknownFormat, "not a picture format we know");
}

}  // namespace

TPackDecodeResult DecodePackPicture(const std::uint8_t* data, std::size_t size, const QString& fileName,
                                    const TPackDecodeOptions& options, TBitmap32& bitmap) {
  // Refused before detection, with Unknown as the format, so no decoder sees an empty buffer.
  if (!data || size == 0) {
    bitmap.Delete();
    return {CodecResult::Failure(CodecStatus::Corrupt, "empty file"), TPackFormat::Unknown};
  }
  const codecs::MemorySource source(data, size);
  const TPackFormat format = DetectPackFormat(source, fileName);
  TJpeg2000Decoded jpeg2000;
  // The mask test runs inside Guarded so that its failure also empties the bitmap.
  TPackDecodeResult r = Guarded(format, bitmap, [&] {
    if (format != TPackFormat::PhotoCd && format != TPackFormat::Unknown && !(options.Readers & ReaderOf(format)))
      return CodecResult::Failure(CodecStatus::UnsupportedFormat,
                                  std::string(PackFormatName(format)) + " pictures are not read here");
    return Dispatch(format, data, size, options, bitmap, jpeg2000);
  });
  // Only the JPEG 2000 decode fills jpeg2000; for other formats its untouched values are copied,
  // and a failed result keeps its own Scale 1 and sizes 0.
  if (r.Succeeded()) {
    r.Scale = jpeg2000.Scale;
    r.StoredWidth = jpeg2000.StoredWidth;
    r.StoredHeight = jpeg2000.StoredHeight;
  }
  return r;
}

TPackDecodeResult DecodePackRaw(const codecs::ByteSource& source, const TPackDecodeOptions& options,
                                TBitmap32& bitmap) {
  return Guarded(TPackFormat::CameraRaw, bitmap, [&] {
    // No detection here: the source is taken to be camera RAW, so only the mask and the plug-in
    // switch are checked.
    if (!(options.Readers & prCameraRaw))
      return CodecResult::Failure(CodecStatus::UnsupportedFormat, "camera RAW pictures are not read here");
    return DecodeCameraRaw(options, bitmap, [&](const TRawDecodeOptions& raw) {
      return DecodeRawSource(source, raw, bitmap);
    });
  });
}

}  // namespace pack
