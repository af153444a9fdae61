// The main window's languages: its language list, the names its controls
// carry in language packs, and what a switch of language sets again.
#include "support/LangList.h"
#include "support/Logger.h"
#include "support/TextStorage.h"
#include "support/widgets/NameTable.h"
#include "ui/main/ColorSelector.h"
#include "ui/main/MainWindow.h"
#include "ui/main/QtLanguage.h"

#include <QDebug>
#include <QLabel>
#include <QTabWidget>

namespace {

// Components no pack may touch: their texts are composed by the program or
// are the user's data (folders, masks, profiles, sizes).
const QStringList& ExcludedFromPacks() {
  static const QStringList names = {
      QStringLiteral("frmAddBorder.edBottom"), QStringLiteral("frmAddBorder.edLeft"),
      QStringLiteral("frmAddBorder.edRight"), QStringLiteral("frmAddBorder.edTop"),
      QStringLiteral("frmFont.cbSize"), QStringLiteral("frmFont.pnlSample"),
      QStringLiteral("frmMain"), QStringLiteral("frmMain.cbFilename"),
      QStringLiteral("frmMain.cbFilenameMask"), QStringLiteral("frmMain.cbFolder"),
      QStringLiteral("frmMain.cbProfile"), QStringLiteral("frmMain.ckAutoEnhance"),
      QStringLiteral("frmMain.edHeight"), QStringLiteral("frmMain.edWidth"),
      QStringLiteral("frmMain.Label3"), QStringLiteral("frmMain.lbMore"),
      QStringLiteral("frmMain.sedQuality"), QStringLiteral("frmMain.TBXToolbar1"),
      QStringLiteral("frmMain.TBXToolbar2"), QStringLiteral("frmMain.TBXToolbar3"),
      QStringLiteral("frmOverwrite.btOverwrite"), QStringLiteral("frmOverwrite.btRename"),
      QStringLiteral("frmOverwrite.btSkip"), QStringLiteral("frmOverwrite.ckApplyToAll"),
      QStringLiteral("frmOverwrite.lbOverwrite"), QStringLiteral("frmOverwrite.lbRename"),
      QStringLiteral("frmOverwrite.lbSkip"), QStringLiteral("frmOverwrite.lbText"),
      QStringLiteral("frmOverwrite.lbTitle"), QStringLiteral("frmProgress"),
      QStringLiteral("frmProgress.btClose"), QStringLiteral("frmProgress.btCloseArrow"),
      QStringLiteral("frmProgress.lbEtr"), QStringLiteral("frmProgress.lbStatus"),
      QStringLiteral("frmQuestionDlg"), QStringLiteral("frmQuestionDlg.btNo"),
      QStringLiteral("frmQuestionDlg.btYes"), QStringLiteral("frmQuestionDlg.lbText"),
      QStringLiteral("frmSettings.lbAppName"), QStringLiteral("frmSettings.lbCopyright"),
      QStringLiteral("frmSettings.lbLink"), QStringLiteral("frmSettings.lbVersion"),
      QStringLiteral("frmWatermark.edSpaceX"), QStringLiteral("frmWatermark.edSpaceY"),
      QStringLiteral("frmWatermark.seTransparency"), QStringLiteral("frmWatermark.TBXToolbar1"),
      QStringLiteral("frmWatermark.TBXToolbar2"), QStringLiteral("frmWatermark.tsImage"),
      QStringLiteral("frmWatermark.tsText"),
  };
  return names;
}

}  // namespace

void TfrmMain::RegisterPackNames(TNameTable* names) {
  // Kinds the table cannot tell from the widget alone.
  names->AddTabPage(QStringLiteral("tsGeneral"), pcOptions, tsGeneral);
  names->AddTabPage(QStringLiteral("tsEffects"), pcOptions, tsEffects);
  names->AddTabPage(QStringLiteral("tsMisc"), pcOptions, tsMisc);
  names->AddLinkLabel(QStringLiteral("lbPcInfo"), lbPcInfo);
  names->AddHintOnly(QStringLiteral("clPadColor"), clPadColor);  // its items are colours
  for (TTextStorage* store : {ts_, tsHint_, tsLinks_}) names->Add(store->objectName(), store);
}

void TfrmMain::SetUpLanguages() {
  LngLanguage->FilePrefix = QStringLiteral("PTV_");
  LngLanguage->SubDir = QStringLiteral("Lang");
  LngLanguage->RegKey = kSettingsKey;
  LngLanguage->SetWideHintSupport(false);
  LngLanguage->SetExcludedComps(ExcludedFromPacks());
  LngLanguage->SetTranslationRoot(&ApplicationForms());
  LngLanguage->SetPackFontName(font().family());
  LngLanguage->AfterLanguageSwitch = [this] {
    // Qt's own texts and the locale first: what the switch composes below
    // (dates, numbers) is then in the new language already.
    TQtLanguage::Use(LngLanguage->LanguageCode(LngLanguage->LanguageIndex()));
    LngLanguageAfterLanguageSwitch();
  };
  LngLanguage->SetTextSource([this](const QString& text) { return T(text); });
  LngLanguage->OnProblem = [this](const QString& text) {
    if (log_) log_->LogWarning(text);
    else qWarning().noquote() << text;
  };
  // The download and correction-library pages are asked for through the
  // link store, which holds only the home page: a pack may add them.
  tsLinks_->SetMissingTextsExpected(true);
}

bool TfrmMain::ActivateLanguages() { return LngLanguage->Activate(cmdLine_.HasOption(QStringLiteral("co"))); }

void TfrmMain::LngLanguageAfterLanguageSwitch() {
  if (!initialised_) return;
  RefreshComposedTexts();
  emit TextsTranslated();
}
