/*
 * Supports the end-to-end batch tests. Once per suite it sets up a GUI application, calls LoadIjl
 * and loads the resize engine. Each test gets a fresh event log whose entries are captured through
 * its LogEntryAdded signal, plus a fake host that records progress calls and answers overwrite
 * questions from a queue. Run builds a TPicResizer over that host and starts it, then pumps Qt
 * events until it ends and drains posted events so every log entry has arrived before the counters
 * are copied. The free helpers generate inputs (quadrant JPEGs with EXIF, indexed GIFs, grey
 * multi-page TIFFs), and the WorkerTest members read outputs back.
 */
#include "tests/engine/worker_fixture.h"

#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/loaders/IJL2.h"
#include "ImageLoader/metadata/ExifReader.h"
#include "ImageLoader/metadata/ExifWriter.h"
#include "ipp/resize/ipp_resize.h"
#include "support/Logger.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>
#include <cstring>
#include <thread>

#include <gif_lib.h>
#include <tiffio.h>

namespace {

// Reuses the running application when it is a QGuiApplication and otherwise creates one; argc and
// argv are static because Qt keeps references to them for the application's lifetime.
QGuiApplication* GuiApp() {
  static int argc = 1;
  static char name[] = "ptv_engine_worker_test";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                    ? qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                    : new QGuiApplication(argc, argv);
  return app;
}

// The terminating NUL is part of Value and Count, so "PT-1" gives Count 5.
TExifItem Ascii(uint16_t tag, const QByteArray& text, TExifIfd ifd = TExifIfd::Ifd0) {
  TExifItem i;
  i.Tag = tag;
  i.Type = ttAscii;
  i.Value = text + '\0';
  i.Count = uint32_t(i.Value.size());
  i.Ifd = ifd;
  return i;
}

// The value is copied in host byte order, and OrientationOf reads it back the same way; Ifd keeps
// TExifItem's default.
TExifItem Short(uint16_t tag, uint16_t v) {
  TExifItem i;
  i.Tag = tag;
  i.Type = ttShort;
  i.Count = 1;
  i.Value = QByteArray(reinterpret_cast<const char*>(&v), 2);
  return i;
}

}  // namespace

// Records the source bitmap's size as it is during the call, before the optional hook can act on
// the worker.
void FakeHost::Progress(TPicResizer& sender, int index, const QString& fileName, int count) {
  progress.push_back({index, fileName, count, sender.SrcBitmap().Width(), sender.SrcBitmap().Height()});
  if (onProgress) onProgress(sender, index);
}

// Queued answers are used first, one per question; once the queue is empty every question gets
// defaultAnswer.
int FakeHost::AskOverwrite(const QString& existingPath, const QString&) {
  asked << existingPath;
  if (answers.empty()) return defaultAnswer;
  const int a = answers.front();
  answers.pop_front();
  return a;
}

void FakeHost::Finished(TPicResizer&) { ++finished; }

// A failed engine load aborts the whole suite and prints the loader's error text; the engine is
// looked for in PTV_BIN_DIR.
void WorkerTest::SetUpTestSuite() {
  GuiApp();
  LoadIjl();
  QString error;
  ASSERT_EQ(ipp::LoadResizeEngine(qEnvironmentVariable("PTV_BIN_DIR"), &error), ipp::ResizeEngineLoad::kLoaded)
      << error.toStdString();
}

// The lambda captures this, so TearDown destroys the log, and the connection with it, before the
// fixture goes away.
void WorkerTest::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  log_ = std::make_unique<TLog>();
  log_->SetAutosave(false);
  log_->SetCrashLog(false);
  QObject::connect(log_.get(), &TLog::LogEntryAdded,
                   [this](TSeverity s, const QString& text) { entries_.emplace_back(s, text); });
}

void WorkerTest::TearDown() { log_.reset(); }

// Outputs go to "out" inside the temporary folder, which is also the root, so each test starts
// from an empty destination.
TBatchSettings WorkerTest::Base(const QStringList& files) const {
  TBatchSettings s;
  s.FileList = files;
  s.RootFolder = dir_.path();
  s.FilenameMask = QStringLiteral("%f.%ext");
  s.NewWidth = 800;
  s.NewHeight = 600;
  s.ResUnit = ruPixels;
  s.Filtering = fqBest;
  s.KeepAspectRatio = true;
  s.OutputFormat = ofAsOriginal;
  s.Quality = 85;
  s.Destination = dir_.filePath("out");
  s.ReplacementColor = 0xFFFFFF;
  s.Threads = BatchThreadsForTests();
  return s;
}

