/*
 * Reads, edits and writes profile files as INI text. Loading turns lines into an ordered list of
 * sections, each an ordered list of key/value pairs, with a case-folded index from section name to
 * position; names and keys match without regard to case. Finds, reads and writes all go through
 * that index, so any change to the section list must keep it in step. ToLines writes back only
 * sections that hold values. SaveToFile first measures the whole output against the section and
 * byte limits with TProfileFileMeasure, and writes a file that loaded damaged by setting the old
 * one aside.
 */
#include "core/settings/ProfileIni.h"

#include "core/common/unicode_text.h"
#include "platform/files.h"
#include "platform/set_aside.h"
#include "support/TextLines.h"
#include "support/fileutils/wide_files.h"

#include <QSet>

#include <optional>

namespace {

// The name of the section a line starts (trimmed), or nothing.
std::optional<QString> SectionHeader(const QString& line) {
  // The caller trims first: "[ Photos ]" gives "Photos", "[]" gives an empty name, and "[a" is no
  // header.
  if (line.isEmpty() || line.startsWith(u';') || !line.startsWith(u'[') || !line.endsWith(u']')) return std::nullopt;
  return line.mid(1, line.size() - 2).trimmed();
}

}  // namespace

// Section names are counted case-folded, so a repeated header counts once; units are UTF-16 code
// units of the line texts.
void TProfileFileMeasure::Add(const QStringList& lines) {
  for (const QString& line : lines) {
    if (const auto name = SectionHeader(line.trimmed())) sections_.insert(name->toCaseFolded());
    units_ += line.size();
  }
  lines_ += lines.size();
}

// Leaves the measure unchanged: sections new to both the measure and the earlier lines of `more`
// are counted once through `added`.
bool TProfileFileMeasure::Takes(const QStringList& more) const {
  QSet<QString> added;
  std::int64_t units = units_;
  for (const QString& line : more) {
    if (const auto name = SectionHeader(line.trimmed())) {
      const QString folded = name->toCaseFolded();
      if (!sections_.contains(folded)) added.insert(folded);
    }
    units += line.size();
  }
  const std::int64_t lines = lines_ + more.size();
  // The byte-order mark, the texts and a CR LF between lines.
  const std::int64_t bytes = 2 + 2 * units + (lines > 0 ? 4 * (lines - 1) : 0);
  // Example: two lines of 10 units give 2 + 40 + 4 = 46 bytes.
  return sections_.size() + added.size() <= kMaxProfileSections && bytes <= kMaxProfileFileBytes;
}

// Accepts "0x" or "$" hexadecimal up to 32 bits, otherwise decimal within int; surrounding blanks
// are ignored.
bool TProfileIni::ParseInteger(const QString& text, int* value) {
  const QString t = text.trimmed();
  bool ok = false;
  if (t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive) || t.startsWith(u'$')) {
    const QString digits = t.mid(t.startsWith(u'$') ? 1 : 2);
    // A bare prefix, or a sign after it, is refused here rather than left to the conversion.
    if (digits.isEmpty() || digits.startsWith(u'+') || digits.startsWith(u'-')) return false;
    const qulonglong v = digits.toULongLong(&ok, 16);
    if (!ok || v > 0xFFFFFFFFull) return false;
    *value = static_cast<int>(static_cast<uint32_t>(v));
    return true;
  }
  const int v = t.toInt(&ok, 10);
  if (!ok) return false;
  *value = v;
  return true;
}

// Everything is cleared first, so a failed load leaves an empty profile with no loadedFrom_.
bool TProfileIni::LoadFromFile(const QString& path) {
  sections_.clear();
  index_.clear();
  damaged_ = false;
  loadedFrom_.clear();
  tooLarge_ = false;
  QStringList lines;
  bool unreadable = false;
  if (!ReadUnicodeLines(path, &lines, &unreadable, kMaxProfileFileBytes)) {
    plat::FindData fd;
    // tooLarge_ is set only when the file exists and is over the limit, telling that case apart
    // from other read failures.
    tooLarge_ = plat::QueryFile(path, &fd) && fd.size > kMaxProfileFileBytes;
    return false;
  }
  if (!LoadFromLines(lines)) return false;
  // Must follow LoadFromLines, which resets damaged_.
  damaged_ = damaged_ || unreadable;
  loadedFrom_ = path;
  return true;
}

// Blank lines and ';' lines are skipped. Lines holding U+FFFD or NUL mark the profile damaged but
// are still read. Key lines before any section, or with nothing before '=', also mark it damaged
// and are dropped.
bool TProfileIni::LoadFromLines(const QStringList& lines) {
  sections_.clear();
  index_.clear();
  damaged_ = false;
  tooLarge_ = false;
  loadedFrom_.clear();
  qsizetype current = -1;
  // The keys each section has, case-folded: a section of many keys is read
  // in one pass too.
  QHash<qsizetype, QSet<QString>> keysOf;
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(u';')) continue;
    if (line.contains(QChar(char16_t(0xFFFD))) || line.contains(QChar(u'\0'))) damaged_ = true;
    if (const auto name = SectionHeader(line)) {
      // A repeated header reopens its earlier section, so both sets of keys land in one section.
      current = index_.value(name->toCaseFolded(), -1);
      if (current < 0) {
        if (sections_.size() >= kMaxProfileSections) {
          sections_.clear();
          index_.clear();
          tooLarge_ = true;
          // One section too many drops everything read so far, not just the extra section.
          return false;
        }
        Add(*name);
        current = sections_.size() - 1;
      }
      continue;
    }
    const qsizetype eq = line.indexOf(u'=');
    if (current < 0 || eq <= 0) {
      damaged_ = true;
      continue;
    }
    const QString key = line.left(eq).trimmed();
    QSet<QString>& keys = keysOf[current];
    const QString folded = key.toCaseFolded();
    // The first of duplicate keys wins, matching ReadString, which returns the first match.
    if (keys.contains(folded)) continue;
    keys.insert(folded);
    // Only the first '=' splits: "a=b=c" gives key "a" and value "b=c".
    sections_[current].values.append({key, line.mid(eq + 1).trimmed()});
  }
  return true;
}

