#pragma once
// The formats the image pack tells apart by content, before it decodes.
//
// Camera RAW files are recognised by their own signatures (CRW, CR3, RAF,
// ORF, RW2, MRW, X3F) or, for the TIFF-based ones (CR2, NEF, DNG, ARW, PEF,
// ...), by the signs of TiffRawSigns.h. Photoshop files start "8BPS", JPEG
// 2000 files with the JP2 signature box or a raw codestream's first markers,
// Photo CD images carry "PCD_IPI" at 2048. Every other picture the codec
// layer recognises (JPEG, PNG, GIF, TIFF, BMP, icons, metafiles) is Common.
// Targa files have no signature: a Targa 2.0 footer names one, otherwise
// only the extension ".TGA" does.
#include "ImageLoader/codecs/ByteSource.h"

#include <QString>

#include <cstdint>

namespace pack {

enum class TPackFormat : std::uint8_t {
  Unknown,
  CameraRaw,
  Photoshop,
  Jpeg2000,
  Targa,
  PhotoCd,  // recognised so the reason can be given; no reader here
  Common,   // a format of the codec layer
};

// "camera RAW", "Photoshop", "JPEG 2000", "Targa", "Photo CD", "common", "unknown".
const char* PackFormatName(TPackFormat format);

// fileName is used only for the Targa extension test (it may be empty).
TPackFormat DetectPackFormat(const codecs::ByteSource& source, const QString& fileName);

}  // namespace pack
