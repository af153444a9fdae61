#pragma once
// Whether a TIFF structure holds camera RAW data rather than a picture.
//
// Many camera RAW formats (CR2, NEF, DNG, ARW, PEF, SR2, ERF, ...) are TIFF
// files on the outside; their pictures are sensor data that only a RAW
// decoder can develop. A TIFF file counts as camera RAW when it carries one
// of these signs:
// - the CR2 mark "CR" right after the TIFF header;
// - the DNGVersion tag (50706) in its first directory;
// - an image whose photometric interpretation is the colour filter array
//   (32803) or linear raw (34892) of the DNG and TIFF/EP standards;
// - an image compressed with one of the camera makers' own schemes.
// The first directories, their sub-directories (tag 330) and the next
// directories of the chain are looked at; every offset is checked, the
// number of directories and entries is bounded and a directory is read once.
#include "ImageLoader/codecs/ByteSource.h"

struct TTiffRawSigns {
  bool Tiff = false;      // the data starts with a TIFF header
  bool Cr2 = false;       // the CR2 mark
  bool Dng = false;       // DNGVersion in the first directory
  bool RawImage = false;  // a colour-filter-array or linear-raw image, or a maker's compression

  bool CameraRaw() const { return Tiff && (Cr2 || Dng || RawImage); }
};

TTiffRawSigns ReadTiffRawSigns(const codecs::ByteSource& source);
