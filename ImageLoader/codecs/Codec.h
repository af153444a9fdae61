#pragma once
// The codec layer: pictures in and out of TBitmap32, by content.
//
// Decoders take the file's bytes, recognise the format from them (never from
// the name) and write straight into the bitmap's rows (B, G, R, A, straight
// alpha). Every failure of the C libraries underneath becomes a status with a
// reason for the log; nothing is printed and nothing ends the process. Sizes
// are checked against the pixel cap before anything is allocated.
//
// Status for the loaders above: Ok and Partial mean a picture (Partial: the
// file was damaged or cut short and the reason says what is missing);
// FileMissing, UnknownFormat (not a picture we know), UnsupportedFormat
// (e.g. EMF/WMF, recognised but not decoded here), Corrupt, TooLarge,
// OutOfMemory and ReadError mean none, with the bitmap left empty.
//
// Encoders read the bitmap in place and write to memory; the Save... calls
// then replace the target file safely (SafeFileWrite.h): a failed save never
// leaves the target emptied or half-written.
//
// Paths are UTF-8 (QFile::encodeName of a QString path). All calls are
// reentrant; nothing is shared between calls.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/CodecResult.h"
#include "ImageLoader/codecs/DecodeOptions.h"
#include "ImageLoader/codecs/ImageFormat.h"
#include "ImageLoader/codecs/gif/GifOutput.h"
#include "ImageLoader/codecs/jpeg/JpegOutput.h"
#include "ImageLoader/codecs/png/PngOutput.h"
#include "ImageLoader/codecs/tiff/TiffOutput.h"
#include "core/bitmap/Bitmap32.h"

namespace codecs {

// Decodes whatever picture `data` holds. A damaged picture of which not a
// pixel could be read fails (Corrupt), never comes back fully transparent.
DecodeResult DecodeImage(const uint8_t* data, size_t size, TBitmap32& bitmap,
                         const DecodeOptions& options = {});

// Reads the whole file, then DecodeImage.
DecodeResult DecodeImageFile(const std::string& path, TBitmap32& bitmap,
                             const DecodeOptions& options = {});

// Format and size from the headers only.
CodecResult ReadImageInfo(const ByteSource& source, ImageInfo& info);

// Options of every writer; each format reads its own part.
struct EncodeOptions {
  JpegEncodeOptions jpeg;
  PngEncodeOptions png;
  GifEncodeOptions gif;
  TiffEncodeOptions tiff;
};

// Jpeg, Png, Gif, Tiff or Bmp; InvalidArgument for any other format.
CodecResult EncodeImage(ImageFormat format, const TBitmap32& bitmap, const EncodeOptions& options,
                        std::vector<uint8_t>& out);
CodecResult SaveImageFile(ImageFormat format, const TBitmap32& bitmap, const std::string& path,
                          const EncodeOptions& options = {});

}  // namespace codecs