int BatchThreadsForTests() {
  // ctest runs the worker's tests once as they stand and once with a pool.
  const int n = qEnvironmentVariableIntValue("PTV_TEST_BATCH_THREADS");
  // An unset, unparsable, zero or negative value all give 1, since qEnvironmentVariableIntValue
  // returns 0 for the first three.
  return n > 0 ? n : 1;
}

void AwaitHeld(const TPicResizer& worker) {
  while (!worker.WaitsHeld()) std::this_thread::yield();
}

// The store comes before notify_all so a waiter woken by it sees true; Await returns at once if
// the flag was raised earlier, because wait(false) blocks only while the value is false.
void Raise(std::atomic<bool>& flag) {
  flag = true;
  flag.notify_all();
}

void Await(const std::atomic<bool>& flag) { flag.wait(false); }

// Several rounds are run because handling one posted event can post further ones, such as a queued
// LogEntryAdded.
void WorkerTest::DrainLog() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

BatchResult WorkerTest::Run(const TBatchSettings& settings, const TLogHead& head,
                            const std::function<void(TPicResizer&)>& beforeStart,
                            const std::function<void(TPicResizer&)>& afterEnd) {
  // Earlier events are served and then discarded, so entries_ holds only what this batch logs.
  DrainLog();
  entries_.clear();
  BatchResult r;
  // The worker lives only for this call; all its counters are copied out before it is destroyed at
  // return.
  TPicResizer worker(host_);
  worker.SetSettings(settings);
  worker.SetLogHead(head);
  worker.SetLog(log_.get());
  if (beforeStart) beforeStart(worker);
  // Events are processed between WaitFor polls so queued signals reach the host and the log while
  // the batch runs.
  EXPECT_TRUE(worker.Start());
  while (!worker.WaitFor(20)) QCoreApplication::processEvents();
  // Whatever else holds the worker lets it go before it is destroyed.
  if (afterEnd) afterEnd(worker);
  DrainLog();
  r.processed = worker.ProcessedCount();
  r.skipped = worker.SkippedCount();
  r.errors = worker.ErrorCount();
  r.inputBytes = worker.InputBytes();
  r.outputBytes = worker.OutputBytes();
  r.outputs = worker.OutputList();
  r.cancelled = worker.Cancelled();
  return r;
}

QStringList WorkerTest::LogTexts() const {
  QStringList out;
  for (const auto& e : entries_) out << e.second;
  return out;
}

QStringList WorkerTest::LogTexts(TSeverity severity) const {
  QStringList out;
  for (const auto& e : entries_)
    if (e.first == severity) out << e.second;
  return out;
}

TBitmap32 WorkerTest::Quadrants(int w, int h) {
  TBitmap32 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The split is at w / 2 with >=, so for w = 5 columns 0 and 1 are left and 2 to 4 are right.
      const bool right = x >= w / 2, bottom = y >= h / 2;
      b.ScanLine(y)[x] = bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
    }
  return b;
}

QString WorkerTest::MakeJpeg(const QString& name, int w, int h, int orientation, bool exif, int quality) {
  const QString path = Path(name);
  codecs::EncodeOptions options;
  codecs::JpegEncodeOptions& o = options.jpeg;
  o.quality = quality;
  if (exif) {
    TExifItems items;
    items << Ascii(0x010F, "Pictavo Test Camera") << Ascii(0x0110, "PT-1");
    // The orientation tag is written only for values above 0, so OrientationOf reports 0 for such
    // files.
    if (orientation > 0) items << Short(0x0112, uint16_t(orientation));
    items << Ascii(0x9003, "2021:06:05 04:03:02", TExifIfd::Exif);
    const QByteArray payload = BuildExifApp1Payload(items);
    codecs::JpegMarker m;
    m.marker = 0xE1;
    m.data.assign(payload.begin(), payload.end());
    o.markers.push_back(m);
  }
  const TBitmap32 b = Quadrants(w, h);
  EXPECT_TRUE(
      codecs::SaveImageFile(codecs::ImageFormat::Jpeg, b, QFile::encodeName(path).toStdString(), options).Succeeded());
  return path;
}

QString WorkerTest::MakePicture(const QString& name, const TBitmap32& picture, int format) {
  const QString path = Path(name);
  // The int is cast to codecs::ImageFormat without any range check.
  EXPECT_TRUE(codecs::SaveImageFile(codecs::ImageFormat(format), picture, QFile::encodeName(path).toStdString())
                  .Succeeded());
  return path;
}

