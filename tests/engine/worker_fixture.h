#pragma once
// End-to-end batches: a fake host, the program's event log, generated
// pictures in a temporary folder, and helpers to read the outputs back.
#include "ImageLoader/metadata/ExifItem.h"
#include "core/bitmap/Bitmap32.h"
#include "engine/worker/PicResizer.h"
#include "support/LogEvent.h"
#include "support/Logger.h"

#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>


// The colours of the orientation pattern: the stored picture is split into
// quadrants, top-left red, top-right green, bottom-left blue, bottom-right
// white.
inline constexpr TColor32 kRed = 0xFFE01010;
inline constexpr TColor32 kGreen = 0xFF10E010;
inline constexpr TColor32 kBlue = 0xFF1010E0;
inline constexpr TColor32 kWhite = 0xFFF0F0F0;

class FakeHost : public TPicResizerHost {
 public:
  struct ProgressCall {
    int index;
    QString file;
    int count;
    int width;   // SrcBitmap at the call
    int height;
  };
  void Progress(TPicResizer& sender, int index, const QString& fileName, int count) override;
  bool CheckOverwrite(TPicResizer& sender, QString& output) override {
    const bool write = sender.DoOverwriteCheck(output);
    if (write && afterCheck) afterCheck(output);
    return write;
  }
  int AskOverwrite(const QString& existingPath, const QString& newName) override;
  void Finished(TPicResizer& sender) override;

  std::vector<ProgressCall> progress;
  QStringList asked;         // existing paths
  std::deque<int> answers;   // next answers; then defaultAnswer
  int defaultAnswer = 102;
  int finished = 0;
  std::function<void(TPicResizer&, int index)> onProgress;
  // After each overwrite check that lets an output be written, before it is
  // written: another program may act here.
  std::function<void(const QString& output)> afterCheck;
};

struct BatchResult {
  int processed = 0;
  int skipped = 0;
  int errors = 0;
  int64_t inputBytes = 0;
  int64_t outputBytes = 0;
  QStringList outputs;
  bool cancelled = false;
};

class WorkerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  QString Path(const QString& name) const { return dir_.filePath(name); }
  // Pixels 800 x 600, keep aspect, Best, as original, quality 85, create
  // copies into "out", mask "%f" (with ".%ext").
  TBatchSettings Base(const QStringList& files) const;

  // Runs a batch to its end and gathers the log entries it wrote.
  BatchResult Run(const TBatchSettings& settings, const TLogHead& head = {},
                  const std::function<void(TPicResizer&)>& beforeStart = {},
                  const std::function<void(TPicResizer&)>& afterEnd = {});
  // Log entries of the last batch, oldest first.
  QStringList LogTexts() const;
  QStringList LogTexts(TSeverity severity) const;
  bool Logged(const QString& text) const { return LogTexts().contains(text); }
  int IndexOf(const QString& text) const { return int(LogTexts().indexOf(text)); }
  // The log entries so far (events served now).
  void DrainLog();

  // Pictures.
  static TBitmap32 Quadrants(int width, int height);
  // A JPEG with EXIF (camera model, orientation when above 0, a date).
  QString MakeJpeg(const QString& name, int width, int height, int orientation = 0, bool exif = true,
                   int quality = 92);
  QString MakePicture(const QString& name, const TBitmap32& picture, int format);  // codecs::ImageFormat
  static TBitmap32 Decode(const QString& path, int* format = nullptr);
  static TExifItems ExifOf(const QString& path);
  static int OrientationOf(const QString& path);  // 0 when absent
  static QDateTime Modified(const QString& path);
  static QByteArray Bytes(const QString& path);

  QTemporaryDir dir_;
  FakeHost host_;
  std::unique_ptr<TLog> log_;
  std::vector<std::pair<TSeverity, QString>> entries_;
};

// The batches' thread count: 1, or PTV_TEST_BATCH_THREADS when set.
int BatchThreadsForTests();

// Waits until the worker waits at a check point, held.
void AwaitHeld(const TPicResizer& worker);
// Raises `flag` for a thread waiting in Await.
void Raise(std::atomic<bool>& flag);
void Await(const std::atomic<bool>& flag);

// The colour nearest to c among the four quadrant colours.
TColor32 Nearest(TColor32 c);

// A GIF of palette indices: one frame per entry of `frames` (width x height
// indices each), the palette as 0xRRGGBB values, and a transparent entry
// (-1: none) for every frame. Empty when it could not be written.
QString WriteIndexedGif(const QString& path, int width, int height, const std::vector<uint32_t>& palette,
                        int transparentIndex, const std::vector<std::vector<uint8_t>>& frames);

// A TIFF of `pages` grey pages of width x height; with `reducedLast` the
// last directory is a reduced-resolution copy (a preview), not a page.
QString WriteTiffPages(const QString& path, int width, int height, int pages, bool reducedLast = false);
