/*
 * Builds byte-exact test images in memory. Numbers, Floats, Doubles, Entry and Ascii turn values
 * into RawEntry records in either byte order. Tiff then lays those records out as IFD0, Exif, GPS,
 * Interop and IFD1 directories with computed offsets, and EntryAt and RetypePointer patch a
 * finished TIFF in place. Png and PngChunk assemble PNG files with correct CRCs and
 * zlib-compressed pixel rows. Jpeg and the payload helpers assemble JPEG segments by hand.
 * EncodeJpeg and DecodeJpeg go through libjpeg for real compression and for reading saved APP
 * markers back.
 */
#include "tests/ImageLoader/metadata/TestImages.h"

#include <QtEndian>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

namespace test {

namespace {

// Writes exactly sizeof(T) bytes; quint16 0x1234 becomes 34 12 when little and 12 34 otherwise.
template <typename T>
void Put(QByteArray& out, bool little, T v) {
  char b[sizeof(T)];
  if (little)
    qToLittleEndian(v, b);
  else
    qToBigEndian(v, b);
  out.append(b, sizeof(T));
}

// Copies v's bytes in the machine's own order, with no byte-order choice.
template <typename T>
void PutHost(QByteArray& out, T v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof(T));
}

// Narrows v to the TIFF type's field width: one byte for byte, ASCII and undefined types, two for
// shorts and four for everything else. Higher bits are dropped, so 300 stored as a byte becomes
// 44. When host is true, little is ignored.
void PutNumber(QByteArray& out, bool little, std::uint16_t type, long long v, bool host) {
  switch (type) {
    case ttByte: case ttSByte: case ttUndefined: case ttAscii: out.append(char(v)); break;
    case ttShort: case ttSShort:
      host ? PutHost(out, quint16(v)) : Put(out, little, quint16(v));
      break;
    default:  // LONG, SLONG and each half of a rational
      host ? PutHost(out, quint32(v)) : Put(out, little, quint32(v));
      break;
  }
}

}  // namespace

// Plain concatenation with no count or padding; for rationals the caller passes numerator and
// denominator as consecutive values.
QByteArray Numbers(bool little, std::uint16_t type, std::initializer_list<long long> values) {
  QByteArray out;
  for (long long v : values) PutNumber(out, little, type, v, false);
  return out;
}

// Same layout as Numbers, but in host byte order.
QByteArray HostNumbers(std::uint16_t type, std::initializer_list<long long> values) {
  QByteArray out;
  for (long long v : values) PutNumber(out, true, type, v, true);
  return out;
}

// memcpy takes the IEEE bit pattern without violating aliasing rules, and that pattern is then
// byte-ordered like any integer.
QByteArray Floats(bool little, std::initializer_list<float> values) {
  QByteArray out;
  for (float f : values) {
    quint32 bits;
    std::memcpy(&bits, &f, 4);
    Put(out, little, bits);
  }
  return out;
}

QByteArray Doubles(bool little, std::initializer_list<double> values) {
  QByteArray out;
  for (double d : values) {
    quint64 bits;
    std::memcpy(&bits, &d, 8);
    Put(out, little, bits);
  }
  return out;
}

// For rational types two values make one element: {1, 2, 3, 4} with ttRational gives count 2 and
// 16 data bytes. An odd value count rounds down.
RawEntry Entry(bool little, std::uint16_t tag, std::uint16_t type, std::initializer_list<long long> values) {
  const bool rational = type == ttRational || type == ttSRational;
  return {tag, type, std::uint32_t(values.size() / (rational ? 2 : 1)), Numbers(little, type, values)};
}

// The count is the full byte length, so any terminating NUL must already be inside textWithZero.
RawEntry Ascii(std::uint16_t tag, const QByteArray& textWithZero) {
  return {tag, ttAscii, std::uint32_t(textWithZero.size()), textWithZero};
}

