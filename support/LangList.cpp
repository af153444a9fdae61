/*
 * Keeps the list of language packs found in the language folder and switches the program between
 * them. ScanLanguagePacks fills the entries from the files PackFile names, and SetLanguageIndex
 * applies one entry through current_, which writes into the translation root, then saves its code
 * under RegKey when Autoload is on. LoadSavedLanguage, SelectLanguageCode,
 * SelectUserDefaultLanguage and Restore all end in SetLanguageIndex, and State with Restore put an
 * earlier choice back. base_ and current_ hold excluded_ by pointer, so SetExcludedComps reaches
 * both records. Activate runs the first scan and load once, optionally writing the base pack
 * before them.
 */
#include "support/LangList.h"

#include "platform/registry.h"
#include "support/CodePages.h"
#include "support/Languages.h"
#include "support/RecordFile.h"
#include "support/SafeFormat.h"
#include "support/VersionInfo.h"
#include "support/VersionNumbers.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// The largest flag picture read (a flag is a few kilobytes).
constexpr std::int64_t kMaxFlagBytes = 1 << 20;

// Upper-case hexadecimal, padded with zeros to `digits`: Hex(0x407, 8) gives "00000407".
QString Hex(std::uint32_t value, int digits) {
  return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// Appends '/' only when it is missing, so joining a folder and a name never doubles or drops the
// separator.
QString WithSlash(QString folder) {
  if (!folder.endsWith(u'/')) folder += u'/';
  return folder;
}

}  // namespace

// base_ and current_ take the address of excluded_, not a copy, so a later SetExcludedComps
// changes what both records skip; userLanguage_ starts as UserDefaultLangId and so is never empty.
TLangList::TLangList(const QString& name, QObject* owner)
    : QObject(owner),
      base_(kPackRevision, nullptr, &excluded_),
      current_(kPackRevision, nullptr, &excluded_),
      userLanguage_(UserDefaultLangId) {
  setObjectName(name);
}

TLangList::~TLangList() = default;

