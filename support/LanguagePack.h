#pragma once
// Language packs: record files (support/RecordFile.h) with the signature
// "QEL LANGUAGE FILE" that carry the texts of the program's forms in one
// language. TLanguageRecord applies a pack to the running program and
// writes one from the texts it shows.
//
// Pack layout, by record position (identifiers as written; the reader goes
// by position):
//   0        (revision << 16) | language identifier; a record of fewer than
//            4 bytes is revision 0
//   1, 2, 3  display name, native name, display detail
//   4        notes, lines joined by CR LF
//   5        the flag picture, a BMP file image (empty when none)
//   revisions 1-4: 512 program version (packed); revisions 2-4: 516, 517,
//   518 (carried, unused); 513 IME name; 514 font name; 515 character set;
//   revision 4: 516 the smallest font size
//   then one entry per component to the end of the file:
//     name     528 + k (k = number of texts the entry carries), the path
//     alignment (revisions 3, 4) 768, 0 nothing, 1 right, 2 left centred
//     caption  1 (0 and empty when none)
//     hint     2, or 18 when the hint is shown (0 and empty when none)
//     strings  3, lines joined by CR LF (0 and empty when none)
//   A caption, hint or strings record is applied only when its identifier
//   has the translated bit 0x20 (33, 34 / 50, 35). The writer of the base
//   pack never sets it, so that pack changes no text.
//   Revision 0 (older, still read): after record 5 every entry is a name
//   record whose identifier is its type: 6-10 caption and hint, 11 caption,
//   hint and items, 12 the lines of a text store, 13 a menu item's caption
//   and hint; other types carry nothing. Non-empty texts are applied.
//
// Texts are 8-bit in the code page of the pack's language
// (support/CodePages.h); revision 0 store lines are in the system's code
// page (UTF-8). A pack whose code page cannot be converted is refused.
//
// Reading is read-only: a pack is never created or rewritten by reading.
// Damage (see TStorefile) ends the records: entries before it are applied
// and Problem() tells what was found. A text record above 64 KiB ends the
// pack the same way. Writing goes to a temporary file that replaces the
// target only when complete.
//
// Components are found through the translation root (support/PackComponent.h)
// by their paths, without regard to case; the excluded list names
// components no pack may touch, by bare name or by path.
//
// UI thread only.
#include "support/PackComponent.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class TStorefile;

inline const QByteArray kPackSignature = QByteArrayLiteral("QEL LANGUAGE FILE");

// What a pack may hold. A real one carries a few records per component of
// the program's forms (some thousand records, some hundred KiB with its
// flag): a pack far beyond is no pack of ours, and reading it would hold up
// every start. Beyond either bound a pack is refused whole, with a reason.
inline constexpr std::int64_t kMaxPackBytes = std::int64_t{4} << 20;
inline constexpr int kMaxPackRecords = 50000;

// Opens a pack read-only within those bounds, read in one pass. False with
// f.LastError() when it cannot be opened, is no pack or is over a bound.
bool OpenPackForReading(TStorefile& f);

// Record identifiers.
enum : std::int32_t {
  kPackIdCaption = 1,
  kPackIdHint = 2,
  kPackIdStrings = 3,
  kPackShowHintBit = 0x10,
  kPackTranslatedBit = 0x20,
  kPackIdProgramVersion = 512,
  kPackIdImeName = 513,
  kPackIdFontName = 514,
  kPackIdCharset = 515,
  kPackIdReserved516 = 516,  // also the smallest font size of revision 4
  kPackIdReserved517 = 517,
  kPackIdReserved518 = 518,
  kPackIdNameBase = 528,
  kPackIdAlignment = 768,
};

// The newest revision read, and the one written.
inline constexpr std::uint16_t kPackRevision = 4;

