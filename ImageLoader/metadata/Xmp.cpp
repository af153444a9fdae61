#include "ImageLoader/metadata/Xmp.h"

#include "ImageLoader/metadata/PictureFile.h"

#include <QBuffer>
#include <QFile>

#include <pugixml.hpp>

#include <vector>

namespace {

const QByteArrayView kSignature(kXmpSignature, kXmpSignatureSize);
const QByteArrayView kExtensionSignature(kXmpExtensionSignature, kXmpExtensionSignatureSize);

bool NameIs(const char* name, const char* wanted) { return qstricmp(name, wanted) == 0; }

bool IsTextOnly(const pugi::xml_node& node) {
  for (const pugi::xml_node& child : node.children())
    if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata) return false;
  return true;
}

void SetText(pugi::xml_node node, const QByteArray& text) {
  while (node.first_child()) node.remove_child(node.first_child());
  node.append_child(pugi::node_pcdata).set_value(text.constData());
}

// Walks the element tree without recursion: a hostile packet may nest deeply.
void UpdateXmpNode(pugi::xml_node root, const TQELMetaData& meta) {
  std::vector<pugi::xml_node> pending{root};
  while (!pending.empty()) {
    pugi::xml_node node = pending.back();
    pending.pop_back();
    if (node.type() != pugi::node_element) continue;
    const char* name = node.name();
    if (NameIs(name, "tiff:Orientation")) {
      if (meta.Exif.Orientation >= 1 && meta.Exif.Orientation <= 8)
        SetText(node, QByteArray::number(meta.Exif.Orientation));
    } else if (NameIs(name, "exif:PixelXDimension")) {
      if (meta.Width > 0) SetText(node, QByteArray::number(meta.Width));
    } else if (NameIs(name, "exif:PixelYDimension")) {
      if (meta.Height > 0) SetText(node, QByteArray::number(meta.Height));
    }
    if (IsTextOnly(node)) continue;
    for (pugi::xml_node child = node.last_child(); child; child = child.previous_sibling())
      if (child.type() == pugi::node_element) pending.push_back(child);
  }
}

class TByteArrayWriter final : public pugi::xml_writer {
 public:
  void write(const void* data, size_t size) override {
    out.append(static_cast<const char*>(data), qsizetype(size));
  }
  QByteArray out;
};

enum class TInsert { Inserted, Refused, Failed };

TInsert Insert(QIODevice* src, QIODevice* dst, QByteArrayView packet) {
  if (!src || !dst || packet.isEmpty() || packet.size() > kMaxXmpPacket) return TInsert::Refused;
  const TJpegLayout layout = WalkJpegSegments(*src);
  if (!layout.StartsWithSoi) return TInsert::Refused;
  const QByteArray exifSignature("Exif", 4);
  qint64 insertAt = -1;
  QList<qint64> xmpSegments;
  for (const TJpegSegment& seg : layout.Segments) {
    if (seg.Marker != kJpegApp1) continue;
    if (insertAt < 0 && JpegSegmentHasSignature(*src, seg, exifSignature)) insertAt = seg.End();
    if (JpegSegmentHasSignature(*src, seg, kSignature) ||
        JpegSegmentHasSignature(*src, seg, kExtensionSignature))
      xmpSegments.append(seg.Offset);
  }
  if (insertAt < 0) {
    insertAt = 2;  // after SOI, and after the JFIF APP0 segments that must lead
    for (const TJpegSegment& seg : layout.Segments) {
      if (seg.Marker != kJpegApp0) break;
      insertAt = seg.End();
    }
  }
  QByteArray payload;
  payload.reserve(kXmpSignatureSize + packet.size());
  payload.append(kSignature);
  payload.append(packet);
  const QByteArray segment = MakeJpegSegment(kJpegApp1, payload);
  const bool ok = CopyJpegWithEdits(
      *src, *dst, layout, [&](const TJpegSegment& s) { return xmpSegments.contains(s.Offset); },
      insertAt, segment);
  return ok ? TInsert::Inserted : TInsert::Failed;
}

bool CopyAll(QIODevice& src, QIODevice& dst) {
  if (!src.seek(0)) return false;
  while (!src.atEnd()) {
    const QByteArray chunk = src.read(1 << 20);
    if (chunk.isEmpty() || dst.write(chunk) != chunk.size()) return false;
  }
  return true;
}

}  // namespace