// Keeps the first spelling of names that differ only in case, then sorts without regard to case:
// {"b", "A", "a"} becomes {"A", "b"}.
void TLangList::SetExcludedComps(const QStringList& names) {
  QStringList sorted;
  for (const QString& n : names)
    if (!sorted.contains(n, Qt::CaseInsensitive)) sorted << n;
  std::sort(sorted.begin(), sorted.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  excluded_ = sorted;
}

void TLangList::SetWideHintSupport(bool on) {
  base_.WideHintSupport = on;
  current_.WideHintSupport = on;
}

void TLangList::SetTranslationRoot(TTranslationRoot* root) {
  base_.SetRoot(root);
  current_.SetRoot(root);
}

void TLangList::SetProgramFolder(const QString& folder) { programFolder_ = folder; }

void TLangList::SetUserLanguageSource(std::function<std::uint16_t()> source) {
  // An empty function falls back to UserDefaultLangId, so SelectUserDefaultLanguage can always
  // call userLanguage_.
  userLanguage_ = source ? std::move(source) : std::function<std::uint16_t()>(UserDefaultLangId);
}

void TLangList::Problem(const QString& format, const QVariantList& args) {
  // The English format is first translated through textSource_ when one is set, then filled; the
  // text is kept for LastProblem before OnProblem sees it, and goes to the warning log only when
  // no OnProblem is set.
  const QString text = SafeWideFormat(textSource_ ? textSource_(format) : format, args);
  lastProblem_ = text;
  if (OnProblem) OnProblem(text);
  else qWarning().noquote() << text;
}

// ---- files ------------------------------------------------------------------------

QString TLangList::LanguageFolder() const {
  // An empty programFolder_ means the application's folder. With program "dir/" and SubDir "Lang"
  // the tries are "dir/Lang/", then "dir/system/Lang/", and otherwise the current folder plus
  // "Lang/", which is returned even when it does not exist.
  const QString program =
      WithSlash(programFolder_.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder_);
  if (QFileInfo(program + SubDir).isDir()) return WithSlash(program + SubDir);
  if (QFileInfo(program + QStringLiteral("system/") + SubDir).isDir())
    return WithSlash(program + QStringLiteral("system/") + SubDir);
  return WithSlash(QDir::currentPath()) + WithSlash(SubDir);
}

QString TLangList::PackFile(std::uint32_t code) const {
  // The full 32-bit code is used: variant 1 of 0x0407 is 0x00010407, whose file is FilePrefix +
  // "00010407.SPK".
  return LanguageFolder() + FilePrefix + Hex(code, 8) + QStringLiteral(".SPK");
}

QString TLangList::PackFileName(std::uint32_t code, const QString& infix) const {
  // Only the low 16 bits are kept, so with the infix "0000" every variant names the variant 0
  // file: code 0x00010407 gives FilePrefix + "00000407.SPK".
  return LanguageFolder() + FilePrefix + infix + Hex(code & 0xFFFF, 4) + QStringLiteral(".SPK");
}

QString TLangList::OriginalPackFile() const { return LanguageFolder() + FilePrefix + QStringLiteral("ORIGINAL.SPK"); }

// ---- the list ---------------------------------------------------------------------

bool TLangList::ScanLanguagePacks() {
  entries_.clear();
  bool any = false;
  // Languages are taken in table order from index 1; for each, variants rise from 0 and the first
  // missing file ends that language, so a gap hides every later variant.
  for (int t = 1; t < kLangCount; ++t) {
    const std::uint16_t id = LangTableEntry(t).id;
    for (std::uint32_t variant = 0; variant <= 0xFFFF; ++variant) {
      const std::uint32_t code = variant << 16 | id;
      const QString path = PackFile(code);
      if (!QFileInfo::exists(path)) break;
      TStorefile f(kPackSignature, path);
      // A pack that will not open is reported and skipped, but the language's later variants are
      // still tried.
      if (!OpenPackForReading(f)) {
        Problem(QStringLiteral("The language pack \"%s\" is not listed: %s"), {path, f.LastError()});
        continue;
      }
      // Set as soon as a pack opens, even when the code page check below then keeps it off the
      // list.
      any = true;
      std::int32_t head = 0;
      // The upper 16 bits of the first record hold the pack revision; the native name is read only
      // to step past its record.
      f.ReadInteger(&head, true);
      QByteArray name, native, detail;
      f.ReadString(&name, true);
      f.ReadString(&native, true);
      f.ReadString(&detail, true);
      const std::uint32_t cp = LanguageCodePage(code);
      const auto wideName = CodePageToWide(name, cp);
      const auto wideDetail = CodePageToWide(detail, cp);
      if (!wideName || !wideDetail) {
        Problem(QStringLiteral("The language pack \"%s\" is not listed: its code page %d cannot be converted."),
                {path, int(cp)});
        continue;
      }
      QString text = *wideName + QStringLiteral(" - ") + *wideDetail;
      // From revision 1 on (head at least 0x10000) record 6 holds the program version, shown as
      // "Name [version] - Detail".
      if (head >= 0x10000) {
        f.GotoRecord(6);
        std::int32_t version = 0;
        f.ReadInteger(&version, true);
        text = *wideName + QStringLiteral(" [") + VersionIntToStr(std::uint32_t(version)) + QStringLiteral("] - ") +
               *wideDetail;
      }
      entries_.push_back({text, code});
    }
  }
  return any;
}

QString TLangList::DisplayText(int index) const {
  return index >= 0 && index < Count() ? entries_[index].text : QString();
}

std::uint32_t TLangList::LanguageCode(int index) const {
  return index >= 0 && index < Count() ? entries_[index].code : 0;
}

// ---- choosing -----------------------------------------------------------------------

bool TLangList::SetLanguageIndex(int index) {
  // A bad index returns before the event fires; the old code passed to BeforeLanguageSwitch is 0
  // while languageIndex_ lies outside the list, as before any scan.
  if (index < 0 || index >= Count()) return false;
  bool canChange = true;
  if (BeforeLanguageSwitch) BeforeLanguageSwitch(LanguageCode(languageIndex_), LanguageCode(index), &canChange);
  if (!canChange) return false;
  // The index changes before the pack is read, so after a failed apply LanguageIndex names the
  // tried entry while Applied is false.
  languageIndex_ = index;
  const QString path = PackFile(LanguageCode(index));
  applied_ = current_.ApplyLanguagePack(path);
  // A pack that applied can still leave a problem (a damaged tail), so this is reported whether or
  // not it applied.
  if (!current_.Problem().isEmpty())
    Problem(QStringLiteral("Language pack \"%s\": %s"), {path, current_.Problem()});
  if (!applied_) return false;
  // Only a pack that applied becomes the saved language.
  if (Autoload) SaveLanguage();
  if (AfterLanguageSwitch) AfterLanguageSwitch();
  return true;
}

bool TLangList::LoadSavedLanguage() {
  if (!RegKey.isEmpty()) {
    // The current user is asked before the local machine, and the first key holding the value
    // decides: its code is selected even when no entry matches, and the user's own language is
    // then not tried.
    for (const plat::RegRoot root : {plat::RegRoot::CurrentUser, plat::RegRoot::LocalMachine}) {
      const auto key = plat::RegKey::Open(root, RegKey);
      if (key && key->ValueExists(objectName())) return SelectLanguageCode(key->ReadDWord(objectName()));
    }
  }
  return SelectUserDefaultLanguage();
}

bool TLangList::SelectLanguageCode(std::uint32_t code) {
  // Each mask is tried over the whole list before a looser one. Code 0x00010807 against entries
  // 0x0407 and 0x00010407: neither the full code nor the low 16 bits match, but the low 10 bits
  // are 0x007 in both, so the first entry, 0x0407, is chosen. True means an entry matched,
  // whatever SetLanguageIndex returned.
  for (const std::uint32_t mask : {0xFFFFFFFFu, 0xFFFFu, 0x3FFu})
    for (int i = 0; i < Count(); ++i)
      if ((entries_[i].code & mask) == (code & mask)) {
        SetLanguageIndex(i);
        return true;
      }
  return false;
}

bool TLangList::SelectUserDefaultLanguage() {
  const std::uint32_t id = userLanguage_();
  // No full-code pass, as the user's identifier has no variant bits: 0x0807 picks the first entry
  // whose low 16 bits are 0x0807, else the first whose low 10 bits are 0x007.
  for (const std::uint32_t mask : {0xFFFFu, 0x3FFu})
    for (int i = 0; i < Count(); ++i)
      if ((entries_[i].code & mask) == (id & mask)) {
        SetLanguageIndex(i);
        return true;
      }
  return false;
}

bool TLangList::SaveLanguage() {
  // The result only tells whether RegKey is set; a key that could not be created still gives true.
  if (RegKey.isEmpty()) return false;
  if (const auto key = plat::RegKey::Create(plat::RegRoot::CurrentUser, RegKey))
    key->WriteDWord(objectName(), LanguageCode(languageIndex_));
  return true;
}

std::optional<std::uint32_t> TLangList::SavedCode() const {
  if (RegKey.isEmpty()) return std::nullopt;
  const auto key = plat::RegKey::Open(plat::RegRoot::CurrentUser, RegKey);
  if (!key || !key->ValueExists(objectName())) return std::nullopt;
  return key->ReadDWord(objectName());
}

// Saved is read from the registry at this call, so a State taken before a switch under Autoload
// keeps the code saved before that switch.
TLangList::TState TLangList::State() const { return {languageIndex_, applied_, SavedCode()}; }

void TLangList::Restore(const TState& state) {
  // Applies again only when the entry differs or its pack no longer applies, so restoring an
  // unchanged state leaves the windows alone.
  if (state.Applied) {
    if (languageIndex_ != state.Index || !applied_) SetLanguageIndex(state.Index);
  } else if (applied_) {
    // The state had no pack applied but one is now: the English entry, found with
    // SelectLanguageCode's masks, brings back the program's own texts; with no English entry
    // nothing changes.
    constexpr std::uint32_t kEnglish = 0x0409;
    SelectLanguageCode(kEnglish);
  }
  // The registry is touched only when saving is on and the value differs; the optionals compare
  // equal when both are empty.
  if (!Autoload || RegKey.isEmpty() || SavedCode() == state.Saved) return;
  if (state.Saved) {
    if (const auto key = plat::RegKey::Create(plat::RegRoot::CurrentUser, RegKey))
      key->WriteDWord(objectName(), *state.Saved);
  } else if (const auto key = plat::RegKey::Open(plat::RegRoot::CurrentUser, RegKey)) {
    // The state had nothing saved, so the value is removed again.
    key->DeleteValue(objectName());
  }
}

QString TLangList::CurrentLanguageName() const { return applied_ ? current_.Header.NativeName : QString(); }

QByteArray TLangList::LanguageFlag(std::uint32_t code) const {
  TStorefile f(kPackSignature, PackFileName(code, QStringLiteral("0000")));
  // Fewer than 6 records means there is no flag record, which has index 5.
  if (!OpenPackForReading(f) || f.RecordCount() < 6) return {};
  f.GotoRecord(5);
  const std::int64_t n = f.DataSize();
  // A size of zero, or above kMaxFlagBytes, gives an empty picture rather than a large allocation.
  if (n <= 0 || n > kMaxFlagBytes) return {};
  QByteArray bmp(qsizetype(n), '\0');
  std::int64_t max = n;
  f.ReadBuffer(bmp.data(), &max, false);
  // ReadBuffer may deliver less than asked; the array shrinks to the count it wrote back into max.
  bmp.resize(qsizetype(max));
  return bmp;
}

// ---- the base pack and the first activation -------------------------------------------

bool TLangList::WriteOriginalPack() {
  // LangID becomes 0 and the names, notes and flag are emptied; the version, IME name, font and
  // charset set through the SetPack setters stay.
  base_.Header.LangID = 0;
  base_.Header.DisplayName.clear();
  base_.Header.NativeName.clear();
  base_.Header.DisplayDetail.clear();
  base_.Header.Notes.clear();
  base_.Header.Flag.clear();
  if (base_.WriteLanguagePack(OriginalPackFile())) return true;
  Problem(QStringLiteral("The language pack of the program's own texts: %s"), {base_.Problem()});
  return false;
}

bool TLangList::Activate(bool writeBasePack) {
  // activated_ is set even when the base pack failed, so later calls return true without writing
  // it again.
  if (activated_) return true;
  bool ok = true;
  if (writeBasePack) {
    ScanLanguagePacks();
    TVersionInfo version;
    version.UseOwnModule();
    // Set just before writing, so the base pack carries this module's own file version.
    SetPackVersion(version.FileVersionInt());
    ok = WriteOriginalPack();
  }
  ScanLanguagePacks();
  if (Autoload) LoadSavedLanguage();
  activated_ = true;
  return ok;
}
