#include "engine/worker/PicResizer.h"

#include "ImageLoader/loaders/QELGDIPLoader.h"
#include "ImageLoader/loaders/QELIJL2Loader.h"
#include "ImageLoader/raw/LibRawDecoder.h"
#include "ImageLoader/raw/RawLoaders.h"
#include "core/common/file_names.h"
#include "engine/loading/SourceProbe.h"
#include "engine/naming/OutputNaming.h"
#include "engine/saving/OverwriteCheck.h"
#include "engine/worker/PictureCost.h"
#include "engine/worker/ResizerWork.h"
#include "support/Logger.h"
#include "support/SafeFormat.h"
#include "support/TextStorage.h"
#include "platform/temp_files.h"
#include "support/fileutils/wide_files.h"
#include "support/fileutils/wide_paths.h"

#include <algorithm>
#include <exception>
#include <new>

namespace {

// The loaders and writers say a failure for want of memory in these words
// (libjpeg's own in the second).
bool SaysOutOfMemory(const QString& reason) {
  return reason.contains(QLatin1String("out of memory"), Qt::CaseInsensitive) ||
         reason.contains(QLatin1String("insufficient memory"), Qt::CaseInsensitive);
}

}  // namespace

// ============================================================================
// TPicResizer
// ============================================================================

TPicResizer::TPicResizer(TPicResizerHost& host) : work_(std::make_unique<Work>(*this, host)) {}

TPicResizer::~TPicResizer() {
  work_->gate.Terminate();
  work_->gate.Release();
  WaitFor();
}

void TPicResizer::SetSettings(const TBatchSettings& settings) {
  if (!work_->started) work_->S = settings;
}
void TPicResizer::SetLogHead(const TLogHead& head) {
  if (!work_->started) work_->head = head;
}
void TPicResizer::SetLog(TLog* log) {
  if (!work_->started) work_->log = log;
}
void TPicResizer::SetTextStorage(const TTextStorage* texts) {
  if (!work_->started) work_->texts = texts;
}
TQELLoaderList& TPicResizer::Loaders() { return work_->loaders; }

bool TPicResizer::Start() {
  Work& w = *work_;
  if (w.started) return false;
  if (w.log) w.log->SetDebugInfo(w.S.DebugInfo);
  w.started = true;
  try {
    w.thread = std::thread([&w] { w.ThreadBody(); });
  } catch (const std::exception&) {
    std::lock_guard lock(w.doneMutex);
    w.done = true;
    return false;
  }
  return true;
}

void TPicResizer::Hold() { work_->gate.Hold(); }
void TPicResizer::Release() { work_->gate.Release(); }
void TPicResizer::Terminate() { work_->gate.Terminate(); }
bool TPicResizer::Terminated() const { return work_->gate.Terminated(); }
bool TPicResizer::WaitsHeld() const { return work_->gate.Waiting(); }
bool TPicResizer::WaitsForPicture() const {
  std::lock_guard lock(work_->poolShownGuard);
  return work_->poolShown && work_->poolShown->WorkerWaits();
}
bool TPicResizer::Started() const { return work_->started; }

void TPicResizer::WaitFor() {
  if (work_->thread.joinable()) work_->thread.join();
}

bool TPicResizer::WaitFor(int timeoutMs) {
  Work& w = *work_;
  if (!w.started) return true;
  {
    std::unique_lock lock(w.doneMutex);
    if (!w.doneChanged.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)), [&w] { return w.done; }))
      return false;
  }
  WaitFor();
  return true;
}

int TPicResizer::ProcessedCount() const { return work_->processed; }
int TPicResizer::SkippedCount() const { return work_->skipped; }
int TPicResizer::ErrorCount() const { return work_->errors; }
int64_t TPicResizer::InputBytes() const { return work_->inputBytes; }
int64_t TPicResizer::OutputBytes() const { return work_->outputBytes; }
const QStringList& TPicResizer::OutputList() const { return work_->outputList; }
QString TPicResizer::LastOutputFile() const { return work_->lastOutputFile; }
const TBatchSettings& TPicResizer::Settings() const { return work_->S; }
const TBitmap32& TPicResizer::SrcBitmap() const {
  Work& w = *work_;
  if (w.pic.TurnPending == 0) return w.pic.Src;
  // The turn of the picture itself follows its resampling; a host that
  // wants to see it is shown a turned copy.
  if (!w.previewMade) {
    w.previewMade = true;
    if (!w.preview.Assign(w.pic.Src) || !TurnByOrientation(w.preview, w.pic.TurnPending)) w.preview.Delete();
  }
  return w.preview;
}
int TPicResizer::CurrentIndex() const { return work_->currentIndex; }
TOverwriteBehavior TPicResizer::OverwriteBehavior() const { return work_->behavior; }
bool TPicResizer::Cancelled() const { return work_->cancelled; }

