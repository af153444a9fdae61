/*
 * Rewrites the file's date items into the EXIF date form, then appends the camera properties
 * LibRaw derived, skipping any already present with the same tag and directory.
 */
#include "ImageLoader/raw/RawExifItems.h"

#include "ImageLoader/raw/CanonProperties.h"
#include "ImageLoader/raw/ExifDate.h"
#include "ImageLoader/raw/ExifItemValues.h"

namespace pack {

namespace {

bool IsDateTag(std::uint16_t tag) { return tag == 306 || tag == 36867 || tag == 36868; }

// Matches by tag and directory only, so a property whose tag sits in another directory is still
// added.
bool Holds(const TExifItems& items, const TExifItem& item) {
  for (const TExifItem& i : items)
    if (i.Tag == item.Tag && i.Ifd == item.Ifd) return true;
  return false;
}

}  // namespace

TExifItems CameraRawExifItems(const TExifItems& exif, const TRawIdentity* raw) {
  TExifItems out;
  out.reserve(exif.size());
  for (const TExifItem& item : exif) {
    int v[6];
    // A date that SplitExifDate cannot split is kept unchanged.
    if (item.Ifd != TExifIfd::Gps && item.Type == ttAscii && IsDateTag(item.Tag) && SplitExifDate(AsciiText(item), v)) {
      TExifItem date = AsciiItem(item.Tag, FormatExifDateTime(v[0], v[1], v[2], v[3], v[4], v[5]));
      date.Ifd = item.Ifd;
      out << date;
    } else {
      out << item;
    }
  }
  if (raw)
    for (const TExifItem& item : CanonPropertyItems(exif, *raw))
      if (!Holds(out, item)) out << item;
  return out;
}

}  // namespace pack
