/*
 * Reads, applies and writes language packs, which are TStorefile record files. ReadPack turns a
 * file into a TPackContents: a header whose first record packs the revision and language
 * identifier, then entries laid out as that revision dictates. TLanguageRecord::ApplyLanguagePack
 * opens a pack read-only, reads it, and Apply pushes captions, hints, string lists, fonts and
 * alignment into the components the translation root offers, skipping excluded names. In the other
 * direction CurrentEntries collects the components' present texts, PackBytes lays them out in
 * memory and WritePackFile replaces the file in one step. Mismatches found while applying go to
 * LocalizationMessage, whose handler is process-wide and guarded by a mutex.
 */
#include "support/LanguagePack.h"

#include "platform/file_replace.h"
#include "platform/files.h"
#include "support/CodePages.h"
#include "support/RecordFile.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

// ---- localization messages ---------------------------------------------------

namespace {

// Function-local statics exist from first use, so the mutex and handler are ready even when called
// during static initialisation of other files.
std::mutex& MessageMutex() {
  static std::mutex m;
  return m;
}

std::function<void(const QString&)>& MessageHandler() {
  static std::function<void(const QString&)> handler;
  return handler;
}

const QString kCrLf = QStringLiteral("\r\n");

}  // namespace

void LocalizationMessage(const QString& text) {
  // The handler is copied under the lock and called outside it, so a handler may itself call
  // SetLocalizationMessageHandler without deadlocking.
  std::function<void(const QString&)> h;
  {
    const std::lock_guard lock(MessageMutex());
    h = MessageHandler();
  }
  if (h) h(text);
  else qDebug().noquote() << text;
}

void SetLocalizationMessageHandler(std::function<void(const QString&)> handler) {
  const std::lock_guard lock(MessageMutex());
  MessageHandler() = std::move(handler);
}

QStringList TStorePackComponent::Strings() const { return store_ ? store_->Items() : QStringList(); }

void TStorePackComponent::ApplyStrings(const QStringList& lines) {
  if (!store_) return;
  // ApplyPackLines returns the numbers of the lines whose arguments differ from the design text;
  // each is reported with the component's name and that line's design text.
  for (int line : store_->ApplyPackLines(lines))
    LocalizationMessage(QStringLiteral("Localization error: line %1 of (TTextStorage) %2 takes other arguments than "
                                       "\"%3\"; the English text stays")
                            .arg(line)
                            .arg(name_, store_->DesignItems().value(line)));
}

// ---- reading -------------------------------------------------------------------

namespace {

// Reads records in file order; only a failed string read sets stopped_, which then also ends the
// AtEnd loops.
class Reader {
 public:
  Reader(TStorefile& f, std::uint32_t codePage) : f_(f), cp_(codePage) {}

  bool AtEnd() const { return f_.Eof() || stopped_; }
  bool Stopped() const { return stopped_; }

  QByteArray Bytes(std::int32_t* id = nullptr) {
    QByteArray b;
    bool ok = true;
    // ReadString returns the record's id, which callers keep as entry types and flag bits.
    const std::int32_t i = f_.ReadString(&b, true, &ok);
    if (!ok) stopped_ = true;
    if (id) *id = i;
    return b;
  }
  QString Text(std::int32_t* id = nullptr) { return Decode(Bytes(id), cp_); }
  std::int32_t Int(std::int32_t* id = nullptr) {
    std::int32_t v = 0;
    const std::int32_t i = f_.ReadInteger(&v, true);
    if (id) *id = i;
    return v;
  }
  // A text that cannot be converted decodes to an empty string rather than failing the read.
  static QString Decode(const QByteArray& b, std::uint32_t cp) { return CodePageToWide(b, cp).value_or(QString()); }
  static QStringList Lines(const QString& text) {
    // An empty text gives no lines instead of one empty line; otherwise lines are split on CR LF.
    return text.isEmpty() ? QStringList() : text.split(kCrLf);
  }

 private:
  TStorefile& f_;
  std::uint32_t cp_;
  bool stopped_ = false;
};

}  // namespace

