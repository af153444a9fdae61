#pragma once
// TBatchRunner: the one batch of a run, from OK to summary.
//
// It answers the main window's StartBatchRequested: the OK checks
// (PrepareBatchStart), then the worker, filled with the batch settings and
// the lines of its log head as the main window's controls give them at this
// moment (the worker never reads a widget), started, and the progress
// window shown with its estimator running.
//
// It is the worker's host on the UI thread: each file's progress updates
// the progress window; an output that exists is asked about in the
// overwrite dialog (the worker waits for the answer); the end of the batch
// writes the summary into the log and the progress window (also after the
// cancel question was answered Yes, marked as stopped), copies the
// output names when "CopyFilenames" is set, and closes the program when
// "AutoClose" or the option "autoclose" asks for it.
//
// It owns the worker and joins it: at the end of the batch, or at Shutdown
// (which stops a worker that still runs and keeps serving its calls while
// waiting). The worker object stays alive until Shutdown, so nothing that
// asks about it can outlive it. The program starts at most one batch.
#include "engine/worker/UiResizerHost.h"
#include "ui/batch/ProgressWindow.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class TfrmMain;
class TfrmOverwrite;
struct TBatchSettings;

class TBatchRunner : public QObject, public TUiResizerHost, public TBatchControl {
  Q_OBJECT
 public:
  TBatchRunner(TfrmMain& main, TfrmProgress& progress, TfrmOverwrite& overwrite, QObject* parent = nullptr);
  // Shutdown().
  ~TBatchRunner() override;

  // The overwrite question; the default asks the overwrite dialog.
  using OverwriteAsker = std::function<int(const QString& existingPath, const QString& newName)>;
  void SetOverwriteAsker(OverwriteAsker asker) { asker_ = std::move(asker); }

  // OK: the checks, then the start. Nothing once a batch was started.
  void StartRequested();
  // Starts the worker with these settings and log head and shows the
  // progress window. False when the worker's thread could not be started.
  bool Start(const TBatchSettings& settings, const TLogHead& head);

  bool Started() const { return bool(worker_); }
  // The batch ran to its end and its summary was written.
  bool Finished() const { return summaryWritten_; }
  // The batch was stopped by the cancel question (its summary follows once
  // the worker has stopped).
  bool CancelledByUser() const { return cancelled_; }
  // The worker, while this runner lives (null before the start).
  TPicResizer* Resizer() const { return worker_.get(); }

  // Stops a worker that still runs and joins it, serving its calls to the
  // UI thread meanwhile. Later progress and questions are not shown.
  void Shutdown();

  // Ends the batch as soon as the current picture is done (or dropped),
  // with its summary: the program was asked to stop from outside (a
  // signal). No question is asked any more; an output that exists is left.
  // False when no batch runs that could still write its summary.
  bool Stop();
  bool Stopped() const { return stopped_; }
  // The lines of the summary once it was written: the summary line, then
  // the space line and the errors line when there are any.
  const QStringList& SummaryLines() const { return summaryLines_; }

  // ---- TBatchControl ----------------------------------------------------------
  bool BatchRunning() const override;
  void Hold() override;
  bool EndQuestion() override;
  void Terminate() override;
  void Release() override;

  // ---- TUiResizerHost -----------------------------------------------------------
  void ProgressOnUi(TPicResizer& sender, int index, const QString& fileName, int count) override;
  void FinishedOnUi(TPicResizer& sender) override;
  int AskOverwrite(const QString& existingPath, const QString& newName) override;

 signals:
  // The summary has been written (before an automatic close).
  void BatchFinished();

 private:
  void WriteSummary();

  TfrmMain& main_;
  TfrmProgress& progress_;
  TfrmOverwrite& overwrite_;
  OverwriteAsker asker_;
  std::unique_ptr<TPicResizer> worker_;
  bool workerEnded_ = false;     // FinishedOnUi arrived (the worker is joined)
  bool questionOpen_ = false;    // the cancel question is open
  bool summaryPending_ = false;  // the end arrived while the question was open
  bool summaryWritten_ = false;
  bool cancelled_ = false;
  bool stopped_ = false;
  bool shuttingDown_ = false;
  QStringList summaryLines_;
};
