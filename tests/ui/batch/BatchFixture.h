#pragma once
// A main window with the windows of a batch around it (progress window,
// overwrite dialog, the runner that owns the worker), the resampling library
// bound from the build, and generated pictures in the test's folder.
#include "tests/ui/main/MainWindowFixture.h"

#include "ui/batch/BatchRunner.h"
#include "ui/batch/OverwriteDialog.h"
#include "ui/batch/ProgressWindow.h"

#include <QColor>
#include <QSize>

#include <functional>
#include <memory>

// Writes a picture of one colour with a darker left half (so that it is no
// trivial picture to encode); the format follows the suffix.
void WritePicture(const QString& path, int width, int height, const QColor& color = QColor(200, 120, 40));
// The pixel size of a picture file; empty when it cannot be read.
QSize PictureSize(const QString& path);
// Serves events until `done` holds; false after `timeoutMs`.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 60000);

class BatchTest : public MainWindowTest {
 protected:
  static void SetUpTestSuite();
  void TearDown() override;

  // The batch windows around `w` (as the program creates them).
  void Attach(TfrmMain& w);
  // A window prepared as the first activation prepares it, with these
  // pictures as its image list, 200 x 150 pixels into "out", mask "%F".
  TfrmMain& Ready(const QStringList& pictures);
  // Entries of the progress window's log, oldest first.
  QStringList LogTexts() const;
  bool Logged(const QString& text) const { return LogTexts().contains(text); }

  std::unique_ptr<TfrmProgress> progress_;
  std::unique_ptr<TfrmOverwrite> overwrite_;
  std::unique_ptr<TBatchRunner> runner_;
  int mainClosed_ = 0;
};
