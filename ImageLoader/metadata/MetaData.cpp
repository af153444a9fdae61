#include "ImageLoader/metadata/MetaData.h"

#include <pugixml.hpp>

#include <cstring>

QString TQELMetaData::SideStreamName() {
  return QStringLiteral(":") + QChar(0x0005) + QStringLiteral("QelSummaryInformation:$DATA");
}

TQELMetaData::TQELMetaData() : StreamName(SideStreamName()) { Clear(); }

void TQELMetaData::Clear() {
  StreamName = SideStreamName();
  Interest = 0;
  Comment.clear();
  HasExif = false;
  Exif = TExifData{};
  ExifTags.Clear();
  Xmp = TXmpData{};
  IccProfile.clear();
}

namespace {

// The document declares iso-8859-1, so the bytes are Latin-1 and every other
// character is a character reference; XML parsers turn a raw TAB, CR or LF in
// an attribute into a space, so those are references too. Other C0 controls
// cannot appear in an XML 1.0 document and are left out.
void AppendAttributeText(QByteArray& out, const QString& text) {
  for (auto it = text.begin(); it != text.end(); ++it) {
    char32_t c = it->unicode();
    if (it->isHighSurrogate() && it + 1 != text.end() && (it + 1)->isLowSurrogate()) {
      c = QChar::surrogateToUcs4(*it, *(it + 1));
      ++it;
    }
    switch (c) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '\'': out += "&apos;"; continue;
      case '"': out += "&quot;"; continue;
      case '\t': case '\n': case '\r':
        out += "&#" + QByteArray::number(uint(c)) + ';';
        continue;
      default: break;
    }
    if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) continue;
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
      out += char(c);
    else
      out += "&#x" + QByteArray::number(uint(c), 16).toUpper() + ';';
  }
}

}  // namespace

QByteArray TQELMetaData::SideStreamXml() const {
  QByteArray xml = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<QELMetaData Interest=\"";
  xml += QByteArray::number(Interest);
  xml += "\" Comment=\"";
  AppendAttributeText(xml, Comment);
  xml += "\"/>\r\n";
  return xml;
}

void TQELMetaData::ReadSideStreamXml(QByteArrayView xml) {
  pugi::xml_document doc;
  // pugixml knows no DTD and resolves no external entity; it honours the
  // encoding named in the declaration (iso-8859-1 as we write it).
  const auto result = doc.load_buffer(xml.data(), std::size_t(xml.size()),
                                      pugi::parse_default | pugi::parse_declaration,
                                      pugi::encoding_auto);
  if (!result) return;
  const pugi::xml_node root = doc.document_element();
  if (!root || std::strcmp(root.name(), "QELMetaData") != 0) return;
  const pugi::xml_attribute interestAttr = root.attribute("Interest");
  bool ok = true;
  const int interest =
      interestAttr ? QString::fromUtf8(interestAttr.value()).trimmed().toInt(&ok, 10) : 0;
  if (!ok) return;
  Interest = interest;
  Comment = QString::fromUtf8(root.attribute("Comment").value());
}

void TQELMetaData::BuildSideStream(QByteArray& stream) const {
  const QByteArray xml = SideStreamXml();
  stream.clear();
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) stream += char((v >> (8 * i)) & 0xFF);
  };
  put32(4);  // alternate data
  put32(0);  // attributes
  put32(std::uint32_t(xml.size()));
  put32(0);  // high half of the 64-bit data size
  put32(std::uint32_t(StreamName.size() * 2));
  for (QChar c : StreamName) {
    stream += char(c.unicode() & 0xFF);
    stream += char(c.unicode() >> 8);
  }
  stream += xml;
}
