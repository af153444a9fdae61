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
#include "platform/files.h"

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

  // A check point: waits while held; throws TStopNow when the worker was
  // terminated while held.
  void CheckPoint();

  // ---- stages ----
  bool ResizeImage(const QString& source, const QString& output);
  bool ResamplePath(const QString& source, const QString& output);
  bool EffectsOnlyPath(const QString& source, const QString& output);
  bool LoadIntoBitmap(const QString& path, const TDecodePlan& plan);
  void ApplyEffects(TBitmap32& bitmap);
  void LogLoadFailure(const QString& source);
  bool SaveImage(TBitmap32& bitmap, QString output);
  bool WriteOutput(TBitmap32& bitmap, TOutputFormat format, const QString& output);
  bool CopyOrMove(const QString& source, QString output);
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

  // ---- the worker's own state ----
  TBitmap32 src;
  TBitmap32 dst;
  TQELMetaData meta;
  TBatchEffects effects;
  int64_t inputBytes = 0;
  int64_t outputBytes = 0;
  int processed = 0;
  int skipped = 0;
  int errors = 0;
  QString lastOutputFile;
  QStringList outputList;
  TOverwriteBehavior behavior = obAsk;
  bool cancelled = false;
  int currentIndex = 0;
  QString currentSource;
  TSourceInfo probe;        // the current source as identified before loading
  TSourceFormat sourceFormat = sfUnknown;
  bool forceJpeg = false;
  plat::FileTimeNs sourceFileDate = 0;
  // Why the last load failed (from the loaders), for the log.
  QString currentLoadReason;
  // Only part of the current source could be read (a damaged file): it is
  // never deleted or written over, as its damaged copy would be all that is left.
  bool sourceDamaged = false;
  // The current picture's own size, upright (not that of a reduced decode).
  int realWidth = 0;
  int realHeight = 0;
};

// Thrown by a check point when a held worker is terminated: the batch ends
// at once, without another step and without Finished.
struct TStopNow {};
