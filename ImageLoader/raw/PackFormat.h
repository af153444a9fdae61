#pragma once
// The formats the image pack tells apart by content, before it decodes: the
// content probe's formats (ImageLoader/formats/PictureProbe.h) as the pack
// groups them. Every picture the codec layer decodes (JPEG, PNG, GIF, TIFF,
// BMP, icons) and the metafiles it recognises are Common.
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