// Layout order is header, IFD0 at offset 8, then the Exif, GPS, Interop and IFD1 directories back
// to back, each followed by its out-of-line values. Only IFD0's next-directory link is set, and
// only when IFD1 exists; every other link is 0.
QByteArray Tiff(bool little, const QList<RawEntry>& ifd0In, const QList<RawEntry>& exifIn,
                const QList<RawEntry>& gps, const QList<RawEntry>& ifd1, const QList<RawEntry>& interop) {
  QList<RawEntry> ifd0 = ifd0In;
  QList<RawEntry> exif = exifIn;
  int interopPtr = -1;
  // The Interop pointer goes into the Exif list before the copies are taken. A non-empty interop
  // list therefore creates an Exif directory even when exifIn is empty.
  if (!interop.isEmpty()) {
    interopPtr = int(exif.size());
    exif.append({kTagInteropIfdPointer, ttLong, 1, Numbers(little, ttLong, {0})});
  }
  QList<RawEntry> exifCopy = exif, gpsCopy = gps, ifd1Copy = ifd1, interopCopy = interop;
  // Pointer entries get their values once the offsets are known.
  int exifPtr = -1, gpsPtr = -1;
  // The pointers are appended before any size is computed. Their 4-byte placeholder values stay
  // inline, so patching them later shifts no offsets.
  if (!exif.isEmpty()) {
    exifPtr = int(ifd0.size());
    ifd0.append({kTagExifIfdPointer, ttLong, 1, Numbers(little, ttLong, {0})});
  }
  if (!gps.isEmpty()) {
    gpsPtr = int(ifd0.size());
    ifd0.append({kTagGpsIfdPointer, ttLong, 1, Numbers(little, ttLong, {0})});
  }
  // A directory takes a 2-byte count, 12 bytes per entry and a 4-byte link, plus each value longer
  // than 4 bytes padded to even length. For example, one 5-byte and one 2-byte value give 2 + 24 +
  // 4 + 6 = 36.
  auto ifdSize = [](const QList<RawEntry>& e) {
    qint64 n = 2 + 12 * e.size() + 4;
    for (const RawEntry& r : e)
      if (r.value.size() > 4) n += r.value.size() + (r.value.size() & 1);
    return n;
  };
  // An absent directory takes no space, so it shares its position with the next one.
  const qint64 ifd0Pos = 8;
  const qint64 exifPos = ifd0Pos + ifdSize(ifd0);
  const qint64 gpsPos = exifPos + (exif.isEmpty() ? 0 : ifdSize(exifCopy));
  const qint64 interopPos = gpsPos + (gps.isEmpty() ? 0 : ifdSize(gpsCopy));
  const qint64 ifd1Pos = interopPos + (interop.isEmpty() ? 0 : ifdSize(interopCopy));
  if (exifPtr >= 0) ifd0[exifPtr].value = Numbers(little, ttLong, {exifPos});
  if (gpsPtr >= 0) ifd0[gpsPtr].value = Numbers(little, ttLong, {gpsPos});
  if (interopPtr >= 0) exifCopy[interopPtr].value = Numbers(little, ttLong, {interopPos});

  QByteArray out = little ? QByteArray("II*\0", 4) : QByteArray("MM\0*", 4);
  Put(out, little, quint32(ifd0Pos));
  // The Q_ASSERT catches any disagreement with ifdSize. Values of up to 4 bytes sit left-aligned
  // and zero-filled inside the entry. Longer values go to the area after the link; the entry holds
  // their absolute offset, which then advances by the padded length.
  auto writeIfd = [&](const QList<RawEntry>& entries, qint64 pos, qint64 nextIfd) {
    Q_ASSERT(out.size() == pos);
    Put(out, little, quint16(entries.size()));
    qint64 data = pos + 2 + 12 * entries.size() + 4;
    QByteArray area;
    for (const RawEntry& e : entries) {
      Put(out, little, e.tag);
      Put(out, little, e.type);
      Put(out, little, e.count);
      if (e.value.size() <= 4) {
        out.append(e.value);
        out.append(QByteArray(4 - e.value.size(), '\0'));
      } else {
        Put(out, little, quint32(data));
        area.append(e.value);
        if (e.value.size() & 1) area.append('\0');
        data += e.value.size() + (e.value.size() & 1);
      }
    }
    Put(out, little, quint32(nextIfd));
    out.append(area);
  };
  // The write order must match the position sums above, or writeIfd's assertion fails.
  writeIfd(ifd0, ifd0Pos, ifd1.isEmpty() ? 0 : ifd1Pos);
  if (!exif.isEmpty()) writeIfd(exifCopy, exifPos, 0);
  if (!gps.isEmpty()) writeIfd(gpsCopy, gpsPos, 0);
  if (!interop.isEmpty()) writeIfd(interopCopy, interopPos, 0);
  if (!ifd1.isEmpty()) writeIfd(ifd1Copy, ifd1Pos, 0);
  return out;
}

