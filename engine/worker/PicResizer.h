#pragma once
// TPicResizer: the worker thread of one batch.
//
// The main window creates it, hands it the batch as data (the settings, the
// lines of its log head, its text store), starts it and owns it until it has
// been joined. The worker turns every entry of the image list into an output
// file (or a copy or move of the source), logs its settings and every step,
// and keeps the counters the batch summary is made of.
//
// The worker never touches a widget. Everything it needs of the program
// around it goes through TPicResizerHost: progress and the overwrite check
// are synchronous calls that the host runs on the UI thread, and the end of
// the batch is reported once Execute has returned. Tests implement the host
// directly; engine/worker/UiResizerHost.h marshals it onto the UI thread for
// the program. Log entries go to the program's TLog, which any thread may
// call without waiting.
//
// Life cycle (all calls but the host's from the UI thread):
//   TPicResizer w(host);  w.SetSettings(..); w.SetLogHead(..);
//   w.SetLog(..); w.SetTextStorage(..); w.Start();
//   ... host.Finished(w) arrives (on the worker thread, after Execute) ...
//   w.WaitFor();  // or the destructor
// Hold() pauses the worker at its next check point (the start of each file
// and before each stage of a file: load, resample or pad, effects, save, copy
// or move), where it holds no lock, no open file and no pending synchronous
// call; Release() lets it go on. Terminate() stops it before its next file;
// a held worker that is terminated wakes and ends at once, without another
// step and without reporting Finished (the cancel of the progress window
// ends the program without a summary).
//
// A worker runs one batch; Start works once.
#include "core/bitmap/Bitmap32.h"
#include "core/settings/BatchSettings.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class TLog;
class TPicResizer;
class TQELLoaderList;
class TQELMetaData;
class TTextStorage;

class TPicResizerHost {
 public:
  virtual ~TPicResizerHost() = default;

  // Worker thread, synchronous: called once for every file whose picture was
  // loaded, right after the load (index 0-based into the image list, the
  // source path, the list's count). The host runs its handler on the UI
  // thread and returns when it has run; meanwhile the worker leaves
  // sender.SrcBitmap() alone, so the handler may copy it as a preview.
  virtual void Progress(TPicResizer& sender, int index, const QString& fileName, int count) = 0;

  // Worker thread, synchronous: runs sender.DoOverwriteCheck(output) on the
  // UI thread and returns its result (output may come back renamed).
  virtual bool CheckOverwrite(TPicResizer& sender, QString& output) = 0;

  // UI thread, from DoOverwriteCheck: the overwrite dialog for an output
  // that exists. newName is the file name (no folder) a rename would use.
  // Answers 101 overwrite, 102 skip, 103 rename, 111/112/113 the same for
  // this and every following conflict, 2 cancel; anything else skips.
  virtual int AskOverwrite(const QString& existingPath, const QString& newName) = 0;

  // Worker thread, once, after Execute has returned: the batch is over and
  // the counters are final (the program posts its summary to the UI thread
  // and joins the worker there). Not called when the worker was terminated
  // while held.
  virtual void Finished(TPicResizer& sender) = 0;
};

class TPicResizer {
 public:
  // Registers the image loaders with the worker's loader factory, in the
  // order they are tried.
  explicit TPicResizer(TPicResizerHost& host);
  // Terminates, releases and joins the thread. Do not destroy the worker
  // while it may be waiting in a synchronous call on the thread that
  // destroys it: wait with WaitFor(timeout) while serving that thread's
  // events, or destroy it after Finished.
  ~TPicResizer();
  TPicResizer(const TPicResizer&) = delete;
  TPicResizer& operator=(const TPicResizer&) = delete;

  // ---- before Start ---------------------------------------------------------
  // The batch. Ignored once started.
  void SetSettings(const TBatchSettings& settings);
  // The lines the worker writes at the head of its log (see TLogHeadLine).
  void SetLogHead(const TLogHead& head);
  // The program's event log (null: nothing is logged). It must outlive the
  // worker. Start sets its DebugInfo switch from the settings, so the trace
  // lines of every stage follow the batch's "DebugInfo".
  void SetLog(TLog* log);
  // The main window's text store; the worker's messages are translated
  // through it (null: English). It must outlive the worker and not change
  // while the batch runs.
  void SetTextStorage(const TTextStorage* texts);
  // The worker's loader factory: the loaders the constructor registered, in
  // the order they are tried. More may be appended before Start.
  TQELLoaderList& Loaders();

  // ---- control (UI thread) ---------------------------------------------------
  // Runs the batch on a new thread. False when already started or when the
  // thread could not be created (then Finished is not reported).
  bool Start();
  void Hold();
  void Release();
  void Terminate();
  bool Terminated() const;
  // True while the worker waits at a check point, held: from then on it
  // takes no step until Release or Terminate.
  bool WaitsHeld() const;
  // Tests: true while the worker waits for a picture the pool's threads
  // have not finished.
  bool WaitsForPicture() const;
  bool Started() const;
  // Joins the thread (no-op when not started or already joined).
  void WaitFor();
  // True once the thread has ended (then joined); false when timeoutMs passed.
  bool WaitFor(int timeoutMs);

  // ---- results: read after Finished or WaitFor -------------------------------
  int ProcessedCount() const;   // files that produced an output
  int SkippedCount() const;     // files that produced none
  int ErrorCount() const;       // output folder, load, resample, save, copy and move failures
  int64_t InputBytes() const;   // sizes of the sources of those outputs
  int64_t OutputBytes() const;  // sizes of all outputs written, copied or moved
  const QStringList& OutputList() const;  // every output saved, in order
  QString LastOutputFile() const;
  const TBatchSettings& Settings() const;  // Destination, FileList, ...

  // ---- inside Progress (the worker waits) ------------------------------------
  // The source as loaded and turned upright, before resampling and effects.
  const TBitmap32& SrcBitmap() const;
  int CurrentIndex() const;

  // ---- UI thread, inside CheckOverwrite (the worker waits) -------------------
  // The overwrite decision for an output path: true to write it (output may
  // have been renamed), false to leave it unwritten. May ask the host's
  // AskOverwrite; keeps the policy an "all following" answer chose; Cancel
  // sets Cancelled, which ends the batch before the next file.
  bool DoOverwriteCheck(QString& output);
  TOverwriteBehavior OverwriteBehavior() const;
  bool Cancelled() const;

 private:
  class Work;
  std::unique_ptr<Work> work_;
};
