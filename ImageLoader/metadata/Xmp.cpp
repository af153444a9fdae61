#include "ImageLoader/metadata/Xmp.h"

#include "ImageLoader/metadata/PictureFile.h"

#include <QBuffer>
#include <QFile>
#include <QStringDecoder>

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

const QByteArrayView kSignature(kXmpSignature, kXmpSignatureSize);
const QByteArrayView kExtensionSignature(kXmpExtensionSignature, kXmpExtensionSignatureSize);

bool NameIs(const char* name, const char* wanted) { return qstricmp(name, wanted) == 0; }

constexpr char kTiffNamespace[] = "http://ns.adobe.com/tiff/1.0/";
constexpr char kExifNamespace[] = "http://ns.adobe.com/exif/1.0/";

bool IsTextOnly(const pugi::xml_node& node) {
  for (const pugi::xml_node& child : node.children())
    if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata) return false;
  return true;
}

void SetText(pugi::xml_node node, const QByteArray& text) {
  while (node.first_child()) node.remove_child(node.first_child());
  node.append_child(pugi::node_pcdata).set_value(text.constData());
}

// The namespace a prefix stands for at node, from the nearest declaration.
const char* NamespaceOf(pugi::xml_node node, QByteArrayView prefix) {
  const QByteArray declaration = prefix.isEmpty() ? QByteArray("xmlns") : "xmlns:" + prefix.toByteArray();
  for (; node; node = node.parent())
    if (const pugi::xml_attribute a = node.attribute(declaration.constData())) return a.value();
  return nullptr;
}

// A property is known by its usual prefix, or by whatever prefix the packet
// binds to the property's namespace: readers resolve the namespace, so a
// stale value under another prefix misleads them just the same.
bool IsProperty(pugi::xml_node scope, const char* qualifiedName, bool isAttribute, const char* prefix,
                const char* ns, const char* localName) {
  if (NameIs(qualifiedName, (QByteArray(prefix) + ':' + localName).constData())) return true;
  const QByteArrayView name(qualifiedName);
  const qsizetype colon = name.indexOf(':');
  // An attribute without a prefix is in no namespace.
  if (colon < 0 && isAttribute) return false;
  if (qstricmp(name.sliced(colon + 1).toByteArray().constData(), localName) != 0) return false;
  const char* bound = NamespaceOf(scope, colon < 0 ? QByteArrayView() : name.first(colon));
  return bound && qstrcmp(bound, ns) == 0;
}

// The new text for a property of the output, or empty when the name is none
// of them or the value is unknown.
QByteArray NewValue(pugi::xml_node scope, const char* name, bool isAttribute, const TQELMetaData& meta) {
  if (IsProperty(scope, name, isAttribute, "tiff", kTiffNamespace, "Orientation"))
    return meta.Exif.Orientation >= 1 && meta.Exif.Orientation <= 8 ? QByteArray::number(meta.Exif.Orientation)
                                                                     : QByteArray();
  if (IsProperty(scope, name, isAttribute, "exif", kExifNamespace, "PixelXDimension"))
    return meta.Width > 0 ? QByteArray::number(meta.Width) : QByteArray();
  if (IsProperty(scope, name, isAttribute, "exif", kExifNamespace, "PixelYDimension"))
    return meta.Height > 0 ? QByteArray::number(meta.Height) : QByteArray();
  return {};
}

// One value replaced in the packet's own bytes.
struct TSplice {
  qsizetype Offset;
  qsizetype Length;
  QByteArray Text;
};

// The offset of p in the size bytes at buffer, or -1: a value the parser did
// not leave in place (an empty one) may live elsewhere.
qsizetype OffsetIn(const char* buffer, qsizetype size, const char* p) {
  const auto begin = reinterpret_cast<std::uintptr_t>(buffer), at = reinterpret_cast<std::uintptr_t>(p);
  return at >= begin && at - begin <= std::uintptr_t(size) ? qsizetype(at - begin) : -1;
}

// Where a value parsed in place in buffer stands in the packet, up to the
// text that ends it there; false when it cannot be told.
bool LocateValue(const QByteArray& packet, const char* buffer, const char* value, QByteArrayView end,
                 TSplice& splice) {
  splice.Offset = OffsetIn(buffer, packet.size(), value);
  if (splice.Offset < 0) return false;
  const qsizetype stop = packet.indexOf(end, splice.Offset);
  if (stop < 0) return false;
  splice.Length = stop - splice.Offset;
  return true;
}