TBitmap32 WorkerTest::Decode(const QString& path, int* format) {
  TBitmap32 b;
  const codecs::DecodeResult r = codecs::DecodeImageFile(QFile::encodeName(path).toStdString(), b);
  // The format is reported even when decoding failed; the result's success is not checked.
  if (format) *format = int(r.info.format);
  return b;
}

TExifItems WorkerTest::ExifOf(const QString& path) {
  QFile file(path);
  // An unreadable file yields no items, the same as a file without EXIF.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return ReadExifItems(file);
}

int WorkerTest::OrientationOf(const QString& path) {
  for (const TExifItem& i : ExifOf(path))
    if (i.Tag == 0x0112 && i.Ifd == TExifIfd::Ifd0 && i.Value.size() >= 2) {
      uint16_t v;
      std::memcpy(&v, i.Value.constData(), 2);
      return v;
    }
  return 0;
}

QDateTime WorkerTest::Modified(const QString& path) { return QFileInfo(path).lastModified(); }

QByteArray WorkerTest::Bytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// Uses squared RGB distance and ignores alpha; ties keep the earlier colour, so grey 0x808080 is
// 34304 from red, green and blue and 37632 from white, and comes out red.
TColor32 Nearest(TColor32 c) {
  TColor32 best = 0;
  int bestD = INT32_MAX;
  for (TColor32 k : {kRed, kGreen, kBlue, kWhite}) {
    const int dr = int(RedComponent(c)) - RedComponent(k), dg = int(GreenComponent(c)) - GreenComponent(k),
              db = int(BlueComponent(c)) - BlueComponent(k);
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestD) bestD = d, best = k;
  }
  return best;
}

QString WriteIndexedGif(const QString& path, int width, int height, const std::vector<uint32_t>& palette,
                        int transparentIndex, const std::vector<std::vector<uint8_t>>& frames) {
  int err = 0;
  GifFileType* gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &err);
  if (!gif) return {};
  int bits = 1;
  while ((1 << bits) < int(palette.size())) ++bits;
  std::vector<GifColorType> colours(size_t(1) << bits, GifColorType{0, 0, 0});
  for (size_t i = 0; i < palette.size(); ++i)
    colours[i] = {GifByteType(palette[i] >> 16), GifByteType(palette[i] >> 8), GifByteType(palette[i])};
  ColorMapObject* map = GifMakeMapObject(int(colours.size()), colours.data());
  // Once ok is false the later writes are skipped, but the map is still freed and the file still
  // closed.
  bool ok = map && EGifPutScreenDesc(gif, width, height, bits, 0, map) == GIF_OK;
  for (const std::vector<uint8_t>& frame : frames) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.DelayTime = 10;
    gcb.TransparentColor = transparentIndex < 0 ? NO_TRANSPARENT_COLOR : transparentIndex;
    GifByteType ext[4];
    const size_t n = EGifGCBToExtension(&gcb, ext);
    // A frame whose length is not width times height fails the whole file.
    ok = ok && frame.size() == size_t(width) * size_t(height);
    ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext) == GIF_OK;
    ok = ok && EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < height; ++y)
      ok = EGifPutLine(gif, const_cast<GifPixelType*>(frame.data() + size_t(y) * size_t(width)), width) == GIF_OK;
  }
  GifFreeMapObject(map);
  // A failed close also makes the result empty; a partly written file stays on disk.
  if (EGifCloseFile(gif, &err) != GIF_OK) ok = false;
  return ok ? path : QString();
}

QString WriteTiffPages(const QString& path, int width, int height, int pages, bool reducedLast) {
  TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
  if (!t) return {};
  bool ok = true;
  std::vector<uint8_t> row(size_t(width), 0);
  for (int page = 0; ok && page < pages; ++page) {
    const bool reduced = reducedLast && page == pages - 1;
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, reduced ? uint32_t(FILETYPE_REDUCEDIMAGE) : uint32_t(FILETYPE_PAGE));
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISBLACK));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    // Each page is a single strip holding all rows.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
    // Pages get grey levels 40, 100, 160 and 220; page 4 would give 280, which uint8_t truncates
    // to 24.
    std::fill(row.begin(), row.end(), uint8_t(40 + 60 * page));
    for (int y = 0; ok && y < height; ++y) ok = TIFFWriteScanline(t, row.data(), uint32_t(y), 0) == 1;
    // Writing the directory ends the current page, so the next loop pass sets up a new one.
    ok = ok && TIFFWriteDirectory(t) == 1;
  }
  TIFFClose(t);
  return ok ? path : QString();
}
