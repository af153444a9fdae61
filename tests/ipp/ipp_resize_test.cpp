// Binding of libqelptv.so: where it is loaded from, what happens without it
// or with an incomplete one, and the program's resample call.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>

#include "core/bitmap/Bitmap32.h"
#include "ipp/resize/ipp_resize.h"
#include "platform/folders.h"

namespace {

QString BinDir() { return QString::fromLocal8Bit(qgetenv("PTV_BIN_DIR")); }

class ResizeEngine : public ::testing::Test {
 protected:
  void TearDown() override { ipp::UnloadResizeEngine(); }
};

TEST_F(ResizeEngine, LoadsFromTheGivenFolderAndBindsBothExports) {
  ASSERT_FALSE(BinDir().isEmpty());
  QString error;
  ASSERT_EQ(ipp::LoadResizeEngine(BinDir(), &error), ipp::ResizeEngineLoad::kLoaded) << error.toStdString();
  EXPECT_TRUE(ipp::ResizeEngineLoaded());
  EXPECT_NE(ipp::ResizeBitmap32, nullptr);
  EXPECT_NE(ipp::ResizeBitmap32WithMasterAlpha, nullptr);
  EXPECT_NE(ipp::ResizeBitmap32Ex, nullptr);
  const auto first = ipp::ResizeBitmap32;
  // A second load keeps the first.
  EXPECT_EQ(ipp::LoadResizeEngine(QStringLiteral("/nonexistent")), ipp::ResizeEngineLoad::kLoaded);
  EXPECT_EQ(ipp::ResizeBitmap32, first);

  ipp::UnloadResizeEngine();
  EXPECT_FALSE(ipp::ResizeEngineLoaded());
  EXPECT_EQ(ipp::ResizeBitmap32, nullptr);
  EXPECT_EQ(ipp::ResizeBitmap32WithMasterAlpha, nullptr);
  EXPECT_EQ(ipp::ResizeBitmap32Ex, nullptr);
}

TEST_F(ResizeEngine, AnOlderLibraryWithoutTheFlagsExportStillServes) {
  QString error;
  ASSERT_EQ(ipp::LoadResizeEngine(QStringLiteral(QELPTV_OLDER_DIR), &error), ipp::ResizeEngineLoad::kLoaded)
      << error.toStdString();
  EXPECT_EQ(ipp::ResizeBitmap32Ex, nullptr);
  TBitmap32 src(8, 8), dst(4, 4);
  src.Clear(Color32(0, 0, 0, 0));
  EXPECT_EQ(ipp::ResizeBitmapRect(dst, dst.BoundsRect(), src.BoundsRect(), 16, src), 1);
  EXPECT_EQ(*dst.PixelPtr(3, 3), TColor32(0x11223344u));  // its ResizeBitmap32 ran
}

TEST_F(ResizeEngine, TransparentSurroundingsLendNoColourToEdges) {
  // White on transparent black: filtered channel by channel the edge would
  // come out grey; weighted by alpha it stays white.
  TBitmap32 logo(60, 60), small(20, 20);
  logo.Clear(Color32(0, 0, 0, 0));
  for (int y = 20; y < 40; ++y)
    for (int x = 20; x < 40; ++x) *logo.PixelPtr(x, y) = Color32(255, 255, 255, 255);
  ASSERT_EQ(ipp::LoadResizeEngine(BinDir()), ipp::ResizeEngineLoad::kLoaded);
  for (int code : {2, 4, 8, 16}) {
    ASSERT_EQ(ipp::ResizeBitmapRect(small, small.BoundsRect(), logo.BoundsRect(), code, logo), 1) << code;
    int edges = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        const TColor32 c = *small.PixelPtr(x, y);
        const uint8_t a = AlphaComponent(c);
        if (a == 0) {
          EXPECT_EQ(c, TColor32(0)) << code << " " << x << "," << y;
        } else {
          EXPECT_EQ(c | 0xFF000000u, 0xFFFFFFFFu) << code << " " << x << "," << y;
          edges += a < 255;
        }
      }
    if (code != 8) {  // a box over whole 3x3 cells leaves no half-covered pixel here
      EXPECT_GT(edges, 0) << code;
    }
  }
}