// Walks the element tree without recursion: a hostile packet may nest deeply.
// Every change is made to the tree and, where the value can be found in the
// packet's bytes, noted as a splice; *allSpliced turns false otherwise.
void UpdateXmpNode(pugi::xml_node root, const TQELMetaData& meta, const QByteArray& packet, const char* buffer,
                   QList<TSplice>& splices, bool* allSpliced) {
  std::vector<pugi::xml_node> pending{root};
  while (!pending.empty()) {
    pugi::xml_node node = pending.back();
    pending.pop_back();
    if (node.type() != pugi::node_element) continue;
    for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
      const QByteArray text = NewValue(node, attr.name(), true, meta);
      if (text.isEmpty()) continue;
      TSplice splice{0, 0, text};
      const char* value = attr.value();
      const qsizetype at = OffsetIn(buffer, packet.size(), value);
      const bool found = at > 0 && (packet[at - 1] == '"' || packet[at - 1] == '\'') &&
                         LocateValue(packet, buffer, value, QByteArrayView(packet.constData() + at - 1, 1), splice);
      if (found) splices.append(splice);
      else *allSpliced = false;
      attr.set_value(text.constData());
    }
    const QByteArray text = NewValue(node, node.name(), false, meta);
    if (!text.isEmpty()) {
      const pugi::xml_node only = node.first_child();
      TSplice splice{0, 0, text};
      bool found = false;
      if (only && !only.next_sibling()) {
        if (only.type() == pugi::node_pcdata) found = LocateValue(packet, buffer, only.value(), "<", splice);
        else if (only.type() == pugi::node_cdata) found = LocateValue(packet, buffer, only.value(), "]]>", splice);
      }
      if (found) splices.append(splice);
      else *allSpliced = false;
      SetText(node, text);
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
  return XmpPacketAsUtf8(QByteArrayView(payload).sliced(kXmpSignatureSize));
}

QByteArray XmpPacketAsUtf8(QByteArrayView packet) {
  if (!packet.contains('\0')) return packet.toByteArray();  // UTF-8 (or 8-bit) text has no zero bytes
  auto startsWith = [&](const char* bytes, qsizetype n) { return packet.startsWith(QByteArrayView(bytes, n)); };
  // The zero bytes of ASCII characters tell the width and order; a mark at
  // the start counts only when they agree with it, so 8-bit text that
  // happens to begin with FE FF and holds a stray zero stays as it is.
  std::array<int, 4> zeros{};
  const qsizetype n = std::min<qsizetype>(packet.size() & ~qsizetype(3), 256);
  for (qsizetype i = 0; i < n; ++i) zeros[i & 3] += packet[i] == '\0';
  const int quarter = int(n / 4);
  if (quarter == 0) return packet.toByteArray();
  // Nearly all: a character beyond Latin-1 (the packet's own U+FEFF) has
  // fewer zero bytes.
  auto most = [&](int k) { return zeros[k] * 10 >= quarter * 9; };
  auto agrees = [&](QStringConverter::Encoding e) {
    switch (e) {
      case QStringConverter::Utf32LE: return most(1) && most(2) && most(3);
      case QStringConverter::Utf32BE: return most(0) && most(1) && most(2);
      // At least half the units zero in their high byte, and few in the low.
      case QStringConverter::Utf16LE:
        return zeros[1] + zeros[3] >= quarter && zeros[1] + zeros[3] > 3 * (zeros[0] + zeros[2]);
      case QStringConverter::Utf16BE:
        return zeros[0] + zeros[2] >= quarter && zeros[0] + zeros[2] > 3 * (zeros[1] + zeros[3]);
      default: return false;
    }
  };
  std::optional<QStringConverter::Encoding> encoding;
  if (startsWith("\0\0\xFE\xFF", 4)) encoding = QStringConverter::Utf32BE;
  else if (startsWith("\xFF\xFE\0\0", 4)) encoding = QStringConverter::Utf32LE;
  else if (startsWith("\xFE\xFF", 2)) encoding = QStringConverter::Utf16BE;
  else if (startsWith("\xFF\xFE", 2)) encoding = QStringConverter::Utf16LE;
  if (encoding && !agrees(*encoding)) return packet.toByteArray();
  if (!encoding) {
    for (QStringConverter::Encoding e : {QStringConverter::Utf32LE, QStringConverter::Utf32BE,
                                         QStringConverter::Utf16LE, QStringConverter::Utf16BE})
      if (agrees(e)) {
        encoding = e;
        break;
      }
  }
  if (!encoding) return packet.toByteArray();
  QStringDecoder decode(*encoding, QStringDecoder::Flag::Stateless);
  const QString text = decode(packet);
  if (decode.hasError()) return packet.toByteArray();
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (!text[i].isSurrogate()) continue;
    if (!text[i].isHighSurrogate() || i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
      return packet.toByteArray();  // a lone half of a pair: not text
    ++i;
  }
  QByteArray utf8 = text.toUtf8();
  // An XML declaration must not name the encoding the packet had.
  const qsizetype start = utf8.indexOf("<?xml");
  const qsizetype end = start >= 0 ? utf8.indexOf("?>", start) : -1;
  if (start >= 0 && end > start && utf8.first(start).trimmed().isEmpty()) {
    const qsizetype key = utf8.indexOf("encoding", start);
    if (key > start && key < end) {
      qsizetype open = key + 8;
      while (open < end && utf8[open] != '"' && utf8[open] != '\'') ++open;
      const qsizetype close = open < end ? utf8.indexOf(utf8[open], open + 1) : -1;
      if (close > open && close < end) utf8.replace(open + 1, close - open - 1, "UTF-8");
    }
  }
  return utf8;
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
  constexpr unsigned kParse = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_pi |
                              pugi::parse_comments | pugi::parse_declaration |
                              pugi::parse_doctype | pugi::parse_ws_pcdata;
  const QByteArray& packet = meta->Xmp.Packet;
  // Parsed in place in a copy, so that the values found point into bytes laid
  // out as the packet's own.
  QByteArray buffer = packet;
  buffer.detach();
  if (!doc.load_buffer_inplace(buffer.data(), size_t(buffer.size()), kParse, pugi::encoding_utf8)) return false;
  const pugi::xml_node root = doc.document_element();
  if (!root) return false;
  QList<TSplice> splices;
  bool allSpliced = true;
  UpdateXmpNode(root, *meta, packet, buffer.constData(), splices, &allSpliced);
  QByteArray result;
  if (allSpliced) {
    // The packet stays byte for byte as it was written, but for the values.
    std::sort(splices.begin(), splices.end(),
              [](const TSplice& a, const TSplice& b) { return a.Offset > b.Offset; });
    result = packet;
    for (const TSplice& s : splices) result.replace(s.Offset, s.Length, s.Text);
  } else {
    // A value the bytes do not show plainly (an empty element, text split by
    // a comment): the whole tree is written out again.
    TByteArrayWriter writer;
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    result = writer.out;
  }
  meta->Xmp.Packet = PadXmpPacket(result);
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