bool TPicResizer::DoOverwriteCheck(QString& output) {
  Work& w = *work_;
  w.Trace(SafeWideFormat(QStringLiteral("DoOverwriteCheck(\"%s\")"), {output}));
  TOverwriteContext c;
  c.Action = w.S.Action;
  c.Source = w.currentSource;
  c.Behavior = &w.behavior;
  c.Cancelled = &w.cancelled;
  c.Ask = [&w](const QString& existing, const QString& newName) { return w.host.AskOverwrite(existing, newName); };
  c.LogInfo = [&w](const QString& text) {
    if (w.log) w.log->LogInfo(text);
  };
  c.LogError = [&w](const QString& text) {
    if (w.log) w.log->LogError(text);
  };
  c.Translate = [&w](const QString& text) { return w.Tr(text); };
  const bool result = DecideOverwrite(output, c, &w.replaceDecided);
  w.Trace(QStringLiteral("DoOverwriteCheck exit"));
  return result;
}

// ============================================================================
// Work: thread, log, loop
// ============================================================================

TPicResizer::Work::Work(TPicResizer& o, TPicResizerHost& h) : owner(o), host(h) {
  // The order of trial: the JPEG library, the general loader, then Canon
  // RAW and the image pack.
  loaders.RegisterLoader(new TQELIJL2Loader, false);
  loaders.RegisterLoader(new TQELGDIPLoader, false);
  RegisterRawLoaders(loaders);
}

TPicResizer::Work::~Work() = default;

QString TPicResizer::Work::Tr(const QString& text) const { return texts ? texts->GetText(text) : text; }

void TPicResizer::Work::Info(const QString& pattern, const QVariantList& args) {
  if (log) log->LogInfo(SafeWideFormat(Tr(pattern), args));
}
void TPicResizer::Work::Warning(const QString& pattern, const QVariantList& args) {
  if (log) log->LogWarning(SafeWideFormat(Tr(pattern), args));
}
void TPicResizer::Work::Error(const QString& pattern, const QVariantList& args) {
  if (log) log->LogError(SafeWideFormat(Tr(pattern), args));
}
void TPicResizer::Work::Trace(const QString& text) {
  if (log && S.DebugInfo) log->LogDebug(text);
}

QString TPicResizer::Work::ReasonText(const QString& reason) {
  const TLoadReason parts = SplitLoadReason(reason);
  if (!parts.Library.isEmpty()) Trace(QStringLiteral("Library message: ") + parts.Library);
  return parts.Text;
}

void TPicResizer::Work::CheckPoint() {
  if (!gate.CheckPoint()) throw TStopNow{};
}

void TPicResizer::Work::ThreadBody() {
  bool finished = true;
  try {
    Execute();
  } catch (const TStopNow&) {
    finished = false;
  } catch (const EEffectError& e) {
    // The batch ends here; the summary follows and must show that it failed.
    ++errors;
    if (log) log->LogError(e.Message());
  } catch (const std::bad_alloc&) {
    ++errors;
    if (log) log->LogError(Tr(QStringLiteral("Out of memory: processing stopped")));
  } catch (const std::exception& e) {
    ++errors;
    if (log) log->LogError(QString::fromUtf8(e.what()));
  } catch (...) {
    ++errors;
  }
  // The pictures still in flight are dropped unwritten.
  ShowPool(nullptr);
  pool.reset();
  // The heap keeps freed pages for the next picture while a batch runs;
  // between batches they go back to the system.
  pic.ReleaseBuffers();
  preview.Delete();
  previewMade = false;
  memory.GiveBack();
  if (finished) host.Finished(owner);
  Trace(QStringLiteral("Resizer thread destroyed"));
  {
    std::lock_guard lock(doneMutex);
    done = true;
  }
  doneChanged.notify_all();
}

