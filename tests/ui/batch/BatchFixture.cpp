/*
 * Provides helpers and a fixture for batch UI tests: writing generated pictures, reading their
 * stored size, and serving Qt events until a condition holds. BatchTest loads the image and resize
 * libraries once per suite. Attach then builds the progress window, overwrite dialog and runner
 * around a main window. TearDown destroys them in reverse, worker first.
 */
#include "tests/ui/batch/BatchFixture.h"

#include "ImageLoader/loaders/IJL2.h"
#include "ipp/resize/ipp_resize.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>

void WritePicture(const QString& path, int width, int height, const QColor& color) {
  QDir().mkpath(QFileInfo(path).path());
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(color);
  QPainter p(&image);
  p.fillRect(0, 0, width / 2, height, color.darker(150));
  p.end();
  ASSERT_TRUE(image.save(path, nullptr, 90)) << path.toStdString();
}

QSize PictureSize(const QString& path) {
  QImageReader reader(path);
  // Reports the size as stored in the file, not as turned by any orientation tag.
  reader.setAutoTransform(false);
  return reader.size();
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    // Serves events for at most 10 ms per pass, so queued signals from the worker arrive. A
    // condition that already holds returns true even when the timeout is zero.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

void BatchTest::SetUpTestSuite() {
  UiApp();
  LoadIjl();
  QString error;
  // The engine is looked up in the folder named by PTV_BIN_DIR; any result other than kLoaded
  // fails the whole suite.
  ASSERT_EQ(ipp::LoadResizeEngine(qEnvironmentVariable("PTV_BIN_DIR"), &error), ipp::ResizeEngineLoad::kLoaded)
      << error.toStdString();
}

void BatchTest::TearDown() {
  // The worker first, then the windows it reports to.
  runner_.reset();
  // Points the windows back at the fixture's own log before the progress window, which owns the
  // log they used, is destroyed.
  for (auto& w : windows_) w->SetLog(log_.get());
  overwrite_.reset();
  progress_.reset();
  MainWindowTest::TearDown();
}

void BatchTest::Attach(TfrmMain& w) {
  progress_ = std::make_unique<TfrmProgress>();
  progress_->SetMainWindow(&w);
  w.SetLog(&progress_->Log);
  overwrite_ = std::make_unique<TfrmOverwrite>();
  overwrite_->SetUiServices(&ui_);
  runner_ = std::make_unique<TBatchRunner>(w, *progress_, *overwrite_);
  QObject::connect(&w, &TfrmMain::Closed, [this] { ++mainClosed_; });
}

TfrmMain& BatchTest::Ready(const QStringList& pictures) {
  QDir().mkpath(Path("out"));
  TfrmMain& w = Start();
  Attach(w);
  w.Images().FileList = pictures;
  w.FinishImageList();
  w.edWidth->setText("200");
  w.edHeight->setText("150");
  TfrmMain::SetComboText(w.cbFolder, Path("out"));
  TfrmMain::SetComboText(w.cbFilenameMask, "%F");
  w.show();
  return w;
}

QStringList BatchTest::LogTexts() const {
  QStringList texts;
  const QList<TLoggedEvent> events = progress_->Log.Events();
  // Walks the events backwards, so texts come out in the reverse of the order Events() returns.
  for (auto it = events.rbegin(); it != events.rend(); ++it) texts << it->Text;
  return texts;
}