bool ReadPack(TStorefile& file, TPackContents* pack, QString* problem,
              const std::function<std::uint32_t(std::uint16_t)>& codePageOf) {
  *pack = TPackContents();
  problem->clear();
  if (file.RecordCount() < 6) {
    *problem = file.Damaged() ? file.Problem() : QStringLiteral("the pack holds fewer than 6 records");
    return false;
  }
  file.First();
  TPackHeader& h = pack->Header;
  std::int32_t head = 0;
  // The first record is read as 4 raw little-endian bytes: 07 04 02 00 gives head 0x00020407,
  // LangID 0x0407 and Revision 2. A record shorter than 4 bytes counts as revision 0.
  std::int64_t max = 4;
  unsigned char bytes[4] = {0, 0, 0, 0};
  file.ReadBuffer(bytes, &max, true);
  head = std::int32_t(std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
                      std::uint32_t(bytes[3]) << 24);
  h.LangID = std::uint16_t(head & 0xFFFF);
  h.Revision = max < 4 ? 0 : std::uint16_t(std::uint32_t(head) >> 16);
  // The code page follows from the language identifier and is checked before any text is decoded.
  pack->CodePage = codePageOf(h.LangID);
  if (!CodePageSupported(pack->CodePage)) {
    *problem = QStringLiteral("the pack's code page %1 cannot be converted").arg(pack->CodePage);
    return false;
  }
  Reader r(file, pack->CodePage);
  h.DisplayName = r.Text();
  h.NativeName = r.Text();
  h.DisplayDetail = r.Text();
  h.Notes = Reader::Lines(r.Text());
  h.Flag = r.Bytes();
  // Checked only after the header texts are read, so a pack too new for this program still leaves
  // its names in *pack.
  if (h.Revision > kPackRevision) {
    *problem = QStringLiteral("Format not supported in this revision");
    return false;
  }
  if (r.Stopped()) {
    *problem = file.Problem();
    return false;
  }

  // Revision 0: each entry opens with a UTF-8 path record whose id is the entry type. Types 6 to
  // 11 and 13 carry a caption and a hint, type 11 also a list; type 12 carries a UTF-8 list;
  // others carry only the path.
  if (h.Revision == 0) {
    h.Charset = 1;
    while (!r.AtEnd()) {
      TPackEntry e;
      std::int32_t type = 0;
      e.Path = Reader::Decode(r.Bytes(&type), kUtf8CodePage);
      e.Type = type;
      bool complete = true;
      // Too few records left marks the entry incomplete; its records are still read so the reader
      // stays in step, but the entry is dropped.
      auto need = [&](int n) { complete = complete && file.RecordCount() - file.RecordIndex() >= n; };
      if ((type >= 6 && type <= 11) || type == 13) {
        need(type == 11 ? 3 : 2);
        e.Caption = r.Text();
        e.Hint = r.Text();
        if (type == 11) e.Strings = Reader::Lines(r.Text());
      } else if (type == 12) {
        need(1);
        e.Strings = Reader::Lines(Reader::Decode(r.Bytes(), kUtf8CodePage));
      }
      if (complete && !r.Stopped()) pack->Entries << e;
    }
  } else {
    // Revision 1 and later: version, then from revision 2 three reserved records, IME name, font
    // name, charset, and a minimum font size only at revision 4 (9 otherwise).
    h.ProgramVersion = std::uint32_t(r.Int());
    if (h.Revision >= 2) {
      h.Reserved516 = std::uint8_t(r.Int() & 0xFF);
      h.Reserved517 = r.Bytes();
      h.Reserved518 = r.Bytes();
    }
    h.ImeName = r.Text();
    h.FontName = r.Text();
    h.Charset = std::uint8_t(r.Int() & 0xFF);
    h.MinFontSize = h.Revision == 4 ? r.Int() : 9;
    // After the path each entry has caption, hint and strings, plus alignment from revision 3: 4
    // records, else 3.
    const int after = h.Revision >= 3 ? 4 : 3;
    while (!r.AtEnd()) {
      TPackEntry e;
      std::int32_t id = 0;
      // The path record's id becomes Type; the caption, hint and strings ids keep the translated
      // and show-hint bits that Apply tests.
      e.Path = r.Text(&id);
      e.Type = id;
      const bool complete = file.RecordCount() - file.RecordIndex() >= after;
      if (h.Revision >= 3) e.Alignment = r.Int();
      e.Caption = r.Text(&e.CaptionId);
      e.Hint = r.Text(&e.HintId);
      e.Strings = Reader::Lines(r.Text(&e.StringsId));
      if (complete && !r.Stopped()) pack->Entries << e;
    }
  }
  // A file damaged past the header still returns true with the entries read so far, its problem
  // reported alongside.
  if (file.Damaged()) *problem = file.Problem();
  return true;
}

// ---- writing -------------------------------------------------------------------

namespace {

// Keeps the first failure's message; after it, Bytes and Int write nothing, so a failing pack
// stops growing.
class Writer {
 public:
  Writer(TStorefile& f, std::uint32_t cp, bool strict) : f_(f), cp_(cp), strict_(strict) {}
  bool Ok() const { return ok_; }
  const QString& Error() const { return error_; }