struct TPackHeader {
  std::uint16_t Revision = 0;
  std::uint16_t LangID = 0;
  QString DisplayName;
  QString NativeName;
  QString DisplayDetail;
  QStringList Notes;
  QByteArray Flag;  // BMP file image
  std::uint32_t ProgramVersion = 0;
  std::uint8_t Reserved516 = 0;
  QByteArray Reserved517;
  QByteArray Reserved518;
  QString ImeName;
  QString FontName;
  std::uint8_t Charset = 0;
  std::int32_t MinFontSize = 8;
};

// One entry of a pack.
struct TPackEntry {
  QString Path;
  int Type = 0;       // revision 0: the entry's type; else the name record's identifier
  int Alignment = 0;  // revisions 3, 4
  int CaptionId = 0;
  QString Caption;
  int HintId = 0;
  QString Hint;
  int StringsId = 0;
  QStringList Strings;
  bool operator==(const TPackEntry&) const = default;
};

// A pack as read: its header, its code page and its entries.
struct TPackContents {
  TPackHeader Header;
  std::uint32_t CodePage = 0;
  QList<TPackEntry> Entries;
};

// Reads a pack from an open record file (with the pack signature). False
// when it holds fewer than 6 records, its revision is above 4 ("Format not
// supported in this revision", after the header records 0 to 5 were
// stored) or its code page cannot be converted; *problem tells why. True
// otherwise, with *problem telling of damage that ended the entries early.
// `codePageOf` gives the code page of a language identifier.
bool ReadPack(TStorefile& file, TPackContents* pack, QString* problem,
              const std::function<std::uint32_t(std::uint16_t)>& codePageOf);

// Writes a pack of the given revision's layout to `path` (its folder is
// created), texts in `codePage`. `strict`: a text the code page cannot hold
// fails the write instead of getting '?'. False with *error when anything
// could not be written; the target is then as it was.
bool WritePackFile(const QString& path, const TPackHeader& header, const QList<TPackEntry>& entries,
                   std::uint32_t codePage, bool strict, QString* error);

// The pack in memory, as WritePackFile would write it.
bool PackBytes(const TPackHeader& header, const QList<TPackEntry>& entries, std::uint32_t codePage, bool strict,
               QByteArray* out, QString* error);

class TLanguageRecord {
 public:
  // `excluded`: the names and paths no pack may touch (not owned, may be
  // null).
  TLanguageRecord(std::uint16_t writeRevision, TTranslationRoot* root, const QStringList* excluded);

  TPackHeader Header;
  // The code page of the pack read last.
  std::uint32_t CodePage = 0;
  // Hints are stored as "HEX:" + UTF-16LE digits (for hint windows that
  // decode them).
  bool WideHintSupport = false;

  void SetRoot(TTranslationRoot* root) { root_ = root; }
  // Which code page a language uses (tests give one that cannot convert).
  void SetCodePageSource(std::function<std::uint32_t(std::uint16_t)> source);

  // Reads the pack at `path` read-only and applies it. False (nothing
  // applied) when the file is missing, cannot be opened, is no pack, holds
  // fewer than 6 records, has a revision above 4 or a code page that cannot
  // be converted. Problem() tells why, and also of damage that ended an
  // applied pack early.
  bool ApplyLanguagePack(const QString& path);
  // The same on a pack already read.
  void Apply(const TPackContents& pack);

  // Writes the header and the current texts of every component (the base
  // pack). False with Problem() when the file could not be written whole.
  bool WriteLanguagePack(const QString& path);
  // The entries WriteLanguagePack writes.
  QList<TPackEntry> CurrentEntries() const;

  const QString& Problem() const { return problem_; }

  // (path, component) of every component the root holds that no excluded
  // name or path names, in the root's order.
  static QList<TPackTarget> CollectComponents(const TTranslationRoot& root, const QStringList& excluded);

 private:
  std::uint16_t writeRevision_;
  TTranslationRoot* root_;
  const QStringList* excluded_;
  std::function<std::uint32_t(std::uint16_t)> codePageOf_;
  QString problem_;
};
