#include "shell64/ptvshell64/ThunarActions.h"

#include "shell64/ptvshell64/DesktopFiles.h"

#include <pugixml.hpp>

namespace ptvshell {
namespace {

bool Parse(const QByteArray& bytes, pugi::xml_document* doc) {
  const pugi::xml_parse_result r =
      doc->load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default, pugi::encoding_utf8);
  return r && doc->document_element() && std::string_view(doc->document_element().name()) == "actions";
}

// Number of actions, and of ours among them.
std::pair<int, int> CountActions(const pugi::xml_document& doc) {
  int all = 0, ours = 0;
  const QByteArray id = QString::fromUtf16(kThunarActionId).toUtf8();
  for (const pugi::xml_node a : doc.document_element().children("action")) {
    ++all;
    if (std::string_view(a.child_value("unique-id")) == std::string_view(id.constData(), size_t(id.size()))) ++ours;
  }
  return {all, ours};
}

// The span of our action's element in the text, with the line break after
// it; {-1, -1} when the text has none that can be found by its id.
std::pair<qsizetype, qsizetype> OurActionSpan(const QByteArray& text) {
  const QByteArray marker =
      "<unique-id>" + QString::fromUtf16(kThunarActionId).toUtf8() + "</unique-id>";
  const qsizetype at = text.indexOf(marker);
  if (at < 0) return {-1, -1};
  qsizetype begin = text.lastIndexOf("<action>", at);
  const qsizetype close = text.indexOf("</action>", at);
  if (begin < 0 || close < 0) return {-1, -1};
  qsizetype end = close + qsizetype(sizeof("</action>") - 1);
  if (end < text.size() && text[end] == '\r') ++end;
  if (end < text.size() && text[end] == '\n') ++end;
  return {begin, end};
}

}  // namespace

QByteArray EmptyThunarActions() { return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n"; }

bool HasThunarAction(const QByteArray& document) {
  pugi::xml_document doc;
  return Parse(document, &doc) && CountActions(doc).second > 0;
}

bool RemoveThunarAction(const QByteArray& document, QByteArray* out) {
  pugi::xml_document doc;
  if (!Parse(document, &doc)) return false;
  auto [all, ours] = CountActions(doc);
  QByteArray text = document;
  while (ours > 0) {
    const auto [begin, end] = OurActionSpan(text);
    if (begin < 0) return false;
    QByteArray next = text;
    next.remove(begin, end - begin);
    // The cut must leave exactly the other actions: anything else (an odd
    // layout, a look-alike in a comment) and the file stays as it is.
    pugi::xml_document check;
    if (!Parse(next, &check) || CountActions(check) != std::pair(all - 1, ours - 1)) return false;
    text = next;
    --all;
    --ours;
  }
  *out = text;
  return true;
}

bool AddThunarAction(const QByteArray& document, const QString& launcher, QByteArray* out) {
  QByteArray text;
  if (!RemoveThunarAction(document, &text)) return false;
  pugi::xml_document doc;
  Parse(text, &doc);
  const int others = CountActions(doc).first;
  const QByteArray action = ThunarAction(launcher).toUtf8();
  const qsizetype close = text.lastIndexOf("</actions>");
  if (close >= 0) {
    // After the last line break before the closing tag, so the action starts
    // a line of its own.
    qsizetype at = close;
    if (at > 0 && text[at - 1] != '\n') {
      text.insert(at, '\n');
      ++at;
    }
    text.insert(at, action);
  } else {
    const qsizetype empty = text.lastIndexOf("<actions/>");
    if (empty < 0) return false;
    text.replace(empty, qsizetype(sizeof("<actions/>") - 1), "<actions>\n" + action + "</actions>");
  }
  pugi::xml_document check;
  if (!Parse(text, &check) || CountActions(check) != std::pair(others + 1, 1)) return false;
  *out = text;
  return true;
}

}  // namespace ptvshell
