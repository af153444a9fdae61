#include "ui/app/Program.h"

#include "ImageLoader/loaders/IJL2.h"
#include "ipp/resize/ipp_resize.h"
#include "ipp/resize/perfectly_clear.h"
#include "platform/registry.h"
#include "platform/set_aside.h"
#include "platform/stop_signals.h"
#include "support/LangList.h"
#include "support/Logger.h"
#include "support/SafeFormat.h"
#include "support/TextStorage.h"
#include "ui/app/HeadlessUi.h"
#include "ui/batch/AppTitle.h"
#include "ui/batch/BatchRunner.h"
#include "ui/batch/OverwriteDialog.h"
#include "ui/batch/ProgressWindow.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/main/FocusStyle.h"
#include "ui/main/MainWindow.h"
#include "ui/main/QtLanguage.h"
#include "ui/update/UpdateCheck.h"

#include <algorithm>
#include <csignal>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

// Shown, untranslated, when the resampling library cannot be bound.
constexpr char16_t kLibraryMissing[] = u"ERROR: Loading of libqelptv.so failed. Application will close.";
constexpr char16_t kIjlMissing[] = u"Warning: Unable to load IJL2";
// The local-machine key that may name the correction library.
constexpr char16_t kCorrectionKey[] = u"\\Software\\QEL\\Athentec";

// The configured path of the correction library: the value's text (empty
// when missing), or nothing when the key does not exist.
std::optional<QString> ConfiguredCorrectionLibrary() {
  const auto key = plat::RegKey::Open(plat::RegRoot::LocalMachine, QString::fromUtf16(kCorrectionKey));
  if (!key) return std::nullopt;
  return key->ReadString(QString::fromLatin1(ipp::kPerfectlyClearPathValue));
}

}  // namespace

TProgram::TProgram(TProgramOptions options) : options_(std::move(options)) {
  if (options_.Ui) {
    ui_ = options_.Ui;
  } else {
    if (options_.Headless) ownUi_ = std::make_unique<THeadlessUi>();
    else ownUi_ = std::make_unique<TQtUiServices>();
    ui_ = ownUi_.get();
  }
  SetApplicationTitle(kAppTitle);
  // Every focused control shows its focus, whatever the desktop's style.
  TFocusFrameStyle::Install();
  libraryLoad_ = int(ipp::LoadResizeEngine(options_.LibraryFolder, &libraryError_));
  LoadIjl();
}

TProgram::~TProgram() {
  TQtLanguage::ClearButtonTexts();
  stopNotifier_.reset();
  if (progress_) plat::SetSetAsideListener({});
  // A running update check ends at once; it never holds up the end.
  update_.reset();
  // The worker first: it may still log, ask or report to the windows.
  if (batch_) batch_->Shutdown();
  batch_.reset();
  if (main_) main_->SetLog(nullptr);
  overwrite_.reset();
  progress_.reset();  // writes the session log
  dialogs_.reset();
  main_.reset();
  ipp::UnloadPerfectlyClear();
  ipp::UnloadResizeEngine();
  UnloadIjl();
}

void TProgram::ShowBox(const QString& text, TMsgIcon icon, const QString& title) {
  TMessageBox box;
  box.title = title;
  box.text = text;
  box.icon = icon;
  box.buttons = mbOK;
  ui_->ShowMessage(box);
}

