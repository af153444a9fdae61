/*
 * Encodes a TBitmap32 as an 8-bit RGB or RGBA TIFF through libtiff, into a memory vector, carrying
 * EXIF, GPS, ICC and caller-given IFD0 tags. EncodeTiff first parses an optional ready EXIF
 * structure, whose byte order then sets the byte order libtiff writes, and copies that structure's
 * bytes right after libtiff's 8-byte header. It then writes the EXIF and GPS sub-directories
 * before the picture's directory, because their offsets go into IFD0's pointer tags. SetTag turns
 * each caller tag into the form libtiff's setter wants, and Managed keeps callers off the tags the
 * writer sets itself. Only after the writer is closed does JoinIfd0 work on the finished bytes
 * through the raw helpers, merging the structure's IFD0 into libtiff's directory.
 */
#include "ImageLoader/codecs/tiff/TiffOutput.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "ImageLoader/codecs/ColorProfile.h"
#include "ImageLoader/codecs/Opacity.h"
#include "ImageLoader/codecs/tiff/TiffClient.h"

namespace codecs {

namespace {

// Tags this writer manages itself, or whose calling convention in libtiff is
// particular to them.
bool Managed(uint16_t tag) {
  // The listed tags are skipped wherever caller tags are applied (sub-directories, IFD0, the
  // joined table), so a caller's copy can never override the layout, compression, strips,
  // resolution or pointer tags the writer sets.
  switch (tag) {
    case 256: case 257: case 258: case 259: case 262: case 266: case 273: case 277: case 278: case 279:
    case 280: case 281: case 284: case 297: case 301: case 317: case 318: case 319: case 320: case 321:
    case 322: case 323: case 324: case 325: case 330: case 332: case 334: case 338: case 339: case 340:
    case 341: case 347: case 513: case 514: case 529: case 530: case 531: case 532: case 34665:
    case 34675: case 34853: case 40965:
      return true;
    default:
      return false;
  }
}

// Returns 0 for an unknown type, which SetTag and ReadExifBlock treat as a refusal; RATIONAL types
// are two 32-bit words, hence 8.
int TypeSize(uint16_t type) {
  switch (type) {
    case TIFF_BYTE: case TIFF_ASCII: case TIFF_SBYTE: case TIFF_UNDEFINED: return 1;
    case TIFF_SHORT: case TIFF_SSHORT: return 2;
    case TIFF_LONG: case TIFF_SLONG: case TIFF_FLOAT: case TIFF_IFD: return 4;
    case TIFF_RATIONAL: case TIFF_SRATIONAL: case TIFF_DOUBLE: case TIFF_LONG8: case TIFF_SLONG8: return 8;
    default: return 0;
  }
}

// The i-th value of a tag as a number.
double Value(const TiffTag& t, size_t i) {
  // Value i sits at i times the type's width; callers must make sure the buffer holds it, which
  // SetTag checks as count times width before any call.
  const uint8_t* p = t.value.data() + i * size_t(TypeSize(t.type));
  // The lambda's parameter type picks the width; memcpy reads unaligned bytes, in host byte order.
  auto get = [p](auto v) {
    std::memcpy(&v, p, sizeof v);
    return v;
  };
  switch (t.type) {
    case TIFF_BYTE: case TIFF_UNDEFINED: case TIFF_ASCII: return get(uint8_t{});
    case TIFF_SBYTE: return get(int8_t{});
    case TIFF_SHORT: return get(uint16_t{});
    case TIFF_SSHORT: return get(int16_t{});
    case TIFF_LONG: case TIFF_IFD: return get(uint32_t{});
    case TIFF_SLONG: return get(int32_t{});
    case TIFF_FLOAT: return get(float{});
    case TIFF_DOUBLE: return get(double{});
    case TIFF_LONG8: return double(get(uint64_t{}));
    case TIFF_SLONG8: return double(get(int64_t{}));
    case TIFF_RATIONAL: {
      uint32_t nd[2];
      std::memcpy(nd, p, 8);
      // A zero denominator gives 0 instead of infinity or NaN; {72, 1} gives 72.0.
      return nd[1] ? double(nd[0]) / nd[1] : 0.0;
    }
    case TIFF_SRATIONAL: {
      int32_t nd[2];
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

// Signed fields accept [-2^(bits-1), 2^(bits-1)) and unsigned [0, 2^bits): with store 2 unsigned,
// 65535 fits but 65536 and -1 do not. Fractions are not refused; the later integer conversion
// truncates them.
bool FitsInteger(double v, int store, bool sign) {
  if (!(v == v)) return false;  // NaN
  const int bits = store * 8;
  if (bits <= 0 || bits > 64) return false;
  const double lo = sign ? -std::ldexp(1.0, bits - 1) : 0.0;
  const double hi = sign ? std::ldexp(1.0, bits - 1) : std::ldexp(1.0, bits);
  return v >= lo && v < hi;
}

// Sets one tag in the current directory through libtiff's description of
// the field, converting the values to the form its setter expects.
bool SetTag(TIFF* tif, const TiffTag& t) {
  const int size = TypeSize(t.type);
  if (size == 0 || t.count == 0 || t.value.size() < size_t(t.count) * size_t(size)) return false;
  // The field's type in libtiff, not the caller's type, decides the stored form: a value of 300
  // given as LONG for a SHORT field is stored in 16 bits.
  const TIFFField* f = TIFFFindField(tif, t.tag, TIFF_ANY);
  if (!f) {
    // Unknown to libtiff: a custom field of the given type, any count.
    static char name[] = "Tag";
    // A variable-count custom field that takes its count with the values; TIFFMergeFieldInfo
    // returns 0 on success, and the field is then looked up again.
    TIFFFieldInfo info{t.tag, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFFDataType(t.type), FIELD_CUSTOM, 1, 1, name};
    if (TIFFMergeFieldInfo(tif, &info, 1) != 0) return false;
    f = TIFFFindField(tif, t.tag, TIFF_ANY);
    if (!f) return false;
  }
  const TIFFDataType type = TIFFFieldDataType(f);
  if (type == TIFF_ASCII) {
    if (t.type != TIFF_ASCII) return false;
    // The text is cut at its first NUL, so a missing terminator or trailing NULs do not matter:
    // count 6 holding "abc" and three NULs gives "abc", passed with count 4 when the field takes a
    // count.
    std::string text(reinterpret_cast<const char*>(t.value.data()), t.count);
    text.resize(std::strlen(text.c_str()));
    if (TIFFFieldPassCount(f)) return TIFFSetField(tif, t.tag, uint32_t(text.size() + 1), text.c_str()) != 0;
    return TIFFSetField(tif, t.tag, text.c_str()) != 0;
  }
  if (t.type == TIFF_ASCII) return false;
  const int store = TIFFFieldSetGetSize(f);
  const bool real = IsReal(type), sign = IsSigned(type);
  std::vector<uint8_t> buf(size_t(t.count) * size_t(std::max(store, 1)));
  for (uint32_t i = 0; i < t.count; ++i) {
    uint8_t* p = buf.data() + size_t(i) * size_t(store);
    // Byte-typed input going into a 1-byte field is copied unconverted, keeping its bit pattern
    // whatever the field's signedness.
    const bool raw = (t.type == TIFF_BYTE || t.type == TIFF_UNDEFINED || t.type == TIFF_SBYTE) && store == 1;
    const double v = Value(t, i);
    // A value the field's type cannot hold is refused rather than wrapped:
    // the conversion would be undefined and the tag would lie.
    if (!raw && !real && !FitsInteger(v, store, sign)) return false;
    if (raw) {
      *p = t.value[i];
    } else if (store == 1) {
      // Signed values go through the signed type of the same width and are then stored as its
      // bits: -1 in a signed 16-bit field becomes 0xFFFF.
      const uint8_t x = sign ? uint8_t(int8_t(v)) : uint8_t(v);
      std::memcpy(p, &x, 1);
    } else if (store == 2) {
      const uint16_t x = sign ? uint16_t(int16_t(v)) : uint16_t(v);
      std::memcpy(p, &x, 2);
    } else if (store == 4 && real) {
      const float x = float(v);
      std::memcpy(p, &x, 4);
    } else if (store == 4) {
      const uint32_t x = sign ? uint32_t(int32_t(v)) : uint32_t(v);
      std::memcpy(p, &x, 4);
    } else if (store == 8 && real) {
      std::memcpy(p, &v, 8);
    } else if (store == 8) {
      const uint64_t x = sign ? uint64_t(int64_t(v)) : uint64_t(v);
      std::memcpy(p, &x, 8);
    } else {
      return false;
    }
  }
  // Fields that take a count get it before the pointer; a 16-bit count travels as int through
  // varargs, so it is capped at 65535.
  if (TIFFFieldPassCount(f)) {
    if (TIFFFieldSetGetCountSize(f) == 2) {
      if (t.count > 65535) return false;
      return TIFFSetField(tif, t.tag, int(t.count), buf.data()) != 0;
    }
    return TIFFSetField(tif, t.tag, t.count, buf.data()) != 0;
  }
  // Fixed-count fields: a count of 1 is passed by value, a larger fixed count must match exactly,
  // and anything else passes the buffer pointer alone.
  const int wanted = TIFFFieldWriteCount(f);
  if (wanted == 1) {
    if (t.count != 1) return false;
    // Scalars travel through varargs: small integers as int, reals as double.
    double d;
    uint64_t u = 0;
    switch (store) {
      // Varargs promotion: 1- and 2-byte integers go as int, a 4-byte real as double.
      case 1: return TIFFSetField(tif, t.tag, int(buf[0])) != 0;
      case 2: {
        uint16_t x;
        std::memcpy(&x, buf.data(), 2);
        return TIFFSetField(tif, t.tag, int(x)) != 0;
      }
      case 4:
        if (real) {
          float x;
          std::memcpy(&x, buf.data(), 4);
          return TIFFSetField(tif, t.tag, double(x)) != 0;
        } else {
          uint32_t x;
          std::memcpy(&x, buf.data(), 4);
          return TIFFSetField(tif, t.tag, x) != 0;
        }
      case 8:
        if (real) {
          std::memcpy(&d, buf.data(), 8);
          return TIFFSetField(tif, t.tag, d) != 0;
        }
        std::memcpy(&u, buf.data(), 8);
        return TIFFSetField(tif, t.tag, u) != 0;
      default:
        return false;
    }
  }
  if (wanted > 1 && uint32_t(wanted) != t.count) return false;
  return TIFFSetField(tif, t.tag, buf.data()) != 0;
}

// A sub-directory, written before the picture's own directory; its offset
// goes into the pointer tag of IFD0.
bool WriteSubDirectory(TIFF* tif, bool gps, const std::vector<TiffTag>& tags, uint64_t& offset) {
  // Both create calls return 0 on success.
  if ((gps ? TIFFCreateGPSDirectory(tif) : TIFFCreateEXIFDirectory(tif)) != 0) return false;
  int set = 0;
  for (const TiffTag& t : tags)
    if (!Managed(t.tag) && SetTag(tif, t)) ++set;
  offset = 0;
  // With no tag accepted nothing is written and the offset stays 0, so EncodeTiff writes no
  // pointer tag for this directory.
  const bool written = set == 0 || TIFFWriteCustomDirectory(tif, &offset);
  // Back to a picture directory; the custom one's values are freed first
  // (TIFFCreateDirectory alone would leak them).
  TIFFFreeDirectory(tif);
  return TIFFCreateDirectory(tif) == 0 && written;
}

// Lets unique_ptr close the writer on every return path of EncodeTiff.
struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

// With big set the first byte is the high one: bytes 01 02 read as 0x0102, otherwise as 0x0201.
uint16_t Get16(const uint8_t* p, bool big) {
  return big ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}
uint32_t Get32(const uint8_t* p, bool big) {
  return big ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
             : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
void Put16(uint8_t* p, uint16_t v, bool big) {
  p[big ? 0 : 1] = uint8_t(v >> 8);
  p[big ? 1 : 0] = uint8_t(v);
}
void Put32(uint8_t* p, uint32_t v, bool big) {
  for (int i = 0; i < 4; ++i) p[big ? 3 - i : i] = uint8_t(v >> (8 * i));
}

// An IFD as its raw 12-byte entries.
struct RawIfd {
  uint64_t offset = 0;
  std::vector<std::array<uint8_t, 12>> entries;
  uint32_t next = 0;
  uint64_t TableSize() const { return 2 + 12 * uint64_t(entries.size()) + 4; }
};

bool ReadRawIfd(const std::vector<uint8_t>& file, uint64_t offset, bool big, RawIfd& ifd) {
  // An offset below 8 would overlap the header; the table's bounds are checked in 64 bits, so a
  // large entry count cannot wrap.
  if (offset < 8 || offset + 2 > file.size()) return false;
  const uint16_t n = Get16(file.data() + offset, big);
  if (offset + 2 + 12 * uint64_t(n) + 4 > file.size()) return false;
  ifd.offset = offset;
  ifd.entries.resize(n);
  for (uint16_t i = 0; i < n; ++i) std::memcpy(ifd.entries[i].data(), file.data() + offset + 2 + 12 * i, 12);
  ifd.next = Get32(file.data() + offset + 2 + 12 * uint64_t(n), big);
  return true;
}

// The byte order and IFD0 of a ready EXIF structure, every value of IFD0
// lying inside it.
bool ReadExifBlock(const std::vector<uint8_t>& block, bool& big, RawIfd& ifd0) {
  if (block.size() < 8) return false;
  // The header must start with the little-endian or big-endian mark and magic; IFD0's offset
  // follows at byte 4.
  if (std::memcmp(block.data(), "II*\0", 4) == 0) big = false;
  else if (std::memcmp(block.data(), "MM\0*", 4) == 0) big = true;
  else return false;
  if (!ReadRawIfd(block, Get32(block.data() + 4, big), big, ifd0)) return false;
  for (const auto& e : ifd0.entries) {
    const int size = TypeSize(Get16(e.data() + 2, big));
    if (size == 0) return false;
    const uint64_t bytes = uint64_t(Get32(e.data() + 4, big)) * uint64_t(size);
    // Values of up to 4 bytes sit inside the entry; larger ones must lie within the structure,
    // because its bytes keep their offsets once copied into the file. One RATIONAL is 8 bytes, so
    // its offset plus 8 must not pass the end.
    if (bytes > 4 && uint64_t(Get32(e.data() + 8, big)) + bytes > block.size()) return false;
  }
  return true;
}

// Joins the EXIF structure's IFD0 entries (its bytes lie at the start of
// `file`, at their own offsets) to the picture's directory that libtiff
// wrote: the picture's own tags stay libtiff's, the rest come from the
// structure. The joined directory goes at the end of the file; both old
// tables are cleared so that no stale directory remains.
bool JoinIfd0(std::vector<uint8_t>& file, bool big, const RawIfd& block) {
  RawIfd picture;
  // libtiff's directory is the one the header points to.
  if (file.size() < 8 || !ReadRawIfd(file, Get32(file.data() + 4, big), big, picture)) return false;
  auto tagOf = [big](const std::array<uint8_t, 12>& e) { return Get16(e.data(), big); };
  // The structure's own sub-directory pointers are the ones that hold.
  auto pictureOwns = [](uint16_t tag) { return Managed(tag) && tag != TIFFTAG_EXIFIFD && tag != TIFFTAG_GPSIFD; };
  std::vector<std::array<uint8_t, 12>> joined;
  for (const auto& e : block.entries)
    if (!pictureOwns(tagOf(e))) joined.push_back(e);
  for (const auto& e : picture.entries) {
    const uint16_t tag = tagOf(e);
    const bool replaced = std::any_of(joined.begin(), joined.end(), [&](const auto& j) { return tagOf(j) == tag; });
    if (!replaced || pictureOwns(tag)) {
      joined.erase(std::remove_if(joined.begin(), joined.end(), [&](const auto& j) { return tagOf(j) == tag; }),
                   joined.end());
      joined.push_back(e);
    }
  }
  // TIFF wants entries in ascending tag order; the sort is stable, so equal tags keep their order.
  std::stable_sort(joined.begin(), joined.end(), [&](const auto& a, const auto& b) { return tagOf(a) < tagOf(b); });
  if (joined.size() > 0xFFFF) return false;
  // Only the old tables are zeroed; the values they point to stay in the file, where the joined
  // entries still reference them.
  for (const RawIfd* old : {static_cast<const RawIfd*>(&picture), &block})
    std::memset(file.data() + old->offset, 0, size_t(old->TableSize()));
  // A directory must start on a word boundary, so an odd-sized file gets one pad byte.
  if (file.size() & 1) file.push_back(0);
  const uint64_t at = file.size();
  // Classic TIFF offsets are 32-bit, so the new table must end below 4 GiB.
  if (at + 2 + 12 * joined.size() + 4 > 0xFFFFFFFFull) return false;
  file.resize(size_t(at + 2 + 12 * joined.size() + 4));
  Put16(file.data() + at, uint16_t(joined.size()), big);
  for (size_t i = 0; i < joined.size(); ++i) std::memcpy(file.data() + at + 2 + 12 * i, joined[i].data(), 12);
  // libtiff's next-directory pointer is kept and the header is pointed at the joined table.
  Put32(file.data() + at + 2 + 12 * joined.size(), picture.next, big);
  Put32(file.data() + 4, uint32_t(at), big);
  return true;
}

}  // namespace

CodecResult EncodeTiff(const TBitmap32& bitmap, const TiffEncodeOptions& options, std::vector<uint8_t>& out) {
  out.clear();
  // An empty bitmap is refused before anything is written.
  if (bitmap.Empty()) return CodecResult::Failure(CodecStatus::InvalidArgument, "no picture to save as TIFF");
  bool big = false;
  RawIfd blockIfd0;
  const bool withBlock = !options.exifBlock.empty();
  // The structure is checked first: its byte order is handed to OpenTiffWriter so libtiff's bytes
  // match the raw entries copied later.
  if (withBlock && !ReadExifBlock(options.exifBlock, big, blockIfd0))
    return CodecResult::Failure(CodecStatus::InvalidArgument, "TIFF: the EXIF structure to write is damaged");
  TiffStream stream;
  stream.out = &out;
  // libtiff writes straight into out through the stream.
  std::unique_ptr<TIFF, TiffCloser> tif(OpenTiffWriter(stream, big));
  if (!tif) return CodecResult::Failure(CodecStatus::WriteError, WithLibraryText("TIFF: the picture could not be encoded", stream.messages.firstError));
  TIFF* t = tif.get();
  if (withBlock) {
    // libtiff has written its header; everything it writes from now on goes
    // at the end of the file, after the structure's bytes.
    if (out.size() != 8) return CodecResult::Failure(CodecStatus::WriteError, "TIFF: unexpected header");
    try {
      out.insert(out.end(), options.exifBlock.begin() + 8, options.exifBlock.end());
    } catch (const std::bad_alloc&) {
      return CodecResult::Failure(CodecStatus::OutOfMemory, "out of memory encoding a TIFF picture");
    }
  }

  uint64_t exifOffset = 0, gpsOffset = 0;
  // Each sub-directory call ends with a fresh picture directory, so the picture's fields are set
  // only after both.
  if (!options.exif.empty() && !WriteSubDirectory(t, false, options.exif, exifOffset))
    return CodecResult::Failure(CodecStatus::WriteError, "TIFF: cannot write the EXIF directory");
  if (!options.gps.empty() && !WriteSubDirectory(t, true, options.gps, gpsOffset))
    return CodecResult::Failure(CodecStatus::WriteError, "TIFF: cannot write the GPS directory");

  // Alpha is stored only when some pixel is not opaque; otherwise three samples per pixel.
  const bool alpha = !IsOpaque(bitmap);
  const int spp = alpha ? 4 : 3;
  const uint32_t w = uint32_t(bitmap.Width()), h = uint32_t(bitmap.Height());
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  if (alpha) {
    // Unassociated alpha matches TBitmap32's straight alpha, so samples are written unchanged.
    const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  switch (options.compression) {
    case TiffCompression::Lzw:
      TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
      // Horizontal differencing before LZW or Deflate.
      TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
      break;
    case TiffCompression::Deflate:
      TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
      TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
      break;
    case TiffCompression::None:
      TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
      break;
  }
  // Strips of about 64 KiB: large enough to compress well, small enough to
  // read a part of the picture cheaply.
  const uint32_t rowBytes = w * uint32_t(spp);
  // With width 1000 in RGB, rows are 3000 bytes and strips hold 65536 / 3000 = 21 rows; a row over
  // 64 KiB gives 1 row, and a short picture caps it at h.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::max<uint32_t>(1, std::min<uint32_t>(h, 65536 / std::max<uint32_t>(rowBytes, 1))));
  TIFFSetField(t, TIFFTAG_XRESOLUTION, 96.0);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, 96.0);
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  // Caller tags come after the fixed ones; Managed tags are skipped and refused tags are ignored.
  for (const TiffTag& tag : options.ifd0)
    if (!Managed(tag.tag)) SetTag(t, tag);
  // A profile over kMaxIccProfileBytes is left out without an error.
  if (!options.iccProfile.empty() && options.iccProfile.size() <= kMaxIccProfileBytes)
    TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(options.iccProfile.size()), options.iccProfile.data());
  // Pointer tags only for sub-directories that were written (nonzero offset).
  if (exifOffset) TIFFSetField(t, TIFFTAG_EXIFIFD, exifOffset);
  if (gpsOffset) TIFFSetField(t, TIFFTAG_GPSIFD, gpsOffset);

  std::vector<uint8_t> row;
  try {
    row.resize(size_t(rowBytes));
  } catch (const std::bad_alloc&) {
    return CodecResult::Failure(CodecStatus::OutOfMemory, "out of memory encoding a TIFF picture");
  }
  // Each row is unpacked from TColor32 into interleaved R, G, B and, with alpha, A.
  for (uint32_t y = 0; y < h; ++y) {
    const TColor32* src = bitmap.ScanLine(int(y));
    uint8_t* d = row.data();
    for (uint32_t x = 0; x < w; ++x, d += spp) {
      d[0] = RedComponent(src[x]);
      d[1] = GreenComponent(src[x]);
      d[2] = BlueComponent(src[x]);
      if (alpha) d[3] = AlphaComponent(src[x]);
    }
    if (TIFFWriteScanline(t, row.data(), y, 0) < 0)
      return CodecResult::Failure(stream.failed ? CodecStatus::OutOfMemory : CodecStatus::WriteError,
                                  WithLibraryText("TIFF: the picture could not be encoded", stream.messages.firstError));
  }
  if (!TIFFWriteDirectory(t) || stream.failed) {
    out.clear();
    return CodecResult::Failure(stream.failed ? CodecStatus::OutOfMemory : CodecStatus::WriteError,
                                WithLibraryText("TIFF: the picture could not be encoded", stream.messages.firstError));
  }
  // Closing the writer finishes its output; errors logged during the close are checked next,
  // before the raw join.
  tif.reset();
  if (stream.failed || stream.messages.errors) {
    out.clear();
    return CodecResult::Failure(CodecStatus::WriteError, WithLibraryText("TIFF: the picture could not be encoded", stream.messages.firstError));
  }
  try {
    // JoinIfd0 grows out and may throw bad_alloc, turned here into OutOfMemory.
    if (withBlock && !JoinIfd0(out, big, blockIfd0)) {
      out.clear();
      return CodecResult::Failure(CodecStatus::WriteError, "TIFF: the EXIF directory could not be joined");
    }
  } catch (const std::bad_alloc&) {
    out.clear();
    return CodecResult::Failure(CodecStatus::OutOfMemory, "out of memory encoding a TIFF picture");
  }
  return {};
}

}  // namespace codecs
