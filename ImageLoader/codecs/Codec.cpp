/*
 * Routes pictures between bytes and TBitmap32 by content: each entry probes the format from the
 * data itself, then hands over to the matching per-format decoder, header reader or encoder.
 * Failed decodes pass through Refuse, which empties the bitmap and keeps the recognised format.
 * Allocation failures and other standard exceptions from a codec become statuses. Files are read
 * whole into memory before decoding, and encoded whole into memory before WriteFileSafely replaces
 * the target.
 */
#include "ImageLoader/codecs/Codec.h"

#include <new>

#include "ImageLoader/codecs/SafeFileWrite.h"
#include "ImageLoader/codecs/bmp/BmpInput.h"
#include "ImageLoader/codecs/bmp/BmpOutput.h"
#include "ImageLoader/codecs/gif/GifInput.h"
#include "ImageLoader/codecs/ico/IcoInput.h"
#include "ImageLoader/codecs/jpeg/JpegInput.h"
#include "ImageLoader/codecs/png/PngInput.h"
#include "ImageLoader/codecs/tiff/TiffInput.h"

namespace codecs {

namespace {

// Every failed decode goes through here, so the caller never sees stale or half-written pixels,
// while info.format still tells which format was recognised.
DecodeResult Refuse(ImageFormat format, CodecStatus status, std::string reason, TBitmap32& bitmap) {
  bitmap.Delete();
  DecodeResult r = CodecResult::Failure(status, std::move(reason));
  r.info.format = format;
  return r;
}

DecodeResult Dispatch(ImageFormat format, const uint8_t* data, size_t size, TBitmap32& bitmap,
                      const DecodeOptions& options) {
  switch (format) {
    case ImageFormat::Jpeg: return DecodeJpeg(data, size, bitmap, options);
    case ImageFormat::Png: return DecodePng(data, size, bitmap, options);
    case ImageFormat::Gif: return DecodeGif(data, size, bitmap, options);
    case ImageFormat::Tiff: return DecodeTiff(data, size, bitmap, options);
    case ImageFormat::Bmp: return DecodeBmp(data, size, bitmap, options);
    case ImageFormat::Ico: return DecodeIco(data, size, bitmap, options);
    case ImageFormat::Emf:
    case ImageFormat::Wmf:
      return Refuse(format, CodecStatus::UnsupportedFormat,
                    std::string(FormatName(format)) + " pictures (metafiles) are not supported", bitmap);
    // Unknown leaves the switch, as does any value not listed, and is refused as UnknownFormat
    // below.
    case ImageFormat::Unknown: break;
  }
  return Refuse(format, CodecStatus::UnknownFormat, "not a picture format we know", bitmap);
}

// True when no pixel of a damaged picture came from its data: decoders
// leave what they could not read fully transparent black.
bool NothingDecoded(const TBitmap32& bitmap) {
  // Stops at the first non-zero pixel; a bitmap with no pixels counts as nothing decoded.
  const TColor32* p = bitmap.Bits();
  for (size_t i = 0, n = bitmap.PixelCount(); i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

}  // namespace

DecodeResult DecodeImage(const uint8_t* data, size_t size, TBitmap32& bitmap, const DecodeOptions& options) {
  // A null pointer or a zero length is refused before probing, as Corrupt rather than
  // UnknownFormat.
  if (!data || size == 0) return Refuse(ImageFormat::Unknown, CodecStatus::Corrupt, "empty file", bitmap);
  const ImageFormat format = ProbeFormat(data, size);
  try {
    DecodeResult r = Dispatch(format, data, size, bitmap, options);
    // A picture with nothing read is a failed load, never an empty output.
    if (r.status == CodecStatus::Partial && NothingDecoded(bitmap)) {
      // The decoder's library text is carried over behind the mark: a Partial reason that holds a
      // libpng message becomes "PNG: no readable picture data" with that message still behind it.
      DecodeResult refused = Refuse(
          format, CodecStatus::Corrupt,
          WithLibraryText(std::string(FormatName(format)) + ": no readable picture data", SplitReason(r.reason).library),
          bitmap);
      // Refuse set only the format; this puts back the size and the other header details the
      // decoder found.
      refused.info = r.info;
      return refused;
    }
    return r;
  } catch (const std::bad_alloc&) {
    return Refuse(format, CodecStatus::OutOfMemory, std::string("out of memory decoding a ") + FormatName(format) +
                                                        " picture", bitmap);
  } catch (const std::exception& e) {
    // Any other standard exception becomes Corrupt with its what() text; exceptions of other types
    // are not caught here.
    return Refuse(format, CodecStatus::Corrupt, std::string(FormatName(format)) + ": " + e.what(), bitmap);
  }
}

DecodeResult DecodeImageFile(const std::string& path, TBitmap32& bitmap, const DecodeOptions& options) {
  std::vector<uint8_t> bytes;
  // A missing, unreadable, non-regular or oversized file ends here with the status from
  // ReadFileBytes, and the bitmap is emptied.
  if (CodecResult r = ReadFileBytes(path, bytes); !r) {
    bitmap.Delete();
    return r;
  }
  return DecodeImage(bytes.data(), bytes.size(), bitmap, options);
}

CodecResult ReadImageInfo(const ByteSource& source, ImageInfo& info) {
  info = ImageInfo{};
  uint8_t head[64];
  // At most the first 64 bytes feed the probe, and a shorter source is probed on what it has; the
  // per-format readers are handed the whole source.
  const size_t got = source.ReadAt(0, head, sizeof head);
  if (got == 0) return CodecResult::Failure(CodecStatus::Corrupt, "empty file");
  info.format = ProbeFormat(head, got);
  // Unlike DecodeImage, only allocation failures are caught here.
  try {
    switch (info.format) {
      case ImageFormat::Jpeg: return ReadJpegInfo(source, info);
      case ImageFormat::Png: return ReadPngInfo(source, info);
      case ImageFormat::Gif: return ReadGifInfo(source, info);
      case ImageFormat::Tiff: return ReadTiffInfo(source, info);
      case ImageFormat::Bmp: return ReadBmpInfo(source, info);
      case ImageFormat::Ico: return ReadIcoInfo(source, info);
      case ImageFormat::Emf:
      case ImageFormat::Wmf:
        return CodecResult::Failure(CodecStatus::UnsupportedFormat,
                                    std::string(FormatName(info.format)) + " pictures (metafiles) are not supported");
      case ImageFormat::Unknown: break;
    }
  } catch (const std::bad_alloc&) {
    return CodecResult::Failure(CodecStatus::OutOfMemory, "out of memory reading a picture header");
  }
  return CodecResult::Failure(CodecStatus::UnknownFormat, "not a picture format we know");
}

CodecResult EncodeImage(ImageFormat format, const TBitmap32& bitmap, const EncodeOptions& options,
                        std::vector<uint8_t>& out) {
  try {
    switch (format) {
      case ImageFormat::Jpeg: return EncodeJpeg(bitmap, options.jpeg, out);
      case ImageFormat::Png: return EncodePng(bitmap, options.png, out);
      case ImageFormat::Gif: return EncodeGif(bitmap, options.gif, out);
      case ImageFormat::Tiff: return EncodeTiff(bitmap, options.tiff, out);
      case ImageFormat::Bmp: return EncodeBmp(bitmap, out);
      // BMP takes no options; Ico, Emf, Wmf and Unknown cannot be written and fall through to
      // InvalidArgument below.
      default: break;
    }
  } catch (const std::bad_alloc&) {
    // On every failure here the output is emptied, so a caller never keeps partly encoded bytes.
    out.clear();
    return CodecResult::Failure(CodecStatus::OutOfMemory, "out of memory encoding a picture");
  }
  out.clear();
  return CodecResult::Failure(CodecStatus::InvalidArgument,
                              std::string("cannot write ") + FormatName(format) + " pictures");
}

CodecResult SaveImageFile(ImageFormat format, const TBitmap32& bitmap, const std::string& path,
                          const EncodeOptions& options) {
  std::vector<uint8_t> bytes;
  // The target file is not touched until the whole picture has been encoded in memory.
  if (CodecResult r = EncodeImage(format, bitmap, options, bytes); !r) return r;
  return WriteFileSafely(path, bytes.data(), bytes.size());
}

}  // namespace codecs
