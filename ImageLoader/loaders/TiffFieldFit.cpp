/*
 * Decides whether an EXIF item's values fit the type that libtiff fixes for its tag. A static
 * table learns a field's type, setter size and count rule by opening, once per IFD kind, a libtiff
 * handle that writes into nowhere and asking it for the tag's field. Answers are cached per IFD
 * and tag under one mutex, so any thread may ask. FitsLibTiffField first checks the item's byte
 * length, then lets text, real and unknown fields through, and for integer fields checks that
 * every truncated value lies in the range of the setter's storage size.
 */
#include "ImageLoader/loaders/TiffFieldFit.h"

#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// A TIFF open for writing into nothing, only to ask libtiff about its fields.
tmsize_t NoRead(thandle_t, void*, tmsize_t) { return 0; }
// Write claims every byte and seek answers the offset asked, so libtiff sees a working sink while
// nothing is stored.
tmsize_t NoWrite(thandle_t, void*, tmsize_t size) { return size; }
toff_t NoSeek(thandle_t, toff_t offset, int) { return offset; }
int NoClose(thandle_t) { return 0; }
toff_t NoSize(thandle_t) { return 0; }
int NoMap(thandle_t, void**, toff_t*) { return 0; }
void NoUnmap(thandle_t, void*, toff_t) {}

struct TFieldInfo {
  bool known = false;
  TIFFDataType type = TIFF_NOTYPE;
  int store = 0;  // bytes of one value as libtiff's setter takes it
  bool passCount = false;
};

class TFieldTable {
 public:
  TFieldInfo Lookup(TExifIfd ifd, std::uint16_t tag) {
    std::lock_guard lock(mutex_);
    const auto key = std::make_pair(int(ifd), tag);
    // A tag libtiff does not know is cached too (known false), so each pair is looked up in
    // libtiff once.
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    TFieldInfo info;
    if (TIFF* tif = Handle(ifd)) {
      if (const TIFFField* f = TIFFFindField(tif, tag, TIFF_ANY)) {
        info.known = true;
        info.type = TIFFFieldDataType(f);
        info.store = TIFFFieldSetGetSize(f);
        info.passCount = TIFFFieldPassCount(f) != 0;
      }
    }
    cache_[key] = info;
    return info;
  }

 private:
  TIFF* Handle(TExifIfd ifd) {
    // One slot per IFD kind, indexed by its int value; a failed open leaves the slot null, so the
    // open is tried again on the next lookup.
    TIFF*& tif = handles_[int(ifd)];
    if (!tif) {
      static char name[] = "fields";
      tif = TIFFClientOpen(name, "w", nullptr, NoRead, NoWrite, NoSeek, NoClose, NoSize, NoMap, NoUnmap);
      if (!tif) return nullptr;
      // Creating the EXIF or GPS custom directory switches the handle to that IFD's field set; any
      // other IFD keeps the plain TIFF fields.
      if (ifd == TExifIfd::Exif) TIFFCreateEXIFDirectory(tif);
      else if (ifd == TExifIfd::Gps) TIFFCreateGPSDirectory(tif);
    }
    return tif;
  }

  std::mutex mutex_;
  TIFF* handles_[3] = {};  // kept for the process's life
  std::map<std::pair<int, std::uint16_t>, TFieldInfo> cache_;
};

// Value i read in the item's own type; a rational is numerator over denominator, 0.0 for a zero
// denominator. FitsLibTiffField checks the byte length before it calls this.
double ValueAt(const TExifItem& item, int i) {
  const char* p = item.Value.constData() + qsizetype(i) * TiffTypeSize(item.Type);
  auto get = [p](auto v) {
    std::memcpy(&v, p, sizeof v);
    return v;
  };
  switch (item.Type) {
    case ttByte: case ttUndefined: return get(std::uint8_t{});
    case ttSByte: return get(std::int8_t{});
    case ttShort: return get(std::uint16_t{});
    case ttSShort: return get(std::int16_t{});
    case ttLong: return get(std::uint32_t{});
    case ttSLong: return get(std::int32_t{});
    case ttRational: {
      std::uint32_t nd[2];
      std::memcpy(nd, p, 8);
      return nd[1] ? double(nd[0]) / nd[1] : 0.0;
    }
    case ttSRational: {
      std::int32_t nd[2];
      std::memcpy(nd, p, 8);
      return nd[1] ? double(nd[0]) / nd[1] : 0.0;
    }
    default: return 0;
  }
}

bool IsReal(TIFFDataType t) {
  return t == TIFF_RATIONAL || t == TIFF_SRATIONAL || t == TIFF_FLOAT || t == TIFF_DOUBLE;
}
bool IsSigned(TIFFDataType t) {
  return t == TIFF_SBYTE || t == TIFF_SSHORT || t == TIFF_SLONG || t == TIFF_SLONG8 || t == TIFF_SRATIONAL;
}

}  // namespace

bool FitsLibTiffField(const TExifItem& item) {
  if (item.Type == ttAscii) return true;
  const int size = TiffTypeSize(item.Type);
  // For Count 3 SHORTs at least 6 bytes must be present; a type of size 0 never fits.
  if (size == 0 || item.Value.size() < qint64(item.Count) * size) return false;
  static TFieldTable table;
  const TFieldInfo f = table.Lookup(item.Ifd, item.Tag);
  if (!f.known) return true;
  if (f.type == TIFF_ASCII) return false;
  if (IsReal(f.type)) return true;
  // Byte-sized raw items going into a one-byte field are taken as they are, whatever their
  // signedness.
  const bool raw = (item.Type == ttByte || item.Type == ttUndefined || item.Type == ttSByte) && f.store == 1;
  if (raw) return true;
  const bool sign = IsSigned(f.type);
  // Range from the setter's storage size and the field's signedness: for an unsigned two-byte
  // field, 65535 fits while 70000 and -1 do not.
  double lo, hi;
  switch (f.store) {
    case 1: lo = sign ? -128 : 0; hi = sign ? 127 : 255; break;
    case 2: lo = sign ? -32768 : 0; hi = sign ? 32767 : 65535; break;
    case 4: lo = sign ? -2147483648.0 : 0; hi = sign ? 2147483647.0 : 4294967295.0; break;
    case 8: lo = sign ? -9.2e18 : 0; hi = 1.8e19; break;
    default: return false;
  }
  for (std::uint32_t i = 0; i < item.Count; ++i) {
    // Fractions are cut toward zero first, so a rational 2559/10 (255.9) fits a one-byte unsigned
    // field.
    const double v = std::trunc(ValueAt(item, int(i)));
    if (!(v >= lo && v <= hi)) return false;
  }
  return true;
}
