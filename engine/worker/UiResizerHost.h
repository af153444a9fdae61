#pragma once
// TUiResizerHost: the worker's host for a program with a UI thread.
//
// It does the thread work of TPicResizerHost so the main window only writes
// handlers that run on its own thread:
//  - Progress runs ProgressOnUi on the UI thread and waits for it;
//  - CheckOverwrite runs the worker's DoOverwriteCheck (which may call
//    AskOverwrite, the dialog) on the UI thread and waits for it;
//  - Finished posts FinishedOnUi to the UI thread and returns.
// `uiObject` is any QObject living on the UI thread; calls to it are dropped
// once it is destroyed. While the UI thread waits for the worker to end it
// must keep serving events (TPicResizer::WaitFor(timeout) in a loop), or a
// worker in the middle of a synchronous call can never return.
//
// When the UI thread cannot take a call any more (its event loop has ended),
// Progress does nothing and CheckOverwrite answers false: the file is left
// unwritten.
#include "engine/worker/PicResizer.h"

#include <QObject>
#include <QPointer>

class TUiResizerHost : public TPicResizerHost {
 public:
  explicit TUiResizerHost(QObject* uiObject) : ui_(uiObject) {}

  // UI thread: the progress handler (the worker waits while it runs).
  virtual void ProgressOnUi(TPicResizer& sender, int index, const QString& fileName, int count) = 0;
  // UI thread: the batch summary. The worker object is still alive: the
  // main window owns it and joins it (WaitFor) here or later.
  virtual void FinishedOnUi(TPicResizer& sender) = 0;
  // AskOverwrite stays to be written: it already runs on the UI thread.

  void Progress(TPicResizer& sender, int index, const QString& fileName, int count) final;
  bool CheckOverwrite(TPicResizer& sender, QString& output) final;
  void Finished(TPicResizer& sender) final;

 private:
  QPointer<QObject> ui_;
};
