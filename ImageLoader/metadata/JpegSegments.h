#pragma once
// Bounded walk over the marker segments of a JPEG file (SOI, then APPn, COM,
// tables and frame headers up to SOS). Only segment headers are read, never
// the entropy-coded data; every length is checked against the file before a
// segment is accepted, so a damaged or hostile file yields the segments that
// lie wholly inside it and nothing past the damage. Bytes between segments
// that are no marker (junk an editor left behind) are skipped up to the next
// marker, as the JPEG decoder itself does, so the segments after them are
// found as the decoder finds them.
#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QList>

#include <cstdint>
#include <functional>
#include <optional>

inline constexpr std::uint8_t kJpegApp0 = 0xE0;
inline constexpr std::uint8_t kJpegApp1 = 0xE1;
inline constexpr std::uint8_t kJpegCom = 0xFE;
inline constexpr std::uint8_t kJpegSos = 0xDA;
// Largest payload a segment can carry: the 16-bit length counts itself.
inline constexpr int kMaxJpegSegmentPayload = 65533;
// A file with more header segments than this is not a photo we can help.
inline constexpr int kMaxJpegSegments = 65536;

struct TJpegSegment {
  std::uint8_t Marker = 0;  // the byte after 0xFF, e.g. 0xE1 for APP1
  qint64 Offset = 0;        // position of the 2-byte length field
  int Length = 0;           // value of the length field (counts itself, >= 2)

  qint64 MarkerPos() const { return Offset - 2; }
  qint64 PayloadPos() const { return Offset + 2; }
  int PayloadSize() const { return Length - 2; }
  qint64 End() const { return Offset + Length; }
};

struct TJpegLayout {
  bool StartsWithSoi = false;
  QList<TJpegSegment> Segments;  // marker segments with a length, in file order
  qint64 ScanPos = -1;           // position of the SOS marker, -1 when not reached
  bool Intact = false;           // the walk reached SOS or EOI
  qint64 JunkBytes = 0;          // bytes skipped between segments to find the next marker
};

// Walks a random-access device from position 0. The device position is left
// undefined.
TJpegLayout WalkJpegSegments(QIODevice& dev);
TJpegLayout WalkJpegSegments(QByteArrayView jpeg);

// Reads up to maxBytes of a segment's payload (all of it when maxBytes < 0).
bool ReadJpegPayload(QIODevice& dev, const TJpegSegment& seg, QByteArray& out, int maxBytes = -1);

// Whether a segment's payload begins with signature (an empty one matches
// any payload). A payload shorter than the signature never matches.
bool JpegSegmentHasSignature(QIODevice& dev, const TJpegSegment& seg, QByteArrayView signature);

// The first segment with this marker whose payload begins with signature.
std::optional<TJpegSegment> FindJpegSegment(QIODevice& dev, std::uint8_t marker,
                                            QByteArrayView signature);
std::optional<TJpegSegment> FindJpegSegment(const TJpegLayout& layout, QIODevice& dev,
                                            std::uint8_t marker, QByteArrayView signature);
// Classic form: Offset is the position of the length field, Length its value;
// both 0 when nothing is found.
bool FindJpegSegment(QIODevice* dev, std::uint8_t marker, QByteArrayView signature,
                     std::int32_t& offset, std::int32_t& length);

// 0xFF, marker, big-endian length and payload; empty when the payload does
// not fit in one segment.
QByteArray MakeJpegSegment(std::uint8_t marker, QByteArrayView payload);

// Copies src to dst (from its current position), leaving out the segments for
// which drop answers true and writing insert at position insertAt of src
// (a segment boundary, e.g. a segment's End() or 2 for "after SOI"). Answers
// false when src cannot be read or dst does not take every byte.
bool CopyJpegWithEdits(QIODevice& src, QIODevice& dst, const TJpegLayout& layout,
                       const std::function<bool(const TJpegSegment&)>& drop, qint64 insertAt,
                       QByteArrayView insert);
