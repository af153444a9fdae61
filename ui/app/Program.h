#pragma once
// TProgram: the program Resize from its start to its end.
//
// Construction does what must happen before any window exists: the
// resampling library libqelptv.so is bound from the program's folder (a
// library that lacks one of its exports stops the program at once) and the
// JPEG library binding is made. Start creates the windows (main window,
// progress window, overwrite dialog, the watermark, font, settings, version
// and border dialogs), shows the main window and lets the
// first activation run once the event loop turns:
//
//   0. the language list: with the option "co" the pack of the program's
//      own texts (Lang/PTV_ORIGINAL.SPK), then the saved language (or the
//      user's own) applied to every window;
//   1. no resampling library: "ERROR: Loading of libqelptv.so failed.
//      Application will close." and the program ends;
//   2. no JPEG library binding: a warning in the event log;
//   3. hidden-file flags, profile file, profile list, control defaults,
//      option pages, saved defaults (TfrmMain::PrepareStart);
//   4. the optional correction library: the auto-enhance option is offered
//      only when it loads; the texts the main window composes are set in
//      the chosen language; with the option "co" the program ends here;
//   5. the image list (command line, list file or open dialog), which may
//      end the program; an empty list ends it with "No images to process.";
//   6. the command-line options; "run" starts the batch at once;
//   7. the background update check (when TProgramOptions::UpdateCheck),
//      which neither waits for nor delays anything of the start or a batch.
// With the option "co" the update control file beside the program gets the
// program's version on top, and the program ends before step 5.
//
// Closing the main window ends the program (the progress window closes it
// when it closes). The destructor joins a worker that still runs, then
// destroys the windows (the progress window writes the session log) and
// unbinds the libraries.
//
// Without a display (Qt's offscreen platform) nobody can answer a question:
// each box and question is written to the error output and answered as
// Escape would answer it, and a start that leaves nothing running ends the
// program instead of waiting for a user; so does the end of the batch.
//
// SIGTERM, SIGINT and SIGHUP stop the program as a cancel would, keeping
// what was done: the batch ends after its current picture, its summary and
// the session log are written (see plat::CatchStopSignals for a second
// signal). Until the image list is built they end it at once.
//
// Without a display the log's warnings and errors and the batch's summary
// are also written to the error output, as UTF-8 lines.
//
// Exit codes: 0 the program ended normally; 1 it ended at start-up without
// a batch (missing library, list file not found, no usable argument, no
// images, a refused option, nothing to do without a display); 2 the batch
// ended with errors or was cancelled, names of the command line or its list
// file were left out (not found, refused lines; each is in the log), or a
// signal stopped the program.
#include "ui/main/UiServices.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QEventLoop;
class QSocketNotifier;
class TBatchRunner;
class TDialogs;
class TfrmMain;
class TfrmOverwrite;
class TfrmProgress;
class TUpdateCheck;

struct TProgramOptions {
  QStringList Arguments;   // the program's arguments without the program itself
  QString LibraryFolder;   // where libqelptv.so is looked for; empty: the program's folder
  QString ProgramFolder;   // where the language folder "Lang" is looked for; empty: the program's folder
  TUiServices* Ui = nullptr;  // the boxes and dialogs (not owned); null: the real ones
  bool Headless = false;   // no user at the screen
  // Start the background update check at the end of the first activation
  // (the program sets it when a user is at the screen).
  bool UpdateCheck = false;
  QString ReleaseFolder;   // where "co" writes the control file; empty: the program's folder
  // The read end of plat::CatchStopSignals()'s pipe; -1: signals are not
  // watched.
  int StopSignalFd = -1;
};

class TProgram : public QObject {
  Q_OBJECT
 public:
  explicit TProgram(TProgramOptions options);
  ~TProgram() override;

  // Creates the windows, shows the main window and arms the first
  // activation. Ends the program at once when the resampling library lacks
  // an export.
  void Start();
  // Runs the event loop until the program ends; returns the exit code.
  int Exec();
  bool Ended() const { return ended_; }
  int ExitCode() const;

  TfrmMain* Main() const { return main_.get(); }
  TfrmProgress* Progress() const { return progress_.get(); }
  TfrmOverwrite* Overwrite() const { return overwrite_.get(); }
  TDialogs* Dialogs() const { return dialogs_.get(); }
  TBatchRunner* Batch() const { return batch_.get(); }
  TUpdateCheck* UpdateCheck() const { return update_.get(); }
  TUiServices& Ui() const { return *ui_; }

  // The first activation (runs once; later calls do nothing).
  void FirstActivation();

  // The program was asked to stop (SIGTERM, SIGINT, SIGHUP): a running
  // batch ends after its current picture with its summary, as a cancel
  // that keeps what was done; then the program ends with 2.
  void StopBySignal(int signal);

 signals:
  void ProgramEnded(int exitCode);

 private:
  void EndProgram();
  // Ends the start-up: the main window closes and the program ends with 1.
  void FailStart();
  // A box owned by no window.
  void ShowBox(const QString& text, TMsgIcon icon, const QString& title);
  // Without a display: the log's warnings and errors and the batch's
  // summary go to the error output as they come.
  void ReportToErrorOutput();
  void ReadStopSignal();
  // One warning per option the program does not know and per option given
  // more than once, in the log and on the error output.
  void WarnAboutOptions();

  TProgramOptions options_;
  std::unique_ptr<TUiServices> ownUi_;
  TUiServices* ui_ = nullptr;
  std::unique_ptr<TfrmMain> main_;
  std::unique_ptr<TfrmProgress> progress_;
  std::unique_ptr<TfrmOverwrite> overwrite_;
  std::unique_ptr<TDialogs> dialogs_;
  std::unique_ptr<TBatchRunner> batch_;
  std::unique_ptr<TUpdateCheck> update_;
  std::unique_ptr<QEventLoop> loop_;
  std::unique_ptr<QSocketNotifier> stopNotifier_;
  int libraryLoad_ = 0;
  QString libraryError_;
  bool activated_ = false;
  bool startFailed_ = false;
  bool ended_ = false;
  bool stoppedBySignal_ = false;
  qint64 namesDropped_ = 0;
};
