/*
 * Walks a JPEG's header segments from SOI until SOS or EOI and records each segment that has a
 * length field, keeping one only after checking that it lies wholly inside the device.
 * WalkJpegSegments builds the TJpegLayout that FindJpegSegment and CopyJpegWithEdits consume, and
 * every function here seeks freely, so a device's position afterwards is wherever the last read
 * left it. The byte-view overload wraps the data in a read-only QBuffer over the same memory.
 */
#include "ImageLoader/metadata/JpegSegments.h"

#include <QBuffer>

#include <algorithm>

namespace {

bool ReadByte(QIODevice& dev, std::uint8_t& b) {
  char c;
  if (!dev.getChar(&c)) return false;
  b = std::uint8_t(c);
  return true;
}

}  // namespace

TJpegLayout WalkJpegSegments(QIODevice& dev) {
  TJpegLayout layout;
  // Sequential devices are refused because the walk seeks past each payload instead of reading it.
  if (!dev.isOpen() || !dev.isReadable() || dev.isSequential() || !dev.seek(0)) return layout;
  const qint64 size = dev.size();
  std::uint8_t b0, b1;
  if (!ReadByte(dev, b0) || !ReadByte(dev, b1) || b0 != 0xFF || b1 != 0xD8) return layout;
  layout.StartsWithSoi = true;
  for (;;) {
    std::uint8_t b;
    if (!ReadByte(dev, b)) return layout;
    // Anything but a marker is skipped up to the next one, as the decoder
    // skips it ("extraneous bytes before marker").
    while (b != 0xFF) {
      ++layout.JunkBytes;
      if (!ReadByte(dev, b)) return layout;
    }
    std::uint8_t marker;
    // Any run of 0xFF fill bytes is consumed here, and the first other byte is the marker code.
    do {
      if (!ReadByte(dev, marker)) return layout;
    } while (marker == 0xFF);
    if (marker == 0x00) {  // a stuffed zero: data, not a marker
      layout.JunkBytes += 2;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length follows
    if (marker == kJpegSos) {
      // The position is just past the marker's two bytes: an SOS whose 0xFF sits at 1000 leaves
      // pos at 1002, giving ScanPos 1000.
      layout.ScanPos = dev.pos() - 2;
      layout.Intact = true;
      return layout;
    }
    if (marker == 0xD9) {  // EOI before any scan
      layout.Intact = true;
      return layout;
    }
    if (marker == 0xD8) return layout;  // a second SOI: not a picture's header
    TJpegSegment seg;
    seg.Marker = marker;
    // Offset points at the length field: an APP1 whose 0xFF sits at 2 has Offset 4, and a length
    // of 16 gives End 20, where the next read resumes.
    seg.Offset = dev.pos();
    std::uint8_t hi, lo;
    if (!ReadByte(dev, hi) || !ReadByte(dev, lo)) return layout;
    seg.Length = (int(hi) << 8) | lo;
    // A length under 2 cannot count its own field, and a segment running past the end stops the
    // walk with Intact still false.
    if (seg.Length < 2 || seg.End() > size) return layout;
    if (layout.Segments.size() >= kMaxJpegSegments) return layout;
    layout.Segments.append(seg);
    if (!dev.seek(seg.End())) return layout;
  }
}

TJpegLayout WalkJpegSegments(QByteArrayView jpeg) {
  QByteArray raw = QByteArray::fromRawData(jpeg.data(), jpeg.size());
  QBuffer buf(&raw);
  buf.open(QIODevice::ReadOnly);
  return WalkJpegSegments(buf);
}

bool ReadJpegPayload(QIODevice& dev, const TJpegSegment& seg, QByteArray& out, int maxBytes) {
  // A negative maxBytes takes the whole payload; a segment of Length 2 has want 0 and succeeds
  // with out empty.
  const int want = maxBytes < 0 ? seg.PayloadSize() : std::min(maxBytes, seg.PayloadSize());
  out.clear();
  if (want <= 0) return want == 0;
  if (!dev.seek(seg.PayloadPos())) return false;
  out = dev.read(want);
  return out.size() == want;
}

bool JpegSegmentHasSignature(QIODevice& dev, const TJpegSegment& seg, QByteArrayView signature) {
  if (signature.isEmpty()) return true;
  if (seg.PayloadSize() < signature.size()) return false;
  QByteArray head;
  return ReadJpegPayload(dev, seg, head, int(signature.size())) && QByteArrayView(head) == signature;
}

std::optional<TJpegSegment> FindJpegSegment(const TJpegLayout& layout, QIODevice& dev,
                                            std::uint8_t marker, QByteArrayView signature) {
  for (const TJpegSegment& seg : layout.Segments)
    if (seg.Marker == marker && JpegSegmentHasSignature(dev, seg, signature)) return seg;
  return std::nullopt;
}

std::optional<TJpegSegment> FindJpegSegment(QIODevice& dev, std::uint8_t marker,
                                            QByteArrayView signature) {
  return FindJpegSegment(WalkJpegSegments(dev), dev, marker, signature);
}

bool FindJpegSegment(QIODevice* dev, std::uint8_t marker, QByteArrayView signature,
                     std::int32_t& offset, std::int32_t& length) {
  offset = 0;
  length = 0;
  if (!dev) return false;
  const auto seg = FindJpegSegment(*dev, marker, signature);
  // An offset beyond the 32-bit range is reported as not found rather than truncated.
  if (!seg || seg->Offset > INT32_MAX) return false;
  offset = std::int32_t(seg->Offset);
  length = seg->Length;
  return true;
}

QByteArray MakeJpegSegment(std::uint8_t marker, QByteArrayView payload) {
  // 65533 payload bytes plus the 2-byte length reach 65535, the most the 16-bit field holds.
  if (payload.size() > kMaxJpegSegmentPayload) return {};
  const int length = int(payload.size()) + 2;
  QByteArray seg;
  seg.reserve(length + 2);
  seg += char(0xFF);
  seg += char(marker);
  seg += char(length >> 8);
  seg += char(length & 0xFF);
  seg += payload;
  return seg;
}

namespace {

bool CopyRange(QIODevice& src, QIODevice& dst, qint64 from, qint64 to) {
  if (to <= from) return true;
  if (!src.seek(from)) return false;
  constexpr qint64 kChunk = 1 << 20;
  QByteArray buf;
  for (qint64 left = to - from; left > 0;) {
    buf = src.read(std::min(left, kChunk));
    // An empty read means the device ended or failed before the range did.
    if (buf.isEmpty()) return false;
    if (dst.write(buf) != buf.size()) return false;
    left -= buf.size();
  }
  return true;
}

}  // namespace

bool CopyJpegWithEdits(QIODevice& src, QIODevice& dst, const TJpegLayout& layout,
                       const std::function<bool(const TJpegSegment&)>& drop, qint64 insertAt,
                       QByteArrayView insert) {
  const qint64 size = src.size();
  insertAt = std::clamp<qint64>(insertAt, 0, size);
  qint64 pos = 0;
  bool inserted = insert.isEmpty();
  // When insertAt lies before bytes already passed over (inside a dropped segment), insert goes at
  // pos instead.
  auto emitInsert = [&]() {
    const qint64 at = std::max(pos, insertAt);
    if (!CopyRange(src, dst, pos, at)) return false;
    pos = at;
    inserted = true;
    return dst.write(insert.data(), insert.size()) == insert.size();
  };
  for (const TJpegSegment& seg : layout.Segments) {
    if (!drop || !drop(seg)) continue;
    // Insert goes before the first dropped segment that starts at or after insertAt; pos only
    // moves forward, so layout's segments must be in file order.
    if (!inserted && insertAt <= seg.MarkerPos() && !emitInsert()) return false;
    if (!CopyRange(src, dst, pos, seg.MarkerPos())) return false;
    pos = seg.End();
  }
  // With no such dropped segment, src is copied up to insertAt and insert written there.
  if (!inserted && !emitInsert()) return false;
  return CopyRange(src, dst, pos, size);
}