TEST_F(ResizeEngine, WithoutTheLibraryTheEntriesStayNull) {
  QTemporaryDir empty;
  QString error;
  EXPECT_EQ(ipp::LoadResizeEngine(empty.path(), &error), ipp::ResizeEngineLoad::kNotFound);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(ipp::ResizeBitmap32, nullptr);
  EXPECT_EQ(ipp::ResizeBitmap32WithMasterAlpha, nullptr);

  // Without a folder it looks beside the running program only (the test
  // executable's folder holds no libqelptv.so), never through the system's
  // search path.
  EXPECT_EQ(ipp::LoadResizeEngine(QString(), &error), ipp::ResizeEngineLoad::kNotFound);
  EXPECT_TRUE(error.contains(plat::ProgramFolder()) || error.contains(QStringLiteral("libqelptv.so")))
      << error.toStdString();
}

TEST_F(ResizeEngine, NeverLoadsFromTheCurrentFolder) {
  // A relative folder would be resolved against the current folder: refused.
  const QString bin = BinDir();
  const QString parent = QFileInfo(bin).dir().absolutePath();
  const QString previous = QDir::currentPath();
  ASSERT_EQ(chdir(bin.toLocal8Bit().constData()), 0);
  EXPECT_EQ(ipp::LoadResizeEngine(QStringLiteral("."), nullptr), ipp::ResizeEngineLoad::kNotFound);
  ASSERT_EQ(chdir(parent.toLocal8Bit().constData()), 0);
  EXPECT_EQ(ipp::LoadResizeEngine(QFileInfo(bin).fileName(), nullptr), ipp::ResizeEngineLoad::kNotFound);
  ASSERT_EQ(chdir(previous.toLocal8Bit().constData()), 0);
  EXPECT_EQ(ipp::ResizeBitmap32, nullptr);
}

TEST_F(ResizeEngine, LibraryLackingAnExportIsRefused) {
  QString error;
  EXPECT_EQ(ipp::LoadResizeEngine(QStringLiteral(QELPTV_PARTIAL_DIR), &error), ipp::ResizeEngineLoad::kMissingExport);
  EXPECT_TRUE(error.contains(QStringLiteral("ResizeBitmap32WithMasterAlpha"))) << error.toStdString();
  EXPECT_FALSE(ipp::ResizeEngineLoaded());
  EXPECT_EQ(ipp::ResizeBitmap32, nullptr);
  EXPECT_EQ(ipp::ResizeBitmap32WithMasterAlpha, nullptr);
}

TEST_F(ResizeEngine, ResizeBitmapRectResamplesIntoTheRectangle) {
  TBitmap32 src(40, 30), dst(50, 40);
  src.Clear(Color32(10, 200, 30, 255));
  dst.Clear(Color32(1, 2, 3, 4));
  // Not loaded: nothing happens.
  EXPECT_EQ(ipp::ResizeBitmapRect(dst, TRect{5, 6, 25, 21}, src.BoundsRect(), 2, src), 0);
  EXPECT_EQ(*dst.PixelPtr(10, 10), Color32(1, 2, 3, 4));

  ASSERT_EQ(ipp::LoadResizeEngine(BinDir()), ipp::ResizeEngineLoad::kLoaded);
  EXPECT_EQ(ipp::ResizeBitmapRect(dst, TRect{5, 6, 25, 21}, src.BoundsRect(), 2, src), 1);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 50; ++x) {
      const bool inside = x >= 5 && x < 25 && y >= 6 && y < 21;
      ASSERT_EQ(*dst.PixelPtr(x, y), inside ? Color32(10, 200, 30, 255) : Color32(1, 2, 3, 4)) << x << "," << y;
    }

  // The worker's call: whole source into the whole destination.
  TBitmap32 gradient(64, 8), half(32, 4);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 64; ++x) *gradient.PixelPtr(x, y) = Color32(uint8_t(x * 4), 0, 0, 255);
  EXPECT_EQ(ipp::ResizeBitmapRect(half, half.BoundsRect(), gradient.BoundsRect(), 8, gradient), 1);
  EXPECT_EQ(RedComponent(*half.PixelPtr(0, 0)), 2);    // average of 0 and 4
  EXPECT_EQ(RedComponent(*half.PixelPtr(31, 3)), 250);  // average of 248 and 252
  // A rectangle outside the destination is refused and writes nothing.
  EXPECT_EQ(ipp::ResizeBitmapRect(half, TRect{20, 0, 40, 4}, gradient.BoundsRect(), 2, gradient), 0);
  EXPECT_EQ(RedComponent(*half.PixelPtr(31, 3)), 250);
}

}  // namespace