void TProgram::Start() {
  if (main_ || ended_) return;
  loop_ = std::make_unique<QEventLoop>();
  if (libraryLoad_ == int(ipp::ResizeEngineLoad::kMissingExport)) {
    // A library that is there but not what the program was built against:
    // nothing of the start-up may run on it.
    ShowBox(QString::fromUtf16(kLibraryMissing) + QStringLiteral("\r\n") + libraryError_, TMsgIcon::Error,
            kAppTitle);
    startFailed_ = true;
    EndProgram();
    return;
  }

  main_ = std::make_unique<TfrmMain>(options_.Arguments);
  main_->SetUiServices(ui_);
  main_->SetScreenless(options_.Headless);
  if (!options_.ProgramFolder.isEmpty()) main_->LngLanguage->SetProgramFolder(options_.ProgramFolder);
  progress_ = std::make_unique<TfrmProgress>(QStringList(QCoreApplication::applicationFilePath()) +
                                             options_.Arguments);
  progress_->SetMainWindow(main_.get());
  main_->SetLog(&progress_->Log);
  // The log's own words follow the language too. The log outlives the main
  // window: once the store is gone they are English.
  progress_->Log.SetTextSource([ts = QPointer<TTextStorage>(main_->Ts())](const QString& text) {
    return ts ? ts->GetText(text) : text;
  });
  // What the progress window composes, set again after every switch of
  // language (and once at the first activation); the dialogs follow the
  // switches themselves.
  connect(main_.get(), &TfrmMain::TextsTranslated, this, [this] {
    progress_->SetColumnTexts(main_->T(QStringLiteral("Time")), main_->T(QStringLiteral("Description")));
  });
  // Created in the order the language packs list the windows.
  update_ = std::make_unique<TUpdateCheck>(*ui_, main_->Ts(), main_->TsLinks());
  // Qt's message boxes and dialogs answer in the words of the program's own
  // buttons, as the language pack has them.
  for (const char* answer : {"&Yes", "&No"}) {
    const QString text = QString::fromLatin1(answer);
    TQtLanguage::SetButtonText(text, [this, text] { return update_ ? update_->Texts()->GetText(text) : QString(); });
  }
  TQtLanguage::SetButtonText(QStringLiteral("OK"), [this] { return main_ ? main_->btOk->text() : QString(); });
  TQtLanguage::SetButtonText(QStringLiteral("Cancel"), [this] { return main_ ? main_->btCancel->text() : QString(); });
  overwrite_ = std::make_unique<TfrmOverwrite>();
  overwrite_->SetUiServices(ui_);
  // The version list shows the folder the program's libraries come from.
  dialogs_ = std::make_unique<TDialogs>(*main_, options_.LibraryFolder);
  main_->SetProfileEditingEnabled(true);
  batch_ = std::make_unique<TBatchRunner>(*main_, *progress_, *overwrite_);
  if (options_.Headless) {
    // The worker logs why the batch stops; the log's errors reach the error
    // output.
    batch_->SetOverwriteAsker([](const QString&, const QString&) { return int(oaNobodyToAsk); });
    // The finished batch's window waits for a Close that nobody can press:
    // the program ends as Escape on that window would end it.
    connect(batch_.get(), &TBatchRunner::BatchFinished, this, [this] {
      if (main_ && !ended_) main_->close();
    }, Qt::QueuedConnection);
  }
  connect(main_.get(), &TfrmMain::Closed, this, &TProgram::EndProgram);
  if (options_.Headless) ReportToErrorOutput();
  // A settings file that was damaged is never replaced in silence.
  plat::SetSetAsideListener([this, log = &progress_->Log](const QString& file, const QString& copy) {
    log->LogWarning(SafeWideFormat(
        main_->T(QStringLiteral("\"%s\" was damaged; it has been kept as \"%s\" and is written anew")),
        {file, copy}));
  });
  // Stopped from outside, the program ends once the summary is written.
  connect(batch_.get(), &TBatchRunner::BatchFinished, this, [this] {
    if (stoppedBySignal_ && main_ && !ended_) main_->close();
  }, Qt::QueuedConnection);
  if (options_.StopSignalFd >= 0) {
    stopNotifier_ = std::make_unique<QSocketNotifier>(options_.StopSignalFd, QSocketNotifier::Read);
    connect(stopNotifier_.get(), &QSocketNotifier::activated, this, &TProgram::ReadStopSignal);
  }

  main_->show();
  QTimer::singleShot(0, this, &TProgram::FirstActivation);
}

int TProgram::Exec() {
  if (!ended_ && loop_) loop_->exec();
  return ExitCode();
}

int TProgram::ExitCode() const {
  if (stoppedBySignal_) return 2;
  if (startFailed_) return 1;
  if (batch_ && batch_->Started()) {
    if (batch_->CancelledByUser() || !batch_->Finished()) return 2;
    const TPicResizer* w = batch_->Resizer();
    // Pictures asked for and left out before the batch make it incomplete
    // too, however well the rest went.
    return (w && (w->ErrorCount() > 0 || w->Cancelled())) || namesDropped_ > 0 ? 2 : 0;
  }
  return 0;
}

void TProgram::EndProgram() {
  if (ended_) return;
  ended_ = true;
  // Nothing of the check may appear once the program is ending.
  if (update_) update_->Stop();
  // A question still open runs an event loop of its own that would hold the
  // program past its end (a signal may come while it waits): it is closed as
  // its close button would close it.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->isModal()) d->reject();
  if (loop_) loop_->quit();
  emit ProgramEnded(ExitCode());
}

void TProgram::ReportToErrorOutput() {
  progress_->Log.SetWarningsOnErrorOutput(true);
  connect(&progress_->Log, &TLog::LogEntryAdded, this, [](TSeverity severity, const QString& text) {
    if ((severity == EVT_WARNING || severity == EVT_ERROR || severity == EVT_CRITICAL) &&
        !THeadlessUi::SaidByLastBox(text))
      THeadlessUi::Report(SeverityName(severity) + QStringLiteral(": ") + text);
  });
  connect(batch_.get(), &TBatchRunner::BatchFinished, this, [this] {
    for (const QString& line : batch_->SummaryLines()) THeadlessUi::Report(line);
  });
}

void TProgram::ReadStopSignal() {
  unsigned char sig = 0;
  while (::read(options_.StopSignalFd, &sig, 1) == 1) StopBySignal(sig);
}

void TProgram::StopBySignal(int signal) {
  if (stoppedBySignal_ || ended_) return;
  stoppedBySignal_ = true;
  const char* name = signal == SIGINT ? "SIGINT" : signal == SIGHUP ? "SIGHUP" : "SIGTERM";
  if (progress_)
    progress_->Log.LogWarning(SafeWideFormat(
        main_ ? main_->T(QStringLiteral("Stopped by %s: the batch ends after the current picture"))
              : QStringLiteral("Stopped by %s: the batch ends after the current picture"),
        {QString::fromLatin1(name)}));
  // A running batch writes its summary first; then BatchFinished closes.
  if (batch_ && batch_->Stop()) return;
  if (main_) main_->close();
  EndProgram();
}

