#pragma once
// Whether libtiff can take an EXIF item as it is. libtiff knows most TIFF,
// EXIF and GPS tags with a fixed type and converts every value given to that
// type; a value that does not fit it (a SHORT of 19789 for a BYTE field, a
// negative number for an unsigned one - as a damaged or hostile source
// gives them) has no defined conversion, so such an item is left out of a
// TIFF output. Tags libtiff does not know are written as given and always fit.
#include "ImageLoader/metadata/ExifItem.h"

bool FitsLibTiffField(const TExifItem& item);