// Scans the count-prefixed directory at ifdOffset and returns the absolute offset of the first
// 12-byte entry with that tag, or -1.
qsizetype EntryAt(const QByteArray& tiff, bool little, qint64 ifdOffset, std::uint16_t tag) {
  auto u16 = [&](qint64 at) {
    return little ? qFromLittleEndian<quint16>(tiff.constData() + at) : qFromBigEndian<quint16>(tiff.constData() + at);
  };
  const int n = u16(ifdOffset);
  for (int i = 0; i < n; ++i)
    if (u16(ifdOffset + 2 + 12 * i) == tag) return ifdOffset + 2 + 12 * i;
  return -1;
}

// Keeps the pointer's target offset but re-encodes it at the new type's width, with count 1,
// left-aligned and zero-padded in the value field. A 1-byte type keeps only the low byte. The
// entry must exist in IFD0.
void RetypePointer(QByteArray& tiff, bool little, std::uint16_t tag, std::uint16_t type) {
  const quint32 ifd0 = little ? qFromLittleEndian<quint32>(tiff.constData() + 4) : qFromBigEndian<quint32>(tiff.constData() + 4);
  const qsizetype at = EntryAt(tiff, little, ifd0, tag);
  Q_ASSERT(at > 0);
  const quint32 target = little ? qFromLittleEndian<quint32>(tiff.constData() + at + 8)
                                : qFromBigEndian<quint32>(tiff.constData() + at + 8);
  QByteArray entry;
  Put(entry, little, tag);
  Put(entry, little, type);
  Put(entry, little, quint32(1));
  const int size = type == ttShort || type == ttSShort ? 2 : type == ttByte || type == ttSByte ? 1 : 4;
  QByteArray value;
  PutNumber(value, little, size == 2 ? ttShort : size == 1 ? ttByte : ttLong, target, false);
  value.append(QByteArray(4 - value.size(), '\0'));
  tiff.replace(at, 12, entry + value);
}