void TPicResizer::Work::ShowPool(TPicturePool* shown) {
  std::lock_guard lock(poolShownGuard);
  poolShown = shown;
}

void TPicResizer::Work::WriteLogHead() {
  bool watermarkDone = false;
  for (const TLogHeadLine& line : head) {
    if (log) {
      if (line.IsCheck)
        log->LogCheckState(line.Text, line.Checked);
      else
        log->LogInfo(line.Text);
    }
    if (line.WatermarkSetupFollows && !watermarkDone) {
      SetUpWatermark();
      watermarkDone = true;
    }
  }
  if (!watermarkDone) SetUpWatermark();
  // The head ends with what the batch's pictures may hold (a batch without
  // a head, as tests run it, logs nothing of its own before its pictures).
  if (!head.isEmpty() && log) log->LogInfo(memoryText);
}

void TPicResizer::Work::ChooseMemory() {
  const TMemoryBudget budget = ChooseMemoryBudget(plat::ReadMemoryRoom(), S.MemoryBudgetMiB);
  memory = TMemoryRules::ForBudget(budget.Bytes);
  const qlonglong mib = budget.Bytes >> 20;
  if (budget.FromSettings)
    memoryText = SafeWideFormat(Tr(QStringLiteral("Memory for the pictures in flight: %d MiB (the setting MemoryBudget)")), {mib});
  else if (budget.GroupBound)
    memoryText = SafeWideFormat(
        Tr(QStringLiteral("Memory for the pictures in flight: %d MiB (three quarters of the %d MiB its control group leaves)")),
        {mib, qlonglong(budget.RoomBytes >> 20)});
  else
    memoryText = SafeWideFormat(
        Tr(QStringLiteral("Memory for the pictures in flight: %d MiB (a quarter of the %d MiB free, within %d to %d MiB)")),
        {mib, qlonglong(budget.RoomBytes >> 20), qlonglong(kLeastMemoryBudget >> 20), qlonglong(kMostMemoryBudget >> 20)});
}

void TPicResizer::Work::SetUpWatermark() {
  if (!S.UseWatermark) return;
  // The watermark picture is decoded reduced towards the start-up decode
  // hint (1920 x 1200), whatever the batch's size.
  auto load = [this](const QString& path, TBitmap32& into) {
    QString reason;
    bool loaded = false;
    if (NamesSpecialFile(path))
      reason = QStringLiteral("not a regular file");
    else
      loaded = loaders.LoadImage(&into, nullptr, path, lmReduced, 0, &reason) == lsLoaded && !into.Empty();
    if (!loaded) {
      // The batch runs on without a visible watermark; the user must learn why.
      QString text = SafeWideFormat(Tr(QStringLiteral("Unable to load watermark file \"%s\"")), {path});
      if (!reason.isEmpty()) text += QStringLiteral(": ") + ReasonText(reason);
      if (log) log->LogWarning(text);
    }
    return loaded;
  };
  effects.SetupWatermark(S.WatermarkInfo, load, log, texts);
}

bool TPicResizer::Work::PrepareOutputFolder(const QString& folder) {
  const auto known = outputFolders.constFind(folder);
  if (known != outputFolders.cend()) return *known;
  // Hidden temporary files of a run that was killed are no outputs.
  for (const QString& stale : plat::RemoveStaleTempFiles(folder))
    Info(QStringLiteral("Removed \"%s\", left behind by a run that was interrupted"), {stale});
  const bool usable = plat::FolderTakesFiles(folder);
  if (!usable) {
    // Found before any picture for it is read, and said once: every one of
    // them would fail the same way.
    Error(QStringLiteral("No file can be written into \"%s\": %s. Its pictures are skipped."),
          {folder, plat::LastErrorText()});
    ++errors;
  }
  outputFolders.insert(folder, usable);
  return usable;
}