void TProgram::WarnAboutOptions() {
  const TCmdLine& cmd = main_->CmdLine();
  QStringList texts;
  // Batch files may carry options of other versions: the run goes on, but
  // a misspelt option must not pass unseen.
  for (const QString& name : cmd.UnknownOptions())
    texts << SafeWideFormat(main_->T(QStringLiteral("Unknown option \"%s\": it is ignored.")), {name});
  // An option given twice (a batch file with one added at its end) keeps
  // its first value: the other is not what the user may think is used.
  for (const QString& name : cmd.RepeatedOptions())
    texts << SafeWideFormat(
        main_->T(QStringLiteral("The option \"%s\" is given more than once; its first value, \"%s\", is used.")),
        {name, cmd.OptionValue(name)});
  for (const QString& text : texts) {
    progress_->Log.LogWarning(text);
    // Without a display every warning of the log reaches the error output
    // already.
    if (!options_.Headless) {
      const QByteArray bytes = (SeverityName(EVT_WARNING) + QStringLiteral(": ") + text + u'\n').toUtf8();
      std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
      std::fflush(stderr);
    }
  }
}

void TProgram::FailStart() {
  startFailed_ = true;
  if (main_) main_->close();
  EndProgram();
}

void TProgram::FirstActivation() {
  if (activated_ || ended_ || !main_) return;
  activated_ = true;

  // The language list's part comes first, so the saved language is in
  // place before any text below is composed.
  if (!main_->ActivateLanguages()) {
    ShowBox(main_->LngLanguage->LastProblem(), TMsgIcon::Error, kAppTitle);
    FailStart();
    return;
  }

  if (!ipp::ResizeBitmap32) {
    ShowBox(QString::fromUtf16(kLibraryMissing), TMsgIcon::Error, kAppTitle);
    FailStart();
    return;
  }
  if (!IjlLoaded()) progress_->Log.LogWarning(QString::fromUtf16(kIjlMissing));

  main_->PrepareStart();
  const bool correction = ipp::LoadPerfectlyClear(
      ConfiguredCorrectionLibrary(),
      [this](const QString& message) {
        ShowBox(message, TMsgIcon::Error, QString::fromLatin1(ipp::kImportErrorTitle));
      },
      options_.LibraryFolder);
  main_->SetAutoEnhanceAvailable(correction);

  main_->SetInitialised(true);
  main_->LngLanguageAfterLanguageSwitch();
  if (main_->CmdLine().HasOption(QStringLiteral("co"))) {
    // The release files; the program ends without building an image list.
    // The language pack of the program's own texts was written by the
    // language list above; the update control file is written here.
    if (!WriteUpdateControlFile(*ui_, options_.ReleaseFolder)) {
      FailStart();
      return;
    }
    main_->close();
    EndProgram();
    return;
  }

  WarnAboutOptions();
  const bool collected = main_->CollectStartImages();
  namesDropped_ = main_->NamesDropped();
  if (!collected) {
    // A cancelled open dialog is the user's choice, not a failed start.
    const QStringList& args = main_->CmdLine().Arguments();
    if (args.isEmpty()) {
      main_->close();
      EndProgram();
      return;
    }
    // Options alone name no picture; nothing has said so yet (a path that
    // names nothing has had its own warning, a list file its message).
    const bool onlyOptions = main_->CmdLine().PathArguments().isEmpty();
    if (onlyOptions && !main_->CmdLine().HasOption(QStringLiteral("fl")))
      ShowBox(main_->T(QStringLiteral("No pictures to process: the command line names no file, folder or pattern.")),
              TMsgIcon::Information, kAppTitle);
    FailStart();
    return;
  }
  if (main_->FileList().isEmpty()) {
    main_->hide();
    ShowBox(main_->T(QStringLiteral("No images to process.")), TMsgIcon::Information, kAppTitle);
    FailStart();
    return;
  }
  main_->FinishImageList();

  // From here a batch may run (the option "run") or the window waits for
  // the user: a stop signal is a request that keeps what was done. Until
  // now it ended the program at once.
  plat::StopSignalsEndAtOnce(false);
  if (main_->CmdLine().Count() >= 2 && !main_->ApplyCommandLine()) {
    // The refused option has been reported and the window closed.
    startFailed_ = true;
    EndProgram();
    return;
  }
  if (options_.UpdateCheck) update_->Start();

  if (options_.Headless && !ended_ && !batch_->Started()) {
    THeadlessUi::Report(main_->CmdLine().HasOption(QStringLiteral("run"))
                            ? QStringLiteral("the batch did not start, and without a display the options cannot "
                                             "be changed.")
                            : QStringLiteral("there is no display; add -run to process the pictures without one."));
    FailStart();
  }
}