  void Bytes(std::int32_t id, const QByteArray& b) {
    // WriteString and WriteInteger return 0 when the record was not written.
    if (ok_ && f_.WriteString(id, b) == 0) Fail(f_.LastError().isEmpty() ? QStringLiteral("write failed") : f_.LastError());
  }
  void Text(std::int32_t id, const QString& t) {
    // strict is passed to WideToCodePage; a text it cannot convert fails the whole pack.
    const auto b = WideToCodePage(t, cp_, strict_);
    if (!b) {
      Fail(QStringLiteral("\"%1\" cannot be written in code page %2").arg(t).arg(cp_));
      return;
    }
    Bytes(id, *b);
  }
  void Int(std::int32_t id, std::int32_t v) {
    if (ok_ && f_.WriteInteger(id, v) == 0) Fail(QStringLiteral("write failed"));
  }

 private:
  void Fail(const QString& e) {
    if (ok_) error_ = e;
    ok_ = false;
  }
  TStorefile& f_;
  std::uint32_t cp_;
  bool strict_;
  bool ok_ = true;
  QString error_;
};

}  // namespace

bool PackBytes(const TPackHeader& h, const QList<TPackEntry>& entries, std::uint32_t codePage, bool strict,
               QByteArray* out, QString* error) {
  // Checked before *out is cleared, so an unsupported code page leaves it as it was.
  if (!CodePageSupported(codePage)) {
    *error = QStringLiteral("code page %1 cannot be converted").arg(codePage);
    return false;
  }
  out->clear();
  // The pack is built in memory, so a failure never leaves a half-written file on disk.
  QBuffer buffer(out);
  buffer.open(QIODevice::ReadWrite);
  TStorefile f(kPackSignature);
  if (!f.OpenDevice(&buffer)) {
    *error = QStringLiteral("the pack cannot be built");
    return false;
  }
  Writer w(f, codePage, strict);
  const std::uint16_t rev = h.Revision;
  // Mirrors ReadPack's head: revision 4 with LangID 0x0409 gives 0x00040409.
  w.Int(0, std::int32_t(std::uint32_t(rev) << 16 | h.LangID));
  w.Text(1, h.DisplayName);
  w.Text(2, h.NativeName);
  w.Text(3, h.DisplayDetail);
  w.Text(4, h.Notes.join(kCrLf));
  w.Bytes(5, h.Flag);
  // Header records follow ReadPack's order exactly, since the reader takes header records by
  // position, not by id.
  if (rev >= 1) {
    w.Int(kPackIdProgramVersion, std::int32_t(h.ProgramVersion));
    if (rev >= 2) {
      w.Int(kPackIdReserved516, h.Reserved516);
      w.Bytes(kPackIdReserved517, h.Reserved517);
      w.Bytes(kPackIdReserved518, h.Reserved518);
    }
    w.Text(kPackIdImeName, h.ImeName);
    w.Text(kPackIdFontName, h.FontName);
    w.Int(kPackIdCharset, h.Charset);
    if (rev >= 4) w.Int(kPackIdReserved516, h.MinFontSize);
  }
  for (const TPackEntry& e : entries) {
    // Revision 0 writes the path in UTF-8 with the type as its id, and a type 12 list in UTF-8
    // rather than the pack's code page, as ReadPack expects.
    if (rev == 0) {
      w.Bytes(e.Type, e.Path.toUtf8());
      if ((e.Type >= 6 && e.Type <= 11) || e.Type == 13) {
        w.Text(kPackIdCaption, e.Caption);
        w.Text(kPackIdHint, e.Hint);
        if (e.Type == 11) w.Text(kPackIdStrings, e.Strings.join(kCrLf));
      } else if (e.Type == 12) {
        w.Bytes(kPackIdStrings, e.Strings.join(kCrLf).toUtf8());
      }
      continue;
    }
    w.Text(e.Type, e.Path);
    if (rev >= 3) w.Int(kPackIdAlignment, e.Alignment);
    w.Text(e.CaptionId, e.Caption);
    w.Text(e.HintId, e.Hint);
    w.Text(e.StringsId, e.Strings.join(kCrLf));
  }
  // Closing flushes the records; its failure is reported only when the writer had none, so the
  // first error wins.
  if (!f.SetOpen(false) && w.Ok()) {
    *error = QStringLiteral("the pack cannot be built");
    return false;
  }
  if (!w.Ok()) *error = w.Error();
  return w.Ok();
}

namespace {

bool ReplaceFile(const QString& path, const QByteArray& bytes, QString* error) {
  if (plat::ReplaceFileContents(path, bytes)) return true;
  *error = plat::ErrorText(errno);
  return false;
}

}  // namespace

