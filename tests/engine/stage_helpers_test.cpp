// The worker's small helpers: hold and terminate, file dates, colour
// replacement, the GIF key colour, the source probe.
#include "ImageLoader/codecs/Codec.h"
#include "engine/loading/SourceProbe.h"
#include "engine/saving/FileDates.h"
#include "engine/saving/ReplaceColor.h"
#include "engine/worker/HoldGate.h"
#include "engine/worker/PictureCost.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// Waits until a worker waits at the gate: true; false when it passed the
// gate first.
bool SeenWaiting(const THoldGate& gate, const std::atomic<bool>& passed) {
  while (!gate.Waiting()) {
    if (passed) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(HoldGate, HeldWorkerWaitsAtItsCheckPointUntilReleased) {
  THoldGate gate;
  gate.Hold();
  std::atomic<int> passed{0};
  std::atomic<bool> result{false}, done{false};
  std::thread worker([&] {
    result = gate.CheckPoint();
    ++passed;
    done = true;
  });
  EXPECT_TRUE(SeenWaiting(gate, done));
  EXPECT_EQ(passed.load(), 0);
  gate.Release();
  worker.join();
  EXPECT_EQ(passed.load(), 1);
  EXPECT_TRUE(result.load());
}

TEST(HoldGate, HeldWorkerThatIsTerminatedStops) {
  THoldGate gate;
  gate.Hold();
  std::atomic<bool> result{true}, done{false};
  std::thread worker([&] {
    result = gate.CheckPoint();
    done = true;
  });
  EXPECT_TRUE(SeenWaiting(gate, done));
  gate.Terminate();
  worker.join();
  EXPECT_FALSE(result.load());
  // Held and terminated before it reached the check point: a release that
  // follows does not let it go on.
  THoldGate early;
  early.Hold();
  early.Terminate();
  early.Release();
  EXPECT_FALSE(early.CheckPoint());
  // Terminated without a hold: the check points let it finish its file.
  THoldGate running;
  running.Terminate();
  EXPECT_TRUE(running.CheckPoint());
  EXPECT_TRUE(running.Terminated());
}

TEST(FileDates, ReadSetAndUnknown) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a.jpg");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  const plat::FileTimeNs date = plat::FileTimeNs(1300000000) * 1000000000 + 123456789;
  ASSERT_TRUE(SetFileDate(path, date));
  EXPECT_EQ(GetFileDate(path), date);
  // An unknown date changes nothing.
  EXPECT_FALSE(SetFileDate(path, 0));
  EXPECT_EQ(GetFileDate(path), date);
  EXPECT_EQ(GetFileDate(dir.filePath("missing.jpg")), 0);
  EXPECT_EQ(GetFileDate(dir.path()), 0);
}

TEST(ReplaceColor, OnlyExactValues) {
  TBitmap32 b(3, 1);
  b.Bits()[0] = 0x00000000;
  b.Bits()[1] = 0x01000000;
  b.Bits()[2] = 0xFF000000;
  ReplaceColor(b, 0, 0xFFFFFFFF);
  EXPECT_EQ(b.Bits()[0], 0xFFFFFFFFu);
  EXPECT_EQ(b.Bits()[1], 0x01000000u);
  EXPECT_EQ(b.Bits()[2], 0xFF000000u);
}

TEST(SourceProbe, SpecialFilesAreToldApart) {
  QTemporaryDir dir;
  auto p = [&dir](const char* name) { return dir.filePath(QString::fromUtf8(name)); };
  QFile f(p("file.jpg"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  ASSERT_EQ(::mkfifo(QFile::encodeName(p("pipe.jpg")).constData(), 0600), 0);
  ASSERT_TRUE(QDir().mkpath(p("folder.jpg")));
  ASSERT_EQ(::symlink("file.jpg", QFile::encodeName(p("to-file.jpg")).constData()), 0);
  ASSERT_EQ(::symlink("pipe.jpg", QFile::encodeName(p("to-pipe.jpg")).constData()), 0);
  ASSERT_EQ(::symlink("nowhere.jpg", QFile::encodeName(p("dangling.jpg")).constData()), 0);
  struct Case {
    const char* name;
    bool special;
  } const cases[] = {{"file.jpg", false}, {"missing.jpg", false}, {"to-file.jpg", false}, {"dangling.jpg", false},
                     {"pipe.jpg", true},  {"folder.jpg", true},   {"to-pipe.jpg", true}};
  for (const Case& c : cases) EXPECT_EQ(NamesSpecialFile(p(c.name)), c.special) << c.name;
  EXPECT_TRUE(NamesSpecialFile(QStringLiteral("/dev/null")));
  EXPECT_FALSE(NamesSpecialFile(QString()));
}

TEST(SourceProbe, ContentFirstThenExtension) {
  const auto probe = [](const QString& path) {
    TPictureSource source(path);
    return ProbeSource(source);
  };
  QTemporaryDir dir;
  TBitmap32 b(30, 20);
  b.Clear(0xFF336699);
  // A PNG named .jpg is a PNG.
  const QString png = dir.filePath("really_png.jpg");
  ASSERT_TRUE(codecs::SaveImageFile(codecs::ImageFormat::Png, b, QFile::encodeName(png).toStdString()).Succeeded());
  TSourceInfo i = probe(png);
  EXPECT_EQ(i.Format, sfPng);
  EXPECT_EQ(i.Width, 30);
  EXPECT_EQ(i.Height, 20);
  // Unrecognised content: the extension decides.
  struct Case {
    const char* name;
    TSourceFormat format;
  };
  for (const Case& c : {Case{"x.jpe", sfJpeg}, Case{"x.JFIF", sfJpeg}, Case{"x.tiff", sfTiff}, Case{"x.Bmp", sfBmp},
                        Case{"x.gif", sfGif}, Case{"x.png", sfPng}, Case{"x.psd", sfUnknown}, Case{"x", sfUnknown}}) {
    const QString path = dir.filePath(QString::fromUtf8(c.name));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture at all");
    f.close();
    i = probe(path);
    EXPECT_EQ(i.Format, c.format) << c.name;
    EXPECT_EQ(i.Width, 0) << c.name;
  }
  EXPECT_FALSE(KeepsSourceFormat(sfOther));
  EXPECT_FALSE(KeepsSourceFormat(sfUnknown));
  EXPECT_TRUE(KeepsSourceFormat(sfTiff));
}

// A Photoshop document may hold no merged picture: it is then composed
// from its layers, a layer's colours, transparency and mask held beside
// the bitmap (a byte a pixel each, for their area on the canvas). The
// estimate the pool counts covers that, and the file read whole.
TEST(SourceProbe, APhotoshopDocumentsEstimateCoversComposingItsLayers) {
  QTemporaryDir dir;
  const QString path = dir.filePath("layers.psd");
  QByteArray psd("8BPS\0\1\0\0\0\0\0\0\0\3", 14);
  for (quint32 v : {200u, 300u})  // height, width
    for (int shift : {24, 16, 8, 0}) psd += char((v >> shift) & 0xFF);
  psd += QByteArray("\0\x08\0\x03", 4) + QByteArray(12, '\0');
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(psd);
  f.close();
  TPictureSource source(path);
  TCostFacts facts;
  facts.Probe = ProbeSource(source);
  facts.FileBytes = psd.size();
  EXPECT_TRUE(facts.Probe.Photoshop);
  EXPECT_FALSE(facts.Probe.CameraRaw);
  ASSERT_EQ(facts.Probe.Width, 300);
  ASSERT_EQ(facts.Probe.Height, 200);
  TBatchSettings s;
  s.NewWidth = s.NewHeight = 1;  // outputs of next to nothing
  const int64_t pixels = 300 * 200;
  EXPECT_GE(EstimatePictureCost(s, facts).Bytes, pixels * 4 + pixels * 5 + facts.FileBytes);
}

}  // namespace
