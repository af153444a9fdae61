#pragma once
// The EXIF a camera RAW file hands on to the pictures made from it.
//
// No loader before the image pack reads a RAW file's EXIF as raw tags (the
// general loader takes only the common formats by name, the Canon loader
// only Canon's files), so without these items "copy EXIF" would write
// nothing for a DNG, NEF, ARW, ... source.
#include "ImageLoader/metadata/ExifItem.h"

namespace pack {

struct TRawIdentity;

// The file's own EXIF items (IFD0, Exif and GPS directories) in reading
// order, each date (DateTime, DateTimeOriginal, DateTimeDigitized) in the
// EXIF form "YYYY:MM:DD HH:NN:SS" when it holds a date at all (converters
// also write "-" between the date's numbers), others as they are; then,
// when raw is given, the camera properties of CanonProperties.h that the
// EXIF lacks, from LibRaw's reading of the file (the only source for RAW
// formats that are not TIFF-based). The tags describing the sensor data are
// kept too: the EXIF writer leaves them out.
TExifItems CameraRawExifItems(const TExifItems& exif, const TRawIdentity* raw);

}  // namespace pack