bool WritePackFile(const QString& path, const TPackHeader& header, const QList<TPackEntry>& entries,
                   std::uint32_t codePage, bool strict, QString* error) {
  QByteArray bytes;
  if (!PackBytes(header, entries, codePage, strict, &bytes, error)) return false;
  const QFileInfo info(path);
  // Missing parent folders are created first; a folder already standing at the path is refused.
  if (!QDir().mkpath(info.absolutePath())) {
    *error = QStringLiteral("the folder \"%1\" cannot be created").arg(info.absolutePath());
    return false;
  }
  if (info.isDir()) {
    *error = QStringLiteral("a folder of that name is in the way");
    return false;
  }
  return ReplaceFile(info.absoluteFilePath(), bytes, error);
}

// ---- the record ------------------------------------------------------------------

TLanguageRecord::TLanguageRecord(std::uint16_t writeRevision, TTranslationRoot* root, const QStringList* excluded)
    : writeRevision_(writeRevision), root_(root), excluded_(excluded), codePageOf_(LanguageCodePage) {}

void TLanguageRecord::SetCodePageSource(std::function<std::uint32_t(std::uint16_t)> source) {
  // An empty source falls back to LanguageCodePage, so codePageOf_ is never empty.
  codePageOf_ = source ? std::move(source) : std::function<std::uint32_t(std::uint16_t)>(LanguageCodePage);
}

QList<TPackTarget> TLanguageRecord::CollectComponents(const TTranslationRoot& root, const QStringList& excluded) {
  QList<TPackTarget> out;
  for (const TPackTarget& t : root.Components()) {
    // The bare name is what follows the last '.', the whole path when there is none; either form
    // in the list, in any case, excludes the component.
    const QString bare = t.path.mid(t.path.lastIndexOf(u'.') + 1);
    if (excluded.contains(bare, Qt::CaseInsensitive) || excluded.contains(t.path, Qt::CaseInsensitive)) continue;
    out << t;
  }
  return out;
}

bool OpenPackForReading(TStorefile& f) {
  // The read limits cap the pack's size and record count before any record is read.
  f.SetReadOnly(true);
  f.SetReadLimits(kMaxPackBytes, kMaxPackRecords);
  return f.SetOpen(true);
}

bool TLanguageRecord::ApplyLanguagePack(const QString& path) {
  problem_.clear();
  TStorefile f(kPackSignature, path);
  if (!OpenPackForReading(f)) {
    problem_ = f.LastError().isEmpty() ? QStringLiteral("the pack cannot be opened") : f.LastError();
    return false;
  }
  TPackContents pack;
  QString problem;
  const bool ok = ReadPack(f, &pack, &problem, codePageOf_);
  // The file is closed before Apply, so it is not held open while components change.
  f.SetOpen(false);
  // Even a refused pack leaves the header records it reached, as a
  // revision the program does not know still names its language.
  Header = pack.Header;
  CodePage = pack.CodePage;
  problem_ = problem;
  // A refused pack leaves every component as it was.
  if (!ok) return false;
  Apply(pack);
  return true;
}

