#include "ui/batch/BatchRunner.h"

#include "core/settings/ProgramSettings.h"
#include "support/Logger.h"
#include "ui/batch/BatchStart.h"
#include "ui/batch/BatchSummary.h"
#include "ui/batch/OverwriteDialog.h"
#include "ui/main/MainWindow.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

TBatchRunner::TBatchRunner(TfrmMain& main, TfrmProgress& progress, TfrmOverwrite& overwrite, QObject* parent)
    : QObject(parent), TUiResizerHost(this), main_(main), progress_(progress), overwrite_(overwrite) {
  progress_.SetBatchControl(this);
  connect(&main_, &TfrmMain::StartBatchRequested, this, &TBatchRunner::StartRequested);
}

TBatchRunner::~TBatchRunner() {
  Shutdown();
  progress_.SetBatchControl(nullptr);
  worker_.reset();
}

void TBatchRunner::StartRequested() {
  if (worker_ || shuttingDown_) return;
  if (!PrepareBatchStart(main_)) return;
  TBatchSettings settings = main_.CollectSettings();
  settings.NewWidth = main_.ResWidth();
  settings.NewHeight = main_.ResHeight();
  // Copied now, on the UI thread: the worker never reads a widget.
  const TLogHead head = main_.BuildLogHead(settings);
  progress_.StartMinimized = main_.StartMinimized();
  progress_.StartWithDetails = main_.StartWithDetails();
  Start(settings, head);
}

bool TBatchRunner::Start(const TBatchSettings& settings, const TLogHead& head) {
  if (worker_ || shuttingDown_) return false;
  worker_ = std::make_unique<TPicResizer>(*this);
  worker_->SetSettings(settings);
  worker_->SetLogHead(head);
  worker_->SetLog(&progress_.Log);
  worker_->SetTextStorage(main_.Ts());
  if (!worker_->Start()) {
    progress_.Log.LogError(QStringLiteral("The batch could not be started: no thread for the worker."));
    worker_.reset();
    return false;
  }
  progress_.ShowForBatch(settings.FileList, 0);
  progress_.Etr1.Start();
  return true;
}

bool TBatchRunner::BatchRunning() const { return worker_ && !summaryWritten_ && !cancelled_ && !shuttingDown_; }

void TBatchRunner::Hold() {
  questionOpen_ = true;
  if (worker_ && !workerEnded_) worker_->Hold();
}

bool TBatchRunner::EndQuestion() {
  questionOpen_ = false;
  // The worker may have run out of work while the user was asked, its end
  // still on its way to this thread: then it has ended all the same.
  if (worker_ && !workerEnded_ && worker_->WaitFor(0)) {
    workerEnded_ = true;
    summaryPending_ = true;
  }
  if (summaryPending_) {
    WriteSummary();
    return false;
  }
  return !workerEnded_;
}

void TBatchRunner::Terminate() {
  cancelled_ = true;
  if (!worker_) return;
  // It stays held: it ends at its check point without another step and
  // reports no end of its own. Its counters are final once its thread has
  // ended; then the summary tells what was done.
  worker_->Terminate();
  auto* watch = new QTimer(this);
  watch->setInterval(20);
  connect(watch, &QTimer::timeout, this, [this, watch] {
    if (shuttingDown_ || summaryWritten_) {
      watch->deleteLater();
      return;
    }
    if (!worker_->WaitFor(0)) return;
    watch->deleteLater();
    workerEnded_ = true;
    WriteSummary();
  });
  watch->start();
}

void TBatchRunner::Release() {
  if (worker_) worker_->Release();
}

void TBatchRunner::ProgressOnUi(TPicResizer& sender, int index, const QString& fileName, int count) {
  if (shuttingDown_ || &sender != worker_.get()) return;
  progress_.ShowProgress(index, fileName, count, sender.SrcBitmap());
}

int TBatchRunner::AskOverwrite(const QString& existingPath, const QString& newName) {
  // Nobody is left to answer once the batch is being stopped, and the stop
  // has said why.
  if (shuttingDown_ || cancelled_ || stopped_) return oaStopping;
  // The user's time with the question is none of the batch's.
  progress_.Etr1.Pause();
  const int answer = asker_ ? asker_(existingPath, newName) : overwrite_.AskOverwrite(existingPath, newName);
  progress_.Etr1.Resume();
  return answer;
}

void TBatchRunner::FinishedOnUi(TPicResizer& sender) {
  if (&sender != worker_.get() || workerEnded_) return;
  // Its thread has reported its end: joining takes no time.
  worker_->WaitFor();
  workerEnded_ = true;
  if (shuttingDown_) return;
  if (questionOpen_) {
    summaryPending_ = true;
    return;
  }
  WriteSummary();
}

void TBatchRunner::WriteSummary() {
  summaryPending_ = false;
  if (summaryWritten_ || !worker_) return;
  summaryWritten_ = true;
  worker_->WaitFor();

  progress_.Etr1.Stop();
  TBatchCounts counts;
  counts.Processed = worker_->ProcessedCount();
  counts.Skipped = worker_->SkippedCount();
  counts.Errors = worker_->ErrorCount();
  counts.InputBytes = worker_->InputBytes();
  counts.OutputBytes = worker_->OutputBytes();
  counts.OutputList = worker_->OutputList();
  counts.Destination = worker_->Settings().Destination;
  counts.Stopped = cancelled_ || worker_->Cancelled();
  // The time the batch worked: waiting on the user's answers is none of it.
  const TBatchSummary summary = BuildBatchSummary(counts, progress_.Etr1.WorkingTime(), *main_.Ts());

  progress_.Log.LogInfo(summary.SummaryLine);
  if (!summary.SpaceLine.isEmpty()) progress_.Log.LogInfo(summary.SpaceLine);
  summaryLines_ = QStringList{summary.SummaryLine};
  if (!summary.SpaceLine.isEmpty()) summaryLines_ << summary.SpaceLine;
  if (!summary.ErrorsLine.isEmpty()) summaryLines_ << summary.ErrorsLine;
  progress_.ShowSummary(summary, counts.Errors);
  main_.Ui().Beep();

  if (ReadProgramFlag(psCopyFilenames) && !counts.OutputList.isEmpty())
    QGuiApplication::clipboard()->setText(counts.OutputList.join(QStringLiteral("\r\n")));
  progress_.ExplorerFolder = summary.FolderToOpen;
  emit BatchFinished();

  if (ReadProgramFlag(psAutoClose) ||
      main_.CmdLine().HasOption(QStringLiteral("autoclose"))) {
    main_.close();
  } else if (!progress_.isActiveWindow()) {
    main_.Ui().Flash(&progress_);
  }
}

bool TBatchRunner::Stop() {
  stopped_ = true;
  if (!worker_ || workerEnded_ || shuttingDown_ || cancelled_) return false;
  // A worker held by the open cancel question would end without a summary.
  if (questionOpen_) return false;
  worker_->Terminate();
  return true;
}

void TBatchRunner::Shutdown() {
  if (shuttingDown_) return;
  shuttingDown_ = true;
  if (!worker_) return;
  if (!workerEnded_) {
    worker_->Hold();
    worker_->Terminate();
    // It may be waiting in a call to this thread: keep serving it.
    while (!worker_->WaitFor(20)) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  worker_->WaitFor();
}