QByteArray ReadXmpPacket(QIODevice* stream, bool* failed) {
  if (failed) *failed = false;
  if (!stream) return {};
  if (!stream->isOpen() || !stream->isReadable() || stream->isSequential()) {
    if (failed) *failed = true;
    return {};
  }
  const TJpegLayout layout = WalkJpegSegments(*stream);
  const auto seg = FindJpegSegment(layout, *stream, kJpegApp1, kSignature);
  QByteArray payload;
  if (!seg) {
    if (failed) *failed = layout.StartsWithSoi && !layout.Intact;
    return {};
  }
  if (!ReadJpegPayload(*stream, *seg, payload)) {
    if (failed) *failed = true;
    return {};
  }
  // The signature check guarantees the payload holds the whole identifier.
  return payload.sliced(kXmpSignatureSize);
}

bool ReadXmpFromStream(QIODevice* stream, TQELMetaData* meta, bool* failed) {
  if (failed) *failed = false;
  if (!stream || !meta) return false;
  const QByteArray packet = ReadXmpPacket(stream, failed);
  meta->Xmp.Present = !packet.isEmpty();
  if (meta->Xmp.Present) meta->Xmp.Packet = packet;
  return meta->Xmp.Present;
}

bool ReadXmp(const QString& fileName, TQELMetaData* meta, bool* failed) {
  if (failed) *failed = false;
  if (!meta) return false;
  QFile file;
  if (!OpenPictureFile(fileName, file)) {
    if (failed) *failed = true;
    return false;
  }
  return ReadXmpFromStream(&file, meta, failed);
}

bool UpdateXmpPacket(TQELMetaData* meta) {
  if (!meta || !meta->Xmp.Present) return false;
  pugi::xml_document doc;
  // Everything the packet holds is kept as it was written: processing
  // instructions (the xpacket wrapper), comments, whitespace, line ends.
  constexpr unsigned kParse = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_pi |
                              pugi::parse_comments | pugi::parse_declaration |
                              pugi::parse_doctype | pugi::parse_ws_pcdata;
  const QByteArray& packet = meta->Xmp.Packet;
  if (!doc.load_buffer(packet.constData(), size_t(packet.size()), kParse, pugi::encoding_utf8))
    return false;
  const pugi::xml_node root = doc.document_element();
  if (!root) return false;
  UpdateXmpNode(root, *meta);
  TByteArrayWriter writer;
  doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  meta->Xmp.Packet = PadXmpPacket(writer.out);
  return true;
}

QByteArray PadXmpPacket(QByteArrayView packet) {
  qsizetype begin = 0, end = packet.size();
  while (begin < end && quint8(packet[begin]) <= 0x20) ++begin;
  while (end > begin && quint8(packet[end - 1]) <= 0x20) --end;
  QByteArray result = packet.sliced(begin, end - begin).toByteArray();
  qint64 n = qint64(kMaxXmpPacket) - packet.size();
  if (n <= 0) return result;
  n = std::min<qint64>(n, kMaxXmpPadding);
  const QByteArray line = QByteArray(100, ' ') + '\n';
  result.reserve(result.size() + n);
  for (qint64 i = 0; i < n / 101; ++i) result += line;
  result += QByteArray(n % 101, ' ');
  return result;
}

bool InsertXmpSegment(QIODevice* src, QIODevice* dst, QByteArrayView packet) {
  return Insert(src, dst, packet) == TInsert::Inserted;
}

bool WriteJpegWithXmp(QIODevice* src, QIODevice* dst, TQELMetaData* meta) {
  if (!src || !dst) return false;
  if (meta && meta->Xmp.Present && UpdateXmpPacket(meta)) {
    const qint64 start = dst->pos();
    switch (Insert(src, dst, meta->Xmp.Packet)) {
      case TInsert::Inserted: return true;
      case TInsert::Failed: return false;
      case TInsert::Refused:
        if (dst->pos() != start) return false;
        break;
    }
  }
  return CopyAll(*src, *dst);
}

bool WriteJpegWithXmp(const QByteArray& jpeg, QByteArray& out, TQELMetaData* meta) {
  QByteArray in = jpeg;
  QBuffer src(&in);
  src.open(QIODevice::ReadOnly);
  out.clear();
  QBuffer dst(&out);
  dst.open(QIODevice::WriteOnly);
  return WriteJpegWithXmp(&src, &dst, meta);
}
