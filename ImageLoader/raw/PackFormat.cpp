/*
 * Names each pack format for messages and maps the content probe's formats onto the pack's coarser
 * groups: formats with their own reader keep their own value, the codec layer's raster formats and
 * metafiles all become Common, and LegacyRaster joins Unknown, so no pack decoder is tried for it.
 */
#include "ImageLoader/raw/PackFormat.h"

#include "ImageLoader/formats/PictureProbe.h"

namespace pack {

const char* PackFormatName(TPackFormat format) {
  switch (format) {
    case TPackFormat::CameraRaw: return "camera RAW";
    case TPackFormat::Photoshop: return "Photoshop";
    case TPackFormat::Jpeg2000: return "JPEG 2000";
    case TPackFormat::Targa: return "Targa";
    case TPackFormat::PhotoCd: return "Photo CD";
    case TPackFormat::Common: return "common";
    case TPackFormat::Unknown: break;
  }
  // Also reached for a value outside the enumerators.
  return "unknown";
}

TPackFormat DetectPackFormat(const codecs::ByteSource& src, const QString& fileName) {
  switch (DetectPictureFormat(src, fileName)) {
    case TPictureFormat::Photoshop: return TPackFormat::Photoshop;
    case TPictureFormat::Jpeg2000: return TPackFormat::Jpeg2000;
    case TPictureFormat::CameraRaw: return TPackFormat::CameraRaw;
    case TPictureFormat::PhotoCd: return TPackFormat::PhotoCd;
    case TPictureFormat::Targa: return TPackFormat::Targa;
    case TPictureFormat::Jpeg:
    case TPictureFormat::Png:
    case TPictureFormat::Gif:
    case TPictureFormat::Tiff:
    case TPictureFormat::Bmp:
    case TPictureFormat::Icon:
    case TPictureFormat::Emf:
    case TPictureFormat::Wmf:
      return TPackFormat::Common;
    case TPictureFormat::LegacyRaster:
    case TPictureFormat::Unknown:
      break;
  }
  return TPackFormat::Unknown;
}

}  // namespace pack