// The pointer is into sections_, so it lasts only until that list changes.
const TProfileIni::Section* TProfileIni::Find(const QString& section) const {
  const qsizetype at = index_.value(section.toCaseFolded(), -1);
  return at < 0 ? nullptr : &sections_[at];
}

TProfileIni::Section* TProfileIni::Find(const QString& section) {
  const qsizetype at = index_.value(section.toCaseFolded(), -1);
  return at < 0 ? nullptr : &sections_[at];
}

// Callers look the name up first: adding an existing name would point the index at the new copy.
TProfileIni::Section* TProfileIni::Add(const QString& section) {
  index_.insert(section.toCaseFolded(), sections_.size());
  sections_.append({section, {}});
  return &sections_.last();
}

// Needed after any removal, since later sections move to lower positions.
void TProfileIni::Reindex() {
  index_.clear();
  for (qsizetype i = 0; i < sections_.size(); ++i) index_.insert(sections_[i].name.toCaseFolded(), i);
}

// A section with no values, such as a bare header, counts as absent here, in SectionExists and in
// ToLines.
QStringList TProfileIni::SectionNames() const {
  QStringList names;
  for (const Section& s : sections_)
    if (!s.values.isEmpty()) names << s.name;
  return names;
}

bool TProfileIni::SectionExists(const QString& section) const {
  const Section* s = Find(section);
  return s && !s->values.isEmpty();
}

QList<TProfileIni::KeyValue> TProfileIni::SectionValues(const QString& section) const {
  const Section* s = Find(section);
  return s ? s->values : QList<KeyValue>();
}

bool TProfileIni::ValueExists(const QString& section, const QString& key) const {
  if (const Section* s = Find(section))
    for (const KeyValue& kv : s->values)
      if (kv.first.compare(key, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// `def` is returned only when the section or key is missing; an empty stored value comes back
// empty.
QString TProfileIni::ReadString(const QString& section, const QString& key, const QString& def) const {
  if (const Section* s = Find(section))
    for (const KeyValue& kv : s->values)
      if (kv.first.compare(key, Qt::CaseInsensitive) == 0) return kv.second;
  return def;
}

namespace {
// A line break inside a value would end its line: the rest would be read as
// other keys, or even as a new "[section]". It becomes a blank instead.
QString OneLine(QString v) {
  for (QChar& c : v) {
    const char16_t u = c.unicode();
    // NUL is replaced too, because the loader marks a line holding NUL as damaged.
    if (u == u'\r' || u == u'\n' || u == 0x0B || u == 0x0C || u == 0x2028 || u == 0x2029 || u == 0) c = u' ';
  }
  return v;
}
}  // namespace

void TProfileIni::WriteString(const QString& section, const QString& key, const QString& rawValue) {
  const QString value = OneLine(rawValue);
  Section* s = Find(section);
  if (!s) s = Add(section);
  // A matching key keeps its stored spelling; only the value changes.
  for (KeyValue& kv : s->values)
    if (kv.first.compare(key, Qt::CaseInsensitive) == 0) {
      kv.second = value;
      return;
    }
  s->values.append({key, value});
}

void TProfileIni::EraseSection(const QString& section) {
  sections_.removeIf([&](const Section& s) { return s.name.compare(section, Qt::CaseInsensitive) == 0; });
  Reindex();
}

QStringList TProfileIni::ToLines() const {
  QStringList lines;
  for (const Section& s : sections_) {
    if (s.values.isEmpty()) continue;
    lines << u'[' + s.name + u']';
    for (const KeyValue& kv : s.values) lines << kv.first + u'=' + kv.second;
    // Each written section ends with a blank line, so the last line is always empty when any
    // section is written.
    lines << QString();
  }
  return lines;
}

bool TProfileIni::SaveToFile(const QString& path, QString* error) {
  const QStringList lines = ToLines();
  // A fresh measure of the whole output: nothing is written when it is over either limit.
  if (!TProfileFileMeasure().Takes(lines)) {
    if (error)
      *error = QStringLiteral("%1 would hold more than %2 profiles or %3 MB, more than a profile file may: it is "
                              "not written")
                   .arg(path)
                   .arg(kMaxProfileSections)
                   .arg(kMaxProfileFileBytes >> 20);
    return false;
  }
  const auto write = [&] { return WriteUtf16LeLines(path, lines, error); };
  // Only a damaged file being written back to the path it was loaded from goes through the
  // set-aside path; any other path gets a plain write.
  if (damaged_ && path == loadedFrom_ && WideFileExists(path)) {
    switch (plat::WriteOverDamaged(path, write)) {
      case plat::DamagedWrite::Written: break;
      case plat::DamagedWrite::NotSetAside:
        if (error)
          *error = QStringLiteral("%1 is damaged and could not be kept aside: %2").arg(path, plat::LastErrorText());
        return false;
      case plat::DamagedWrite::NotWritten: return false;
    }
  } else if (!write()) {
    return false;
  }
  // Only writing back to the loaded path makes that file match memory again.
  if (path == loadedFrom_) damaged_ = false;
  return true;
}