void TLanguageRecord::Apply(const TPackContents& pack) {
  // Header and CodePage are set again here as Apply is also reachable without ApplyLanguagePack.
  Header = pack.Header;
  CodePage = pack.CodePage;
  if (!root_) return;
  const QStringList none;
  const QList<TPackTarget> targets = CollectComponents(*root_, excluded_ ? *excluded_ : none);
  // Indexed once: a pack's entries are many.
  QHash<QString, TPackComponent*> byPath;
  // Keys are case-folded, so path matching ignores case; of two targets with the same folded path
  // the later one wins.
  for (const TPackTarget& t : targets) byPath.insert(t.path.toCaseFolded(), t.component);
  auto find = [&](const QString& path) -> TPackComponent* { return byPath.value(path.toCaseFolded(), nullptr); };
  const TPackHeader& h = pack.Header;

  // Revision 0 only fills non-empty captions and hints and lists; fonts, alignment and mismatch
  // messages do not apply to it.
  if (h.Revision == 0) {
    for (const TPackEntry& e : pack.Entries) {
      TPackComponent* c = find(e.Path);
      if (!c) continue;
      if ((e.Type >= 6 && e.Type <= 11) || e.Type == 13) {
        if (!e.Caption.isEmpty() && c->HasCaption()) c->SetCaption(e.Caption);
        if (!e.Hint.isEmpty() && c->HasHint()) c->SetHint(e.Hint);
        if (e.Type == 11 && c->HasStrings()) c->ApplyStrings(e.Strings);
      } else if (e.Type == 12 && c->HasStrings()) {
        c->ApplyStrings(e.Strings);
      }
    }
    return;
  }

  // Fonts first, measured against the main window's font before anything
  // changes.
  const QString mainFont = root_->MainFontName();
  for (const TPackTarget& t : targets) {
    TPackComponent* c = t.component;
    if (!c->HasFont()) continue;
    if (!h.FontName.isEmpty() && c->FontName() == mainFont) c->SetFontName(h.FontName);
    if (h.Revision == 4 && c->FontSize() > 0 && c->FontSize() < h.MinFontSize) c->SetFontSize(h.MinFontSize);
  }

  // A text applies only when its id is positive and has the translated bit; id 0, written for
  // empty lists, never does.
  auto translated = [](int id) { return id > 0 && (id & kPackTranslatedBit); };
  for (const TPackEntry& e : pack.Entries) {
    TPackComponent* c = find(e.Path);
    if (!c) continue;
    const QString name = e.Path.mid(e.Path.lastIndexOf(u'.') + 1);
    // Only alignment codes 1 and 2 are applied; any other value leaves the alignment as it is.
    if (h.Revision >= 3 && (e.Alignment == 1 || e.Alignment == 2) && c->HasAlignment()) c->SetAlignmentCode(e.Alignment);
    if (translated(e.CaptionId)) {
      if (c->HasCaption()) c->SetCaption(e.Caption);
      else if (!e.Caption.isEmpty())
        LocalizationMessage(QStringLiteral("Localization error: Caption property in (%1) %2 no longer exist. "
                                           "Missing text \"%3\"")
                                .arg(c->ClassName(), name, e.Caption));
    }
    if (translated(e.HintId) && c->HasHint()) {
      // With WideHintSupport the hint is set in its hex-encoded form.
      c->SetHint(WideHintSupport ? EncodeHexHint(e.Hint) : e.Hint);
      // Visibility follows the show-hint bit stored with the hint's id.
      if (c->HasShowHint()) c->SetShowHint(e.HintId & kPackShowHintBit);
    }
    if (translated(e.StringsId)) {
      if (c->HasStrings()) {
        c->ApplyStrings(e.Strings);
      } else if (!e.Strings.isEmpty()) {
        LocalizationMessage(QStringLiteral("Localization error: stringlist property in (%1) %2 no longer exist, "
                                           "dumped text \"%3\"")
                                .arg(c->ClassName(), name, e.Strings.join(kCrLf)));
      }
    }
  }
}

QList<TPackEntry> TLanguageRecord::CurrentEntries() const {
  QList<TPackEntry> entries;
  if (!root_) return entries;
  const QStringList none;
  for (const TPackTarget& t : CollectComponents(*root_, excluded_ ? *excluded_ : none)) {
    const TPackComponent* c = t.component;
    TPackEntry e;
    e.Path = t.path;
    // A hint of only white space counts as none; a list counts whenever the property exists, even
    // when empty.
    const bool caption = c->HasCaption() && !c->Caption().isEmpty();
    const bool hint = c->HasHint() && !c->Hint().trimmed().isEmpty();
    const bool strings = c->HasStrings();
    const int k = int(caption) + int(hint) + int(strings);
    if (k == 0) continue;
    // The type counts the properties carried: caption and strings give kPackIdNameBase + 2.
    e.Type = kPackIdNameBase + k;
    if (caption) {
      e.CaptionId = kPackIdCaption;
      e.Caption = c->Caption();
    }
    if (hint) {
      // The show-hint bit is set when the component has no ShowHint property or it is on.
      e.HintId = !c->HasShowHint() || c->ShowHint() ? kPackIdHint | kPackShowHintBit : kPackIdHint;
      e.Hint = c->Hint();
    }
    if (strings) {
      e.Strings = c->Strings();
      // An empty list gets id 0, so the reader's translated test skips it and never empties a
      // list.
      e.StringsId = e.Strings.join(kCrLf).isEmpty() ? 0 : kPackIdStrings;
    }
    entries << e;
  }
  return entries;
}

bool TLanguageRecord::WriteLanguagePack(const QString& path) {
  problem_.clear();
  // A copy of the header takes writeRevision_, so Header keeps the revision read; the code page
  // follows LangID and conversion is not strict.
  TPackHeader h = Header;
  h.Revision = writeRevision_;
  QString error;
  if (!WritePackFile(path, h, CurrentEntries(), codePageOf_(h.LangID), false, &error)) {
    problem_ = QStringLiteral("\"%1\" could not be written: %2").arg(QDir::toNativeSeparators(path), error);
    return false;
  }
  return true;
}
