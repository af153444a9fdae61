#include "ui/update/UpdateCheck.h"

#include "support/widgets/NameTable.h"

#include "core/common/errors.h"
#include "core/settings/ProgramSettings.h"
#include "support/TextStorage.h"
#include "ui/main/MainTexts.h"
#include "ui/main/MainWindow.h"

#include <QCoreApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcUpdateUi, "pictavo.update")

namespace {


// The update question's texts, in the order of its store.
const QString kQuestionCaption = QStringLiteral("Check for Update");
const QString kQuestionText = QStringLiteral("Do you want to check the internet for an updated version?");
const QString kYes = QStringLiteral("&Yes");
const QString kNo = QStringLiteral("&No");
const QString kNoPromptText = QStringLiteral("Do not ask again");

const QString kNewVersion = QStringLiteral("A new version is available. Do you want to visit the website?");
const QString kUpToDate = QStringLiteral("Your version is up to date.");

}  // namespace

void ConfigureProgramUpdater(TNetUpdater& updater) {
  TNetUpdaterSettings& s = updater.Settings();
  s.ControlFile = kUpdateControlFile;
  s.DaysBetweenCheck = 3;
  s.SaveKey = kNetUpdateKey;
  s.WebBaseForUpdateFiles = ReadProgramText(psUpdateAddress);
  s.DownloadPage = kDownloadPageLink;
}

TUpdateCheck::TUpdateCheck(TUiServices& ui, TTextStorage* ts, TTextStorage* tsLinks, QObject* parent)
    : QObject(parent),
      ui_(ui),
      ts_(ts),
      tsLinks_(tsLinks),
      texts_(new TTextStorage(QStringLiteral("TsUpdateCheck"), this,
                              {kQuestionCaption, kQuestionText, kYes, kNo, kNoPromptText})) {
  // The question's texts reach the language packs under the question's
  // form name, as the other windows' do.
  auto* names = new TNameTable(QStringLiteral("frmUpdateCheck"), this);
  names->Add(texts_->objectName(), texts_);
  ConfigureProgramUpdater(updater_);
  if (tsLinks_) updater_.Settings().DownloadPage = tsLinks_->GetText(kDownloadPageLink);
  updater_.OnUpdateCheckRequest = [this](bool& canUpdate) { Request(canUpdate); };
  updater_.OnUpdateCheckReport = [this](bool updateAvail) { Report(updateAvail); };
  updater_.OnUpdateCheckFailure = [this](const QString& reason, int code) { Failure(reason, code); };
}

// The check ends before the handlers it would call are gone.
TUpdateCheck::~TUpdateCheck() { updater_.Stop(); }

QString TUpdateCheck::T(const QString& text) const { return ts_ ? ts_->GetText(text) : text; }

void TUpdateCheck::Start() {
  stopped_ = false;
  updater_.CheckForUpdate(false);
}

void TUpdateCheck::Stop() {
  stopped_ = true;
  updater_.Stop();
}

void TUpdateCheck::Request(bool& canUpdate) {
  if (ReadProgramFlag(psNoUpdatePrompt)) {
    canUpdate = ReadProgramFlag(psUpdateCheck);
    return;
  }
  TTaskQuestion q;
  q.title = texts_->GetText(kQuestionCaption);
  q.instruction = texts_->GetText(kQuestionText);
  q.acceptText = texts_->GetText(kYes);
  q.rejectText = texts_->GetText(kNo);
  q.verificationText = texts_->GetText(kNoPromptText);
  const TTaskAnswer a = ui_.AskTask(q);
  // A question closed because the program ends was never answered: nothing
  // is stored, and no check follows.
  if (stopped_) {
    canUpdate = false;
    return;
  }
  canUpdate = a.kind == TTaskAnswer::Accepted;
  updateAnswered_ = canUpdate;
  try {
    WriteProgramSetting(psUpdateCheck, canUpdate);
    WriteProgramSetting(psNoUpdatePrompt, a.verificationChecked);
  } catch (const ERegistryException& e) {
    // The answer holds for this run; the next start asks again.
    qCInfo(lcUpdateUi, "the update question's answer cannot be stored: %s", qUtf8Printable(e.Message()));
  }
}

void TUpdateCheck::Report(bool updateAvail) {
  TMessageBox box;
  box.title = kAppTitle;
  box.icon = TMsgIcon::Question;
  if (updateAvail) {
    box.text = T(kNewVersion);
    box.buttons = mbYes | mbNo;
    if (ui_.ShowMessage(box) != mbYes) return;
    // The address may come from a language pack: only a web address is
    // opened, and only by the desktop.
    const QString link = tsLinks_ ? tsLinks_->GetText(kHomePageLink) : kHomePageLink;
    if (IsWebLink(link)) OpenUrlOrTell(ui_, nullptr, link, T(QStringLiteral("No program was found to open \"%s\".")));
    else qCInfo(lcUpdateUi, "not a web address, not opened: %s", qUtf8Printable(link));
  } else if (updateAnswered_) {
    box.text = T(kUpToDate);
    box.buttons = mbOK;
    ui_.ShowMessage(box);
  }
}

void TUpdateCheck::Failure(const QString&, int) {
  // Failures of the update check are not the user's concern; the checker
  // has logged them.
}

bool WriteUpdateControlFile(TUiServices& ui, const QString& folder) {
  TNetUpdater updater;
  ConfigureProgramUpdater(updater);
  const QString where = folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
  const TControlFileWrite w = updater.WriteControlFile(where);
  if (w.outcome == TControlFileWrite::Written) return true;
  TMessageBox box;
  box.title = kAppTitle;
  box.buttons = mbOK;
  if (w.outcome == TControlFileWrite::NotModified) {
    box.text = updater.NotModifiedMessage(w.fileVersion);
    ui.ShowMessage(box);
    return true;
  }
  box.icon = TMsgIcon::Error;
  box.text = QStringLiteral("The update file \"%1\" cannot be written: %2")
                 .arg(where + QLatin1Char('/') + updater.Settings().ControlFile, w.error);
  ui.ShowMessage(box);
  return false;
}
