#pragma once
// TLangList: the program's languages.
//
// It lists the language packs in the language folder (the folder SubDir
// beside the program, else "system/" + SubDir beside it, else SubDir in the
// current folder), one entry per pack with a display text and a pack code:
// (variant << 16) | Windows language identifier, the variant counting the
// packs of one language from 0. A pack's file is FilePrefix + the code as 8
// upper-case hexadecimal digits + ".SPK" ("PTV_00000407.SPK" is variant 0 of
// German); entries follow the order of the language table, variants in
// turn, and a language's variants end at the first missing file.
//
// At the program's first activation (Activate) it selects the language
// saved in the registry (the DWORD value named after the list, under
// RegKey, of the current user, else of the local machine) or else the
// user's own language, and applies its pack to every form through the
// translation root. Each switch is announced before (BeforeLanguageSwitch,
// which may refuse it) and after (AfterLanguageSwitch, only when the pack
// applied). The choice is saved only once its pack has applied, so a
// missing or broken pack never becomes the saved language.
//
// The base pack, FilePrefix + "ORIGINAL.SPK", carries the program's own
// texts untranslated; Activate writes it when asked (the option "co"). Its
// name is no pack code, so it is never listed.
//
// Problems a user may want to know of (a damaged pack, one whose code page
// cannot be converted, a base pack that could not be written) go to
// OnProblem.
//
// UI thread only.
#include "support/LanguagePack.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <optional>

class TLangList : public QObject {
  Q_OBJECT
 public:
  explicit TLangList(const QString& name = QStringLiteral("LngLanguage"), QObject* owner = nullptr);
  ~TLangList() override;

  // ---- settings -----------------------------------------------------------
  QString FilePrefix;
  QString SubDir = QStringLiteral("Lang");
  // Empty: nothing is saved, and the user's language is chosen at each start.
  QString RegKey = QStringLiteral("Software\\QEL\\Localization");
  // Load the saved language at activation, save every switch.
  bool Autoload = true;
  // Names and paths of components no pack may touch; kept sorted, without
  // regard to case and without duplicates.
  const QStringList& ExcludedComps() const { return excluded_; }
  void SetExcludedComps(const QStringList& names);
  void SetWideHintSupport(bool on);
  // What packs are applied to (every form of the program).
  void SetTranslationRoot(TTranslationRoot* root);
  // The folder the language folder is looked for in; empty (the default):
  // the program's own.
  void SetProgramFolder(const QString& folder);
  // The user's language; by default from the locale (UserDefaultLangId).
  void SetUserLanguageSource(std::function<std::uint16_t()> source);

  // ---- events ---------------------------------------------------------------
  // Before a switch: old and new pack code; clearing *canChange refuses it.
  std::function<void(std::uint32_t oldCode, std::uint32_t newCode, bool* canChange)> BeforeLanguageSwitch;
  // After a pack has applied.
  std::function<void()> AfterLanguageSwitch;
  std::function<void(const QString&)> OnProblem;
  // The wording of those problems in the language in use, asked by the
  // English wording (a format for SafeWideFormat). Empty: English.
  void SetTextSource(std::function<QString(const QString&)> source) { textSource_ = std::move(source); }
  // The last text given to OnProblem.
  const QString& LastProblem() const { return lastProblem_; }

  // ---- files -------------------------------------------------------------------
  // With a trailing '/'.
  QString LanguageFolder() const;
  // The pack file of a code.
  QString PackFile(std::uint32_t code) const;
  // Language folder + FilePrefix + infix + the low 16 bits as 4 digits + ".SPK".
  QString PackFileName(std::uint32_t code, const QString& infix) const;
  QString OriginalPackFile() const;

  // ---- the list ------------------------------------------------------------------
  // Rebuilds the list; true when at least one pack opened.
  bool ScanLanguagePacks();
  int Count() const { return int(entries_.size()); }
  QString DisplayText(int index) const;
  // 0 for an index outside the list.
  std::uint32_t LanguageCode(int index) const;

  // ---- choosing --------------------------------------------------------------------
  int LanguageIndex() const { return languageIndex_; }
  // Switches to the entry and applies its pack. An index outside the list,
  // or a refused switch, changes nothing. False unless the pack applied.
  bool SetLanguageIndex(int index);
  // Whether the last switch applied its pack.
  bool Applied() const { return applied_; }
  bool LoadSavedLanguage();
  // The entry whose code equals `code`, else the first whose language
  // identifier (low 16 bits) does, else the first whose primary language
  // (low 10 bits) does.
  bool SelectLanguageCode(std::uint32_t code);
  // The user's language: its identifier, else its primary language.
  bool SelectUserDefaultLanguage();
  // Writes the selected code under RegKey; true when RegKey is not empty.
  bool SaveLanguage();
  // ---- going back ------------------------------------------------------------------
  // What is in use: the selected entry, whether its pack applied, and the
  // user's saved choice (none when nothing is saved under RegKey).
  struct TState {
    int Index = 0;
    bool Applied = false;
    std::optional<std::uint32_t> Saved;
  };
  TState State() const;
  // Back to a state taken before (a dialog cancelled after a pick): its
  // entry is applied again when the language has changed since, and the
  // saved choice is put back as it was, none included. Where no pack had
  // applied the windows showed the program's own texts, which are English:
  // the English pack brings them back when one is listed.
  void Restore(const TState& state);

  // The native name of the pack applied last; empty when the last switch
  // did not apply.
  QString CurrentLanguageName() const;
  // The flag picture (a BMP file image) of variant 0 of the code's
  // language; empty when there is none. The pack is only read.
  QByteArray LanguageFlag(std::uint32_t code) const;

  // ---- the base pack and the first activation ------------------------------------------
  void SetPackVersion(std::uint32_t packedVersion) { base_.Header.ProgramVersion = packedVersion; }
  void SetPackImeName(const QString& name) { base_.Header.ImeName = name; }
  void SetPackFontName(const QString& name) { base_.Header.FontName = name; }
  void SetPackCharset(std::uint8_t charset) { base_.Header.Charset = charset; }
  // Writes the base pack; false (and OnProblem) when it could not be written
  // whole.
  bool WriteOriginalPack();
  // Runs once: with `writeBasePack`, the base pack with the program's own
  // version; then the scan and, with Autoload, the saved language. False
  // only when the base pack was asked for and could not be written.
  bool Activate(bool writeBasePack);
  bool Activated() const { return activated_; }

  const TLanguageRecord& CurrentRecord() const { return current_; }
  TLanguageRecord& CurrentRecord() { return current_; }
  const TLanguageRecord& BaseRecord() const { return base_; }

 private:
  struct Entry {
    QString text;
    std::uint32_t code;
  };
  // Formats the problem's wording in the language in use.
  void Problem(const QString& format, const QVariantList& args);
  std::optional<std::uint32_t> SavedCode() const;

  QStringList excluded_;
  TLanguageRecord base_;
  TLanguageRecord current_;
  QList<Entry> entries_;
  QString programFolder_;
  std::function<std::uint16_t()> userLanguage_;
  int languageIndex_ = 0;
  bool applied_ = false;
  bool activated_ = false;
  QString lastProblem_;
  std::function<QString(const QString&)> textSource_;
};
