#pragma once
// TProfileIni: an INI file held in memory, as the profile files use it.
//
// Reading takes any of the encodings of unicode_text.h (UTF-16 either byte
// order or UTF-8 with a byte-order mark, else UTF-8). A section starts with
// a line "[name]"; other lines "key=value" belong to the section above them;
// lines starting with ';' and lines without '=' are ignored. Names and
// values are trimmed; section and key names compare without regard to
// case. A section counts only when it holds at least one key. When a name
// occurs twice, the first occurrence is read.
//
// Writing always produces UTF-16LE with a byte-order mark and CR LF breaks:
// each section as "[name]", its "key=value" lines and one empty line;
// comments and blank lines of the old file are not kept. The file is
// written to a temporary file in the same folder and renamed over the old
// one only when complete (a link keeps leading to it).
//
// A file is damaged when something in it is neither a blank line, a
// comment, a section nor a key of a section, or its bytes do not read
// cleanly (no UTF-8, text after a NUL): writing over the file it was
// loaded from first sets that file aside (plat::WriteOverDamaged), so what
// could not be read is never lost.
//
// A file over the bounds below is refused whole when read, so none is ever
// written: a write that would pass one fails and leaves the file as it was.
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>

// What a profile file may hold. A real one holds a few dozen profiles of
// some thirty keys each (a few KiB per profile): a file far beyond is no
// profile file of ours, and reading it would hold up every start and every
// pick of a profile. Beyond either bound a file is refused whole.
inline constexpr std::int64_t kMaxProfileFileBytes = std::int64_t{8} << 20;
inline constexpr int kMaxProfileSections = 5000;

// A profile file's lines as its reader counts them: the sections they name
// and their bytes once written (UTF-16LE, CR LF), against the bounds above.
class TProfileFileMeasure {
 public:
  void Add(const QStringList& lines);
  // Whether the file with `more` lines after the ones added would still be
  // read.
  bool Takes(const QStringList& more) const;

 private:
  QSet<QString> sections_;  // case-folded names
  std::int64_t units_ = 0;  // UTF-16 units of the lines' texts
  std::int64_t lines_ = 0;
};

class TProfileIni {
 public:
  using KeyValue = QPair<QString, QString>;
  struct Section {
    QString name;
    QList<KeyValue> values;
  };

  // False (and empty) when the file cannot be read or is over a bound
  // (then TooLarge()).
  bool LoadFromFile(const QString& path);
  // False (and empty, TooLarge()) when the lines hold more than
  // kMaxProfileSections sections.
  bool LoadFromLines(const QStringList& lines);
  // The text last loaded was over kMaxProfileFileBytes or
  // kMaxProfileSections, and nothing of it was taken.
  bool TooLarge() const { return tooLarge_; }
  // The text last loaded was damaged (see above).
  bool Damaged() const { return damaged_; }

  QStringList SectionNames() const;
  bool SectionExists(const QString& section) const;
  QList<KeyValue> SectionValues(const QString& section) const;
  bool ValueExists(const QString& section, const QString& key) const;

  QString ReadString(const QString& section, const QString& key, const QString& def) const;

  // Replaces the key's value, or appends the key (and the section). Line
  // breaks in the value become blanks, so a value always stays one line.
  void WriteString(const QString& section, const QString& key, const QString& value);
  void EraseSection(const QString& section);

  QStringList ToLines() const;
  // False (and a reason in `error`) when the file cannot be written, or
  // would be over a bound.
  bool SaveToFile(const QString& path, QString* error = nullptr);

  // A value as a number: decimal with an optional sign, or hexadecimal after
  // "0x" or "$", which wraps to 32 bits ("0xFFFFFFFF" is -1). False, with
  // *value left as it is, for anything else.
  static bool ParseInteger(const QString& text, int* value);

 private:
  const Section* Find(const QString& section) const;
  Section* Find(const QString& section);
  Section* Add(const QString& section);
  void Reindex();
  QList<Section> sections_;
  // Each section's place in sections_, by its case-folded name: files of
  // many thousand sections are looked up once per section and per read.
  QHash<QString, qsizetype> index_;
  bool damaged_ = false;
  bool tooLarge_ = false;
  QString loadedFrom_;  // the file last loaded, while its damage is not yet kept aside
};