void TPicResizer::Work::Execute() {
  Trace(QStringLiteral("Resizer thread executed"));
  ChooseMemory();
  WriteLogHead();

  const TCounterTag counter = ParseCounterTag(S.FilenameMask);
  int64_t counterValue = counter.Start;
  const int count = int(S.FileList.size());
  const int threads = std::min(ThreadCount(), count);
  memory.MarkStart();
  if (threads > 1) {
    // The worker's own decodes (a picture the pool left to it) run while
    // the pool's threads hold their memory and threads.
    pack::DecodeRawOnThisThreadOnly();
    poolSettings = S;
    pool = std::make_unique<TPicturePool>(
        threads, count, memory, [this](int index, TPreparedPicture& job) { return Estimate(index, job); },
        [this](int index, TPreparedPicture& job) { Prepare(index, job); });
    pool->Follow(gate);
    ShowPool(pool.get());
  }
  for (int index = 0; index < count; ++index) {
    CheckPoint();
    if (gate.Terminated() || cancelled) break;
    Trace(SafeWideFormat(QStringLiteral("File %d/%d begin"), {index + 1, int(S.FileList.size())}));
    currentIndex = index;
    const QString source = S.FileList.at(index);
    currentSource = source;
    // Its size taken now: resizing the original or moving it changes or
    // removes it. The space it takes on the disk, not its length: the holes
    // of a sparse file take none, and were never any space to save.
    sourceFile.Open(source);
    const int64_t sourceBytes = sourceFile.DiskBytes();

    QString output = source;
    if (S.Action != baResizeOriginal) {
      const QString name = BuildOutputName(S.FilenameMask, source, counter, counterValue, S.ProfileName);
      const QString folder = BuildOutputFolder(source, S.SameFolder, S.Destination, S.RecreateFolderStruct,
                                               S.RootFolder);
      const QString root =
          OutputRootFolder(source, S.SameFolder, S.Destination, S.RecreateFolderStruct, S.RootFolder);
      // The checks at OK keep the mask to plain names, but the picture's own
      // name and folder are filled in only here: an output that would land
      // outside its folder is never written.
      if (!OutputNameIsPlain(name) || !PathInsideFolder(folder, root)) {
        Error(QStringLiteral("The output \"%s\" of \"%s\" would lie outside the folder \"%s\": the file is skipped"),
              {JoinOutputPath(folder, name), source, root});
        ++errors;
        ++skipped;
        ++counterValue;
        continue;
      }
      if (!WideForceDirectories(folder)) {
        Error(QStringLiteral("Output path \"%s\" could not be created."), {folder});
        // Neither processed nor skipped, and the counter tag does not
        // advance; but the batch failed for this file.
        ++errors;
        continue;
      }
      output = JoinOutputPath(folder, name);
    }
    if (!PrepareOutputFolder(WideExtractFilePath(output))) {
      ++skipped;
      ++counterValue;
      continue;
    }
    sourceFileDate = sourceFile.ModifiedNs();
    const bool alone = TakePrepared(index, source);

    droppedByStop = false;
    bool done = false;
    try {
      done = ResizeImage(source, output);
    } catch (...) {
      if (alone) pool->EndAlone();
      throw;
    }
    if (alone) pool->EndAlone();
    sourceFile.Close();
    if (done) {
      ++processed;
      // The space saved compares each output with its own source: a source
      // that produced nothing is no part of it.
      inputBytes += sourceBytes;
      outputBytes += GetFileSize64(lastOutputFile);
    } else if (droppedByStop) {
      break;
    } else {
      ++skipped;
    }
    ++counterValue;
    Trace(SafeWideFormat(QStringLiteral("File %d/%d end"), {index + 1, int(S.FileList.size())}));
  }
}

// ============================================================================
// Work: the pool's part
// ============================================================================

int TPicResizer::Work::ThreadCount() const {
  int n = S.Threads;
  if (n <= 0) n = int(std::thread::hardware_concurrency());
  return std::clamp(n, 1, kMaxThreads);
}

int64_t TPicResizer::Work::Estimate(int index, TPreparedPicture& job) {
  const TBatchSettings& s = poolSettings;
  const QString& source = s.FileList.at(index);
  job.Identity = FileIdentityOf(source);
  if (job.Identity.Size < 0) return 0;
  job.Source.Open(source);
  if (!job.Source.IsOpen() || NamesSpecialFile(job.Source)) return 0;
  TPictureState& p = job.State;
  ProbePicture(job.Source, p);
  TDecodePlan plan;
  if (!IsUnchangedSize(s)) plan = PlanDecode(s, p.Probe);
  const TPictureCost cost = EstimateSourceCost(s, p.Probe, plan, job.Identity.Size, job.Source);
  job.StepBytes = cost.StepBytes;
  return cost.Bytes;
}

