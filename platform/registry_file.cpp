/*
 * Converts between the text form of one registry file and an in-memory tree of Key nodes. Parse
 * reads the bytes line by line, opening a key at each bracketed header and adding the value lines
 * below it. Serialize walks the tree depth first and writes one header per key. Names compare
 * without regard to case. Parse keeps hash indexes by case-folded name so a large file is read in
 * one pass, while the Key methods search their vectors linearly. Lines that do not parse are
 * skipped and flagged as damage, never fatal.
 */
#include "platform/registry_file.h"

#include <QHash>
#include <QStringDecoder>

#include <algorithm>

namespace plat::regfile {
namespace {

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Gives the value of one hex digit in either case, or -1; every caller treats -1 as a parse
// failure.
int HexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

// Four hex digits at s[i..i+3] as one UTF-16 unit, or -1.
int Hex4(const QString& s, qsizetype i) {
  // Example: "0280" gives v = 0, 2, 40, 640, so 0x280.
  if (i + 4 > s.size()) return -1;
  int v = 0;
  for (qsizetype k = 0; k < 4; ++k) {
    int d = HexDigit(s[i + k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// Pads to four uppercase hex digits, so 0x1F becomes "001F".
QString Hex4Text(char16_t u) { return QStringLiteral("%1").arg(uint(u), 4, 16, QLatin1Char('0')).toUpper(); }

// Units that cannot stand literally in a line of UTF-8 text.
bool NeedsEscape(const QString& s, qsizetype i) {
  const char16_t u = s[i].unicode();
  // A surrogate is escaped only when its partner is missing, since a lone half cannot be encoded
  // as UTF-8; a valid pair passes through literally.
  if (u < 0x20 || u == 0x7F || u == 0x2028 || u == 0x2029 || u == 0xFEFF) return true;
  if (QChar::isHighSurrogate(u)) return !(i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode()));
  if (QChar::isLowSurrogate(u)) return !(i > 0 && QChar::isHighSurrogate(s[i - 1].unicode()));
  return false;
}

QString QuoteText(const QString& s) {
  QString r;
  r.reserve(s.size() + 2);
  r += '"';
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    switch (c.unicode()) {
      case '\\': r += QLatin1String("\\\\"); continue;
      case '"': r += QLatin1String("\\\""); continue;
      case '\n': r += QLatin1String("\\n"); continue;
      case '\r': r += QLatin1String("\\r"); continue;
      case '\t': r += QLatin1String("\\t"); continue;
      default: break;
    }
    if (NeedsEscape(s, i)) r += QLatin1String("\\u") + Hex4Text(c.unicode());
    else r += c;
  }
  r += '"';
  return r;
}

// Parses a quoted text starting at s[pos] == '"'; pos ends after the closing quote.
bool UnquoteText(const QString& s, qsizetype& pos, QString* out) {
  // Precondition: pos is at the opening quote. On failure pos is left unchanged.
  if (pos >= s.size() || s[pos] != '"') return false;
  QString r;
  for (qsizetype i = pos + 1; i < s.size(); ++i) {
    const QChar c = s[i];
    if (c == '"') {
      pos = i + 1;
      *out = r;
      return true;
    }
    if (c != '\\') {
      r += c;
      continue;
    }
    // A backslash at the very end of the line leaves the text unterminated.
    if (++i >= s.size()) return false;
    switch (s[i].unicode()) {
      case '\\': r += '\\'; break;
      case '"': r += '"'; break;
      case 'n': r += '\n'; break;
      case 'r': r += '\r'; break;
      case 't': r += '\t'; break;
      case 'u': {
        const int v = Hex4(s, i + 1);
        if (v < 0) return false;
        r += QChar(char16_t(v));
        i += 4;
        break;
      }
      default: return false;
    }
  }
  return false;  // no closing quote
}

QString EscapeLevel(const QString& level) {
  QString r;
  for (qsizetype i = 0; i < level.size(); ++i) {
    const QChar c = level[i];
    // '%' itself is escaped, so UnescapeLevel can take every '%' as the start of an escape: "a%b"
    // is written as "a%0025b".
    if (c == '%' || NeedsEscape(level, i)) r += '%' + Hex4Text(c.unicode());
    else r += c;
  }
  return r;
}

bool UnescapeLevel(const QString& text, QString* out) {
  QString r;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      r += text[i];
      continue;
    }
    // A '%' without four hex digits after it makes the whole header damaged.
    const int v = Hex4(text, i + 1);
    if (v < 0) return false;
    r += QChar(char16_t(v));
    i += 4;
  }
  *out = r;
  return true;
}

bool ParseHeader(const QString& line, QStringList* levels) {
  // line is "[...]"
  const QString inner = line.mid(1, line.size() - 2);
  levels->clear();
  for (const QString& part : inner.split('\\')) {
    // Empty parts are skipped, so "[]" and "[\]" both name the root key.
    if (part.isEmpty()) continue;
    QString level;
    if (!UnescapeLevel(part, &level) || level.isEmpty()) return false;
    levels->push_back(level);
  }
  return true;
}

bool ParseValueLine(const QString& line, QString* name, RegValue* value) {
  qsizetype pos = 0;
  if (line.startsWith('@')) {
    name->clear();
    pos = 1;
  } else if (!UnquoteText(line, pos, name)) {
    return false;
  }
  // '=' must follow the name directly; the line is trimmed only at its ends.
  if (pos >= line.size() || line[pos] != '=') return false;
  ++pos;
  const QStringView data = QStringView(line).mid(pos);
  if (data.startsWith('"')) {
    QString text;
    // Passing the whole line and requiring pos == size rejects any text after the closing quote.
    if (!UnquoteText(line, pos, &text) || pos != line.size()) return false;
    *value = RegValue::FromString(text);
    return true;
  }
  if (data.startsWith(QLatin1String("dword:"))) {
    const QStringView digits = data.mid(6);
    // At most eight digits, so the value cannot overflow 32 bits: "dword:00000280" gives 640.
    if (digits.isEmpty() || digits.size() > 8) return false;
    uint32_t v = 0;
    for (QChar c : digits) {
      const int d = HexDigit(c);
      if (d < 0) return false;
      v = v * 16 + uint32_t(d);
    }
    *value = RegValue::FromDWord(v);
    return true;
  }
  if (data.startsWith(QLatin1String("hex:"))) {
    const QStringView bytes = data.mid(4);
    QByteArray b;
    // "hex:" with nothing after it is an empty byte array. Each item must be exactly two digits,
    // so "hex:0,ff" is damage.
    if (!bytes.isEmpty()) {
      for (QStringView item : bytes.split(',')) {
        if (item.size() != 2) return false;
        const int hi = HexDigit(item[0]), lo = HexDigit(item[1]);
        if (hi < 0 || lo < 0) return false;
        b.append(char(hi * 16 + lo));
      }
    }
    *value = RegValue::FromBinary(b);
    return true;
  }
  return false;
}

QString ValueLine(const QString& name, const RegValue& v) {
  // The empty name is written as @; a quoted "" name also parses back to the empty name.
  QString line = name.isEmpty() ? QStringLiteral("@") : QuoteText(name);
  line += '=';
  switch (v.type) {
    case RegType::String: line += QuoteText(v.text); break;
    case RegType::DWord: line += QStringLiteral("dword:%1").arg(v.dword, 8, 16, QLatin1Char('0')); break;
    case RegType::Binary: {
      line += QLatin1String("hex:");
      // toHex(',') gives lowercase pairs such as "00,e0", the form ParseValueLine accepts.
      line += QString::fromLatin1(v.binary.toHex(','));
      break;
    }
    // A None value yields an empty line, which SerializeKey leaves out.
    case RegType::None: return {};
  }
  return line;
}

void SerializeKey(const Key& key, const QString& path, bool isRoot, QString& out) {
  // The root gets a header only when it holds values. Every other key gets one even when empty, so
  // empty keys survive a rewrite.
  if (!isRoot || !key.values.empty()) {
    out += '\n';
    out += '[' + path + "]\n";
    for (const auto& [name, v] : key.values) {
      const QString line = ValueLine(name, v);
      if (!line.isEmpty()) out += line + '\n';
    }
  }
  for (const auto& child : key.subkeys) {
    const QString level = EscapeLevel(child->name);
    // Child paths join escaped levels; children of the root have no leading backslash.
    SerializeKey(*child, path.isEmpty() ? level : path + '\\' + level, false, out);
  }
}

}  // namespace

Key* Key::Child(const QString& n) const {
  for (const auto& k : subkeys)
    if (SameName(k->name, n)) return k.get();
  return nullptr;
}

Key* Key::AddChild(const QString& n) {
  if (Key* k = Child(n)) return k;
  // A new child goes at the end, keeping the order first written.
  subkeys.push_back(std::make_unique<Key>());
  subkeys.back()->name = n;
  return subkeys.back().get();
}

bool Key::RemoveChild(const QString& n) {
  auto it = std::find_if(subkeys.begin(), subkeys.end(), [&](const auto& k) { return SameName(k->name, n); });
  if (it == subkeys.end()) return false;
  subkeys.erase(it);
  return true;
}

const RegValue* Key::Value(const QString& n) const {
  for (const auto& [name, v] : values)
    if (SameName(name, n)) return &v;
  return nullptr;
}

void Key::SetValue(const QString& n, const RegValue& v) {
  for (auto& [name, old] : values) {
    if (SameName(name, n)) {
      // Replaces the value but keeps the stored name's case.
      old = v;
      return;
    }
  }
  values.emplace_back(n, v);
}

bool Key::RemoveValue(const QString& n) {
  auto it = std::find_if(values.begin(), values.end(), [&](const auto& p) { return SameName(p.first, n); });
  if (it == values.end()) return false;
  values.erase(it);
  return true;
}

Key* Key::Find(const QStringList& levels) {
  Key* k = this;
  for (const QString& l : levels) {
    k = k->Child(l);
    if (!k) return nullptr;
  }
  return k;
}

// The const overload reuses the non-const search, which changes nothing.
const Key* Key::Find(const QStringList& levels) const { return const_cast<Key*>(this)->Find(levels); }

Key* Key::Make(const QStringList& levels) {
  Key* k = this;
  for (const QString& l : levels) k = k->AddChild(l);
  return k;
}

// Deep copy: every subkey is cloned recursively, so the copy shares no node with the original.
std::unique_ptr<Key> Key::Clone() const {
  auto c = std::make_unique<Key>();
  c->name = name;
  c->values = values;
  c->subkeys.reserve(subkeys.size());
  for (const auto& k : subkeys) c->subkeys.push_back(k->Clone());
  return c;
}

QStringList SplitKeyPath(const QString& path) {
  // SkipEmptyParts drops leading, trailing and doubled separators.
  QStringList levels = path.split('\\', Qt::SkipEmptyParts);
  return levels;
}

ParseResult Parse(const QByteArray& text) {
  ParseResult r;
  r.root = std::make_unique<Key>();
  Key* current = nullptr;  // null after a damaged header: its values are dropped
  // The keys and values met so far, by case-folded name: a store of many
  // keys or values is parsed in one pass, not one search per line.
  QHash<const Key*, QHash<QString, Key*>> childrenOf;
  QHash<const Key*, QHash<QString, std::size_t>> valuesOf;
  const auto make = [&](const QStringList& levels) {
    Key* k = r.root.get();
    for (const QString& level : levels) {
      // The reference into the index is null the first time a name is met and is set to the new
      // node, so a repeated header such as [A] after [a] reuses the key named "a".
      Key*& child = childrenOf[k][level.toCaseFolded()];
      if (!child) {
        k->subkeys.push_back(std::make_unique<Key>());
        k->subkeys.back()->name = level;
        child = k->subkeys.back().get();
      }
      k = child;
    }
    return k;
  };
  qsizetype start = 0;
  // A byte-order mark from an editor is not damage.
  if (text.startsWith("\xEF\xBB\xBF")) start = 3;
  while (start < text.size()) {
    qsizetype end = text.indexOf('\n', start);
    if (end < 0) end = text.size();
    const QByteArray raw = text.mid(start, end - start);
    start = end + 1;

    // Each line is decoded on its own, so a bad byte sequence damages only its own line.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString line = QString(decode(raw)).trimmed();
    // Invalid UTF-8 or a NUL byte drops the line.
    if (decode.hasError() || raw.contains('\0')) {
      r.damaged = true;
      continue;
    }
    if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) continue;
    if (line.startsWith('[') && line.endsWith(']') && line.size() >= 2) {
      QStringList levels;
      if (ParseHeader(line, &levels)) {
        // A bad header sets current to null, so value lines below it are dropped until the next
        // good header.
        current = make(levels);
      } else {
        current = nullptr;
        r.damaged = true;
      }
      continue;
    }
    QString name;
    RegValue value;
    if (!current || !ParseValueLine(line, &name, &value)) {
      r.damaged = true;
      continue;
    }
    // The last line of a name wins, under the name first written.
    auto& values = valuesOf[current];
    const QString folded = name.toCaseFolded();
    if (const auto at = values.constFind(folded); at != values.cend()) {
      // Example: "Width"=1 then "width"=2 leaves one value named "Width" holding 2.
      current->values[*at].second = value;
    } else {
      // The index is taken before emplace_back, so it is the new element's position.
      values.insert(folded, current->values.size());
      current->values.emplace_back(name, value);
    }
  }
  return r;
}

QByteArray Serialize(const Key& root) {
  // These comment lines start with ';', which Parse skips.
  QString out = QStringLiteral(
      "; Qel registry store: UTF-8 text written by the program.\n"
      "; [key\\path] lines open a key; value lines are \"name\"=\"text\", \"name\"=dword:hex8\n"
      "; or \"name\"=hex:bytes; @ is the unnamed value.\n");
  SerializeKey(root, QString(), true, out);
  return out.toUtf8();
}

}  // namespace plat::regfile
