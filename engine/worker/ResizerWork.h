#pragma once
// The worker's state and stages (private to engine/worker): the thread body
// and batch loop (PicResizer.cpp), loading and orientation
// (LoadStage.cpp), the three per-file paths (ResizeStage.cpp), saving, copy
// and move (SaveStage.cpp).
#include "engine/worker/PicResizer.h"

#include "ImageLoader/loaders/QELImageLoaderFactory.h"
#include "ImageLoader/metadata/MetaData.h"
#include "engine/effects/Effects.h"
#include "engine/loading/SourceProbe.h"
#include "engine/sizing/DecodePlan.h"
#include "engine/worker/HoldGate.h"
#include "engine/worker/MemoryRules.h"
#include "engine/worker/PicturePool.h"
#include "engine/worker/PictureWork.h"
#include "platform/files.h"

#include <QHash>
#include <QVariantList>

#include <condition_variable>
#include <mutex>
#include <thread>

class TPicResizer::Work {
 public:
  Work(TPicResizer& owner, TPicResizerHost& host);
  ~Work();

  // ---- thread ----
  void ThreadBody();
  void Execute();

  // ---- log ----
  QString Tr(const QString& text) const;
  void Info(const QString& pattern, const QVariantList& args = {});
  void Warning(const QString& pattern, const QVariantList& args = {});
  void Error(const QString& pattern, const QVariantList& args = {});
  // A debug trace line (not translated), only with DebugInfo.
  void Trace(const QString& text);
  // A loader's or writer's reason as the log shows it: the sentence of
  // ours; a library's own words behind it go to a debug line only.
  QString ReasonText(const QString& reason);
  void WriteLogHead();
  void SetUpWatermark();

  // Once per folder the batch writes into, before any picture for it is
  // read: temporary files that a process which died left there are
  // removed, and the folder is tried for writing. A folder that takes no
  // file is reported once (an error); false for it every time.
  bool PrepareOutputFolder(const QString& folder);

  // A check point: waits while held; throws TStopNow when the worker was
  // terminated while held.
  void CheckPoint();

  // ---- the pool ----
  // The threads a batch uses (the setting; 0: one per core).
  int ThreadCount() const;
  // Pool thread: opens and identifies list entry `index`, and answers what
  // its work may hold in memory at once.
  int64_t Estimate(int index, TPreparedPicture& job);
  // Pool thread: the work on list entry `index` that needs no decision.
  // Only a picture that went through is handed on: one that failed (for
  // want of memory, say) is done again by the worker, alone.
  void Prepare(int index, TPreparedPicture& job);
  // The current picture taken over from the pool when its source is the
  // file the pool read; otherwise it is worked on here (true), with the
  // pool's threads idle meanwhile.
  bool TakePrepared(int index, const QString& source);
  // Before the worker decodes a picture itself: the buffers it keeps from
  // the picture before and the freed pages the heap keeps go back when the
  // memory rules say so.
  void KeepHeapForOwnDecode(const TDecodePlan& plan);

  // ---- stages ----
  bool ResizeImage(const QString& source, const QString& output);
  bool ResamplePath(const QString& source, const QString& output);
  bool EffectsOnlyPath(const QString& source, const QString& output);
  // With turnLater, a picture to be resampled stays as stored (the turn
  // follows the resampling); SrcBitmap shows it upright all the same.
  bool LoadIntoBitmap(const TDecodePlan& plan, bool turnLater);
  void ApplyEffects(TBitmap32& bitmap);
  void LogLoadFailure(const QString& source);
  bool SaveImage(TBitmap32& bitmap, QString output);
  enum class TWriteResult { Written, NameTaken, Failed };
  TWriteResult WriteOutput(TBitmap32& bitmap, TOutputFormat format, const QString& output, bool newFileOnly);
  bool CopyOrMove(const QString& source, QString output);
  // The new file's name was taken meanwhile: logged, and the overwrite
  // check decides anew (output may come back renamed). False when the file
  // is not to be written, also after kMaxNameRounds rounds (an error).
  bool NameTakenMeanwhile(QString& output, int round);
  static constexpr int kMaxNameRounds = 20;
  bool CheckOverwrite(QString& output);
  void DeleteMovedSource(const QString& source);

  TPicResizer& owner;
  TPicResizerHost& host;

  // ---- the batch, fixed before the start ----
  TBatchSettings S;
  TLogHead head;
  TLog* log = nullptr;
  const TTextStorage* texts = nullptr;
  TQELLoaderList loaders;

  // ---- thread control ----
  THoldGate gate;
  std::thread thread;
  std::mutex doneMutex;
  std::condition_variable doneChanged;
  bool started = false;
  bool done = false;
  // The pool as other threads may ask it (WaitsForPicture): shown once it
  // is made, withdrawn before it goes.
  void ShowPool(TPicturePool* shown);
  mutable std::mutex poolShownGuard;
  TPicturePool* poolShown = nullptr;

  // ---- the worker's own state ----
  // The current picture: worked on here, or taken over from the pool.
  TPictureState pic;
  // SrcBitmap's picture upright, made only when asked while a turn waits.
  mutable TBitmap32 preview;
  mutable bool previewMade = false;
  TBatchEffects effects;
  // The pool that works ahead on the pictures to come (null: one thread),
  // with its own copy of the settings (the effects change the worker's).
  std::unique_ptr<TPicturePool> pool;
  TBatchSettings poolSettings;
  static constexpr int kMaxThreads = kMaxBatchThreads;
  // What a batch's pictures may make the process hold at once, decoders
  // included, and the rules that keep it so (MemoryRules.h): chosen when
  // the batch starts, and said in the log.
  TMemoryRules memory = TMemoryRules::ForBudget(kLeastMemoryBudget);
  QString memoryText;  // the log head's line of it
  void ChooseMemory();
  int64_t inputBytes = 0;
  int64_t outputBytes = 0;
  int processed = 0;
  int skipped = 0;
  int errors = 0;
  QString lastOutputFile;
  QHash<QString, bool> outputFolders;  // PrepareOutputFolder's answers
  QStringList outputList;
  TOverwriteBehavior behavior = obAsk;
  // The last overwrite check decided to write over an existing file (false:
  // a new file, created without replacing whatever takes its name meanwhile).
  bool replaceDecided = false;
  bool cancelled = false;
  int currentIndex = 0;
  QString currentSource;
  // The current source, opened once for its header, pixels and metadata;
  // its memory is kept for the next picture.
  TPictureSource sourceFile;
  plat::FileTimeNs sourceFileDate = 0;
  // Why the last load failed (from the loaders), for the log.
  QString currentLoadReason;
  // The picture in hand was dropped unloaded because the batch was stopped:
  // not processed, and no failed load.
  bool droppedByStop = false;
};

// Thrown by a check point when a held worker is terminated: the batch ends
// at once, without another step and without Finished.
struct TStopNow {};