namespace {

// Bitwise reflected CRC-32 with an all-ones start and a final inversion. The expression 0u - (crc
// & 1u) is all ones exactly when the low bit is set, so the polynomial is XORed in without a
// branch.
quint32 Crc32(const QByteArray& bytes) {
  quint32 crc = 0xFFFFFFFFu;
  for (char c : bytes) {
    crc ^= quint8(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

}  // namespace

// Big-endian data length, then type and data, then a CRC covering type plus data but not the
// length.
QByteArray PngChunk(const char* type, const QByteArray& data) {
  QByteArray out;
  Put(out, false, quint32(data.size()));
  const QByteArray body = QByteArray(type, 4) + data;
  out += body;
  Put(out, false, Crc32(body));
  return out;
}

// compressBound sizes the worst case; compress rewrites size to the bytes produced, and the buffer
// is trimmed to that.
QByteArray ZlibCompress(const QByteArray& data) {
  uLongf size = compressBound(uLong(data.size()));
  QByteArray out(qsizetype(size), '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
           uLong(data.size()));
  out.resize(qsizetype(size));
  return out;
}

// chunks go between IHDR and IDAT, and afterIdat goes between IDAT and IEND. Each pixel row is a
// zero filter byte plus 3 bytes per pixel, with the left half one colour and the right half
// another. Width 4 and height 2 give 2 × (1 + 12) = 26 raw bytes.
QByteArray Png(int width, int height, const QList<QByteArray>& chunks, const QList<QByteArray>& afterIdat) {
  QByteArray png("\x89PNG\r\n\x1A\n", 8);
  QByteArray ihdr;
  Put(ihdr, false, quint32(width));
  Put(ihdr, false, quint32(height));
  ihdr.append("\x08\x02\x00\x00\x00", 5);
  png += PngChunk("IHDR", ihdr);
  for (const QByteArray& c : chunks) png += c;
  QByteArray raw;
  for (int y = 0; y < height; ++y) {
    raw.append('\0');
    for (int x = 0; x < width; ++x) raw.append(x < width / 2 ? "\xE0\x10\x10" : "\x10\x10\xE0", 3);
  }
  png += PngChunk("IDAT", ZlibCompress(raw));
  for (const QByteArray& c : afterIdat) png += c;
  png += PngChunk("IEND", {});
  return png;
}

// The text is newline, name, newline, the byte count right-justified in 8 columns, newline, then
// hex at 72 digits per line. For example, 40 bytes give lines of 72 and 8 digits.
QByteArray RawProfileText(const char* name, const QByteArray& bytes) {
  QByteArray text = "\n" + QByteArray(name) + "\n" + QByteArray::number(bytes.size()).rightJustified(8, ' ') + "\n";
  const QByteArray hex = bytes.toHex();
  for (qsizetype i = 0; i < hex.size(); i += 72) text += hex.mid(i, 72) + "\n";
  return text;
}

// Each length field counts its own two bytes plus the payload, so a 14-byte payload is written as
// 00 10. afterSos lands between the fixed scan header and the end marker.
QByteArray Jpeg(const QList<Segment>& segments, const QByteArray& afterSos) {
  QByteArray out("\xFF\xD8", 2);
  for (const Segment& s : segments) {
    out.append(char(0xFF));
    out.append(char(s.marker));
    const int len = int(s.payload.size()) + 2;
    out.append(char(len >> 8));
    out.append(char(len & 0xFF));
    out.append(s.payload);
  }
  out.append(QByteArray("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10));
  out.append(afterSos);
  out.append(QByteArray("\xFF\xD9", 2));
  return out;
}

QByteArray JfifPayload() { return QByteArray("JFIF\0\x01\x01\x00\x00\x01\x00\x01\x00\x00", 14); }
// Six-byte prefix: the four letters and two NULs, then the TIFF.
QByteArray ExifPayload(const QByteArray& tiff) { return QByteArray("Exif\0\0", 6) + tiff; }
QByteArray XmpPayload(const QByteArray& packet) {
  // The namespace text plus one NUL makes 29 bytes.
  return QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + packet;
}

namespace {

// pub must be the first member, so that the error-manager pointer libjpeg holds can be cast back
// to ErrorMgr.
struct ErrorMgr {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// Jumps back to the caller's setjmp instead of letting libjpeg's default exit end the process.
void OnError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorMgr*>(cinfo->err)->jump, 1);
}
void Silent(j_common_ptr, int) {}

}  // namespace

// Any libjpeg error returns an empty array. The markers are written after jpeg_start_compress and
// before the first scanline, the window where libjpeg accepts them.
QByteArray EncodeJpeg(int width, int height, const QList<Segment>& markers) {
  jpeg_compress_struct cinfo;
  ErrorMgr err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  std::vector<unsigned char> row(std::size_t(width) * 3);
  // A nonzero return means OnError jumped back. buffer may already hold memory from jpeg_mem_dest,
  // so it is freed here.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return {};
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  for (const Segment& m : markers)
    jpeg_write_marker(&cinfo, m.marker, reinterpret_cast<const JOCTET*>(m.payload.constData()),
                      unsigned(m.payload.size()));
  while (cinfo.next_scanline < cinfo.image_height) {
    for (int x = 0; x < width; ++x) {
      // The cast wraps modulo 256, so x = 40 gives 320 − 256 = 64.
      row[std::size_t(x) * 3] = static_cast<unsigned char>(x * 8);
      row[std::size_t(x) * 3 + 1] = static_cast<unsigned char>(cinfo.next_scanline * 8);
      row[std::size_t(x) * 3 + 2] = 128;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(size));
  std::free(buffer);
  return out;
}

// Decodes every scanline, so success means the whole stream decodes; pixels are discarded. The
// width, height and marker outputs are each optional and skipped when null.
bool DecodeJpeg(const QByteArray& jpeg, int* width, int* height, QList<Segment>* markers) {
  jpeg_decompress_struct cinfo;
  ErrorMgr err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = Silent;
  std::vector<unsigned char> row;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.constData()), jpeg.size());
  // This must run before jpeg_read_header. It keeps APP0 to APP15 at up to 0xFFFF bytes each, in
  // file order in marker_list.
  for (int m = 0; m < 16; ++m) jpeg_save_markers(&cinfo, JPEG_APP0 + m, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  if (markers) {
    markers->clear();
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
      markers->append({std::uint8_t(m->marker),
                       QByteArray(reinterpret_cast<const char*>(m->data), qsizetype(m->data_length))});
  }
  jpeg_start_decompress(&cinfo);
  row.resize(std::size_t(cinfo.output_width) * cinfo.output_components);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&cinfo, &r, 1);
  }
  if (width) *width = int(cinfo.output_width);
  if (height) *height = int(cinfo.output_height);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace test
