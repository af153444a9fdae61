// A named pipe given as a picture: every reader of the library refuses it at
// once with a reason, instead of waiting for a writer that never comes.
#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/loaders/QELGDIPLoader.h"
#include "ImageLoader/loaders/QELIJL2Loader.h"
#include "ImageLoader/loaders/QELImageLoaderFactory.h"
#include "ImageLoader/metadata/ExifReader.h"
#include "ImageLoader/metadata/Xmp.h"
#include "ImageLoader/raw/LibRawDecoder.h"
#include "ImageLoader/raw/RawLoaders.h"
#include "tests/ImageLoader/raw/RawFixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

class PipeSources : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  QString Fifo(const QString& name) {
    const QString path = dir_.filePath(name);
    EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
    return path;
  }

  // Runs call on a thread of its own. Should it still wait after a time far
  // beyond any read of an empty file, the test fails and the pipe is opened
  // for writing until the reader gives up, so that a regression fails the
  // test instead of hanging the run.
  static void ReturnsWithoutAWriter(const QString& fifo, const std::string& what, std::function<void()> call) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread reader([&] {
      call();
      done.set_value();
    });
    if (finished.wait_for(20s) != std::future_status::ready) {
      ADD_FAILURE() << what << " waits for a writer of " << fifo.toStdString();
      const QByteArray name = QFile::encodeName(fifo);
      while (finished.wait_for(50ms) != std::future_status::ready) {
        const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
      }
    }
    reader.join();
  }

  static bool SaysWhy(const std::string& reason) { return reason.find("not a regular file") != std::string::npos; }

  QTemporaryDir dir_;
};

TEST_F(PipeSources, TheCodecLayerRefusesAPipe) {
  const QString fifo = Fifo(QStringLiteral("pipe.png"));
  const std::string path = QFile::encodeName(fifo).toStdString();
  ReturnsWithoutAWriter(fifo, "DecodeImageFile", [&] {
    TBitmap32 b(2, 2);
    const codecs::DecodeResult r = codecs::DecodeImageFile(path, b);
    EXPECT_FALSE(r);
    EXPECT_TRUE(SaysWhy(r.reason)) << r.reason;
    EXPECT_TRUE(b.Empty());
  });
  ReturnsWithoutAWriter(fifo, "ReadFileBytes", [&] {
    std::vector<std::uint8_t> bytes;
    const codecs::CodecResult r = codecs::ReadFileBytes(path, bytes);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.status, codecs::CodecStatus::ReadError);
    EXPECT_TRUE(SaysWhy(r.reason)) << r.reason;
  });
  // A regular file still reads, and a folder is still no file.
  const QString png = dir_.filePath(QStringLiteral("real.png"));
  ASSERT_TRUE(
      codecs::SaveImageFile(codecs::ImageFormat::Png, rawtest::Quadrants(4, 4), QFile::encodeName(png).toStdString()));
  TBitmap32 b;
  EXPECT_TRUE(codecs::DecodeImageFile(QFile::encodeName(png).toStdString(), b));
  EXPECT_EQ(b.Width(), 4);
  std::vector<std::uint8_t> bytes;
  EXPECT_FALSE(codecs::ReadFileBytes(QFile::encodeName(dir_.path()).toStdString(), bytes));
}

TEST_F(PipeSources, TheMetadataReadersRefuseAPipe) {
  const QString fifo = Fifo(QStringLiteral("IMG_1.CR2"));
  ReturnsWithoutAWriter(fifo, "ReadXmp", [&] {
    TQELMetaData meta;
    bool failed = false;
    EXPECT_FALSE(ReadXmp(fifo, &meta, &failed));
    EXPECT_TRUE(failed);
  });
}

// Through the factory with every loader of the batch and every metadata
// request, for names that each loader claims.
TEST_F(PipeSources, LoadImageRefusesAPipeWithAReason) {
  TQELLoaderList list;
  list.RegisterLoader(new TQELIJL2Loader);
  list.RegisterLoader(new TQELGDIPLoader);
  RegisterRawLoaders(list);
  for (const char* name : {"p.jpg", "p.png", "p.tif", "p.CR2", "p.dng", "p.tga", "p.psd"}) {
    const QString fifo = Fifo(QString::fromLatin1(name));
    ReturnsWithoutAWriter(fifo, std::string("LoadImage of ") + name, [&] {
      TBitmap32 b(3, 3);
      TQELMetaData meta;
      QString reason;
      EXPECT_EQ(list.LoadImage(&b, &meta, fifo, lmFull, miAll, &reason), lsFailed) << name;
      EXPECT_TRUE(b.Empty()) << name;
      EXPECT_TRUE(SaysWhy(reason.toStdString())) << name << ": " << reason.toStdString();
      // Metadata alone.
      list.LoadImage(nullptr, &meta, fifo, lmFull, miAll);
      EXPECT_FALSE(meta.HasExif) << name;
    });
  }
}

}  // namespace
