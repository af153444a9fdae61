#pragma once
// Builders for the metadata tests: TIFF IFD structures in either byte order,
// JPEG files made of chosen segments, and real JPEG files from libjpeg.
#include "ImageLoader/metadata/ExifItem.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <initializer_list>

namespace test {

struct RawEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  QByteArray value;  // already in the file's byte order
};

// Numbers in the file's byte order, one per value (rationals: two per value).
QByteArray Numbers(bool little, std::uint16_t type, std::initializer_list<long long> values);
QByteArray Floats(bool little, std::initializer_list<float> values);
QByteArray Doubles(bool little, std::initializer_list<double> values);
// The same numbers in host order, as the reader answers them.
QByteArray HostNumbers(std::uint16_t type, std::initializer_list<long long> values);

RawEntry Entry(bool little, std::uint16_t tag, std::uint16_t type, std::initializer_list<long long> values);
RawEntry Ascii(std::uint16_t tag, const QByteArray& textWithZero);
// A literal's bytes without the compiler's terminator: Ascii(1, "N\0") holds "N" and one zero.
template <std::size_t N>
RawEntry Ascii(std::uint16_t tag, const char (&text)[N]) {
  return Ascii(tag, QByteArray(text, qsizetype(N - 1)));
}

// A TIFF structure: header, IFD0 (with pointers to the Exif and GPS IFDs when
// they have entries), then those IFDs; values over 4 bytes after each IFD.
// ifd1 entries, when given, form IFD1 linked from IFD0; interop entries the
// interoperability IFD, its pointer in the Exif IFD.
QByteArray Tiff(bool little, const QList<RawEntry>& ifd0, const QList<RawEntry>& exif = {},
                const QList<RawEntry>& gps = {}, const QList<RawEntry>& ifd1 = {},
                const QList<RawEntry>& interop = {});

// The entry of `tag` in the IFD at ifdOffset of a TIFF structure: its
// position (of its 12 bytes), or -1.
qsizetype EntryAt(const QByteArray& tiff, bool little, qint64 ifdOffset, std::uint16_t tag);
// Rewrites a pointer entry of IFD0 (34665, 34853) to another integer type,
// keeping its target: e.g. an SLONG or a SHORT pointer as some writers store.
void RetypePointer(QByteArray& tiff, bool little, std::uint16_t tag, std::uint16_t type);

// PNG chunks: length, type, data and a true CRC.
QByteArray PngChunk(const char* type, const QByteArray& data);
// A PNG signature and IHDR of a width x height RGB picture, the given chunks,
// its pixels (one colour) in IDAT and IEND; extra chunks go before IDAT, or
// after it with afterIdat.
QByteArray Png(int width, int height, const QList<QByteArray>& chunks, const QList<QByteArray>& afterIdat = {});
// The text ImageMagick stores for a raw profile: "\n<name>\n<length>\n" and
// the bytes in hexadecimal, 72 digits a line.
QByteArray RawProfileText(const char* name, const QByteArray& bytes);
QByteArray ZlibCompress(const QByteArray& data);

// SOI, the given segments (each 0xFF, marker, length, payload), SOS with a
// minimal header, a few entropy bytes, EOI.
struct Segment {
  std::uint8_t marker;
  QByteArray payload;
};
QByteArray Jpeg(const QList<Segment>& segments, const QByteArray& afterSos = "\x12\x34\x56");
QByteArray JfifPayload();
QByteArray ExifPayload(const QByteArray& tiff);
QByteArray XmpPayload(const QByteArray& packet);

// A real width x height JPEG (libjpeg, JFIF), with extra APPn segments
// written after the JFIF header.
QByteArray EncodeJpeg(int width, int height, const QList<Segment>& markers = {});
// Decodes with libjpeg; answers false on any error. Saves the APPn segments
// it meets (marker and payload) into *markers when given.
bool DecodeJpeg(const QByteArray& jpeg, int* width, int* height, QList<Segment>* markers = nullptr);

}  // namespace test