void TPicResizer::Work::Prepare(int /*index*/, TPreparedPicture& job) {
  const TBatchSettings& s = poolSettings;
  // The pool's threads already decode side by side.
  pack::DecodeRawOnThisThreadOnly();
  TPictureState& p = job.State;
  try {
    if (job.Identity.Size < 0 || !job.Source.IsOpen() || !p.Probed) return;
    TBitmap32* bitmap = &p.Src;
    if (!IsUnchangedSize(s)) {
      const TDecodePlan plan = PlanDecode(s, p.Probe);
      DecodePicture(loaders, job.Source, plan, true, p);
      // A cancelled batch drops its pictures in flight: no step more.
      if (gate.Terminated()) return;
      if (!p.Loaded || p.Src.Empty()) {
        job.OutOfMemory = SaysOutOfMemory(p.LoadReason);
        return;
      }
      ResamplePicture(s, p);
      if (p.Resampled != TResampleOutcome::Done) {
        // A size a bitmap may hold, refused: its memory was not there.
        job.OutOfMemory = p.Resampled == TResampleOutcome::SizeRefused && p.Out.Width > 0 && p.Out.Height > 0 &&
                          int64_t(p.Out.Width) * p.Out.Height <= kMaxBitmapPixels;
        return;
      }
      bitmap = &p.Dst;
    } else if (!IsPlainCopy(s, p.SourceFormat)) {
      DecodePicture(loaders, job.Source, TDecodePlan{}, false, p);
      if (!p.Loaded || p.Src.Empty()) {
        job.OutOfMemory = SaysOutOfMemory(p.LoadReason);
        return;
      }
    } else {
      // A copy, or (EXIF to leave out) a decision the worker makes.
      job.Valid = true;
      return;
    }
    // The effects are the worker's (they keep state of the batch); a picture
    // without them is encoded here.
    if (!BatchHasEffects(s)) {
      if (gate.Terminated()) return;
      p.Meta.Width = bitmap->Width();
      p.Meta.Height = bitmap->Height();
      EncodePicture(s, OutputFormatFor(s, p.SourceFormat, p.ForceJpeg), *bitmap, p);
      if (p.EncodeStatus != lsLoaded) {
        job.OutOfMemory = SaysOutOfMemory(p.EncodeError);
        return;
      }
    }
    job.Valid = true;
  } catch (const std::bad_alloc&) {
    job.Valid = false;
    job.OutOfMemory = true;
  } catch (...) {
    // Left to the worker, which meets the same failure in its own order.
    job.Valid = false;
  }
}

void TPicResizer::Work::KeepHeapForOwnDecode(const TDecodePlan& plan) {
  if (!pic.Probed) return;
  const TPictureCost cost = EstimateSourceCost(S, pic.Probe, plan, sourceFile.FileSize(), sourceFile);
  // The buffers kept from the picture before are reused only as its
  // bitmaps: a decoder's own blocks (camera RAW's) are made beside them.
  if (memory.ResidentWouldPass(cost.Bytes + cost.StepBytes)) {
    pic.ReleaseBuffers();
    memory.GiveBack();
  }
}

bool TPicResizer::Work::TakePrepared(int index, const QString& source) {
  pic.Reset();
  previewMade = false;
  if (!pool) return false;
  // The pool counts the worker's last picture no more once it is asked for
  // the next one, and may start a picture in its room: the memory must be
  // free by then, not kept for reuse.
  pic.ReleaseBuffers();
  std::unique_ptr<TPreparedPicture> job = pool->Take(index);
  const bool taken = job && job->Valid && job->Identity == FileIdentityOf(source);
  const bool wantedMemory = job && job->OutOfMemory;
  if (taken) std::swap(pic, job->State);
  pool->Recycle(std::move(job));
  if (taken) return false;
  // A picture the pool did not start, could not finish or read as another
  // file is worked on here as on one thread: with the whole budget. One that
  // failed for want of memory gets all the memory one thread would have:
  // what the pictures ahead hold is let go, and the heap gives back its
  // kept pages with their address space (a limit such as ulimit -v counts
  // that, whatever is resident).
  pool->BeginAlone(wantedMemory);
  if (wantedMemory) memory.GiveBack();
  return true;
}
