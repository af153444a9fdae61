// The picture source: what it opens and refuses, and reading it once; the
// decode request's scale rules.
#include "ImageLoader/loaders/DecodeRequest.h"
#include "ImageLoader/loaders/PictureSource.h"
#include "tests/ImageLoader/loaders/LoaderFixtures.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using lt::LoaderTest;
using TKind = TPictureSource::TKind;

class PictureSourceTest : public LoaderTest {};

TEST_F(PictureSourceTest, OpensRegularFilesOnlyAndSaysWhyNot) {
  Write("photo.jpg", "0123456789");
  ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.jpg"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe.jpg")).constData(), 0600), 0);
  ASSERT_EQ(::symlink("photo.jpg", QFile::encodeName(Path("link.jpg")).constData()), 0);
  ASSERT_EQ(::symlink("nowhere.jpg", QFile::encodeName(Path("dangling.jpg")).constData()), 0);
  struct Case {
    const char* name;
    TKind kind;
    bool open;
    const char* reason;  // the start of OpenError (none when open)
  } const cases[] = {
      {"photo.jpg", TKind::File, true, nullptr},
      {"link.jpg", TKind::File, true, nullptr},
      {"missing.jpg", TKind::Missing, false, "no such file"},
      {"dangling.jpg", TKind::Missing, false, "no such file"},
      {"folder.jpg", TKind::Folder, false, "not a file"},
      // Never opened: a reader would wait for a writer.
      {"pipe.jpg", TKind::Special, false, "not a regular file"},
  };
  for (const Case& c : cases) {
    const TPictureSource source(Path(c.name));
    EXPECT_EQ(source.Kind(), c.kind) << c.name;
    EXPECT_EQ(source.IsOpen(), c.open) << c.name;
    EXPECT_EQ(source.Exists(), c.kind == TKind::File || c.kind == TKind::Special) << c.name;
    if (c.open)
      EXPECT_TRUE(source.OpenError().isEmpty()) << c.name;
    else
      EXPECT_TRUE(source.OpenError().startsWith(QLatin1String(c.reason))) << c.name << ": "
                                                                           << source.OpenError().toStdString();
    EXPECT_EQ(source.FileSize(), c.open ? 10 : 0) << c.name;
  }
}

TEST_F(PictureSourceTest, HeadersAreReadWhereTheyLieAndTheWholeFileOnce) {
  const QString path = Write("photo.jpg", "0123456789");
  TPictureSource source(path);
  char head[4] = {};
  EXPECT_EQ(source.ReadAt(2, head, 3), 3u);
  EXPECT_EQ(QByteArray(head, 3), "234");
  EXPECT_FALSE(source.Loaded());
  ASSERT_TRUE(source.ReadAll());
  // The file changes on disk: the source answers what it read.
  lt::WriteBytes(path, "abc");
  ASSERT_TRUE(source.ReadAll());
  EXPECT_EQ(source.View(), "0123456789");
  EXPECT_EQ(source.Size(), 10u);
  EXPECT_EQ(source.ReadAt(8, head, 4), 2u);
  EXPECT_EQ(source.ReadAt(10, head, 4), 0u);

  QString reason;
  TPictureSource empty(Write("empty.jpg", {}));
  EXPECT_FALSE(empty.ReadAll(&reason));
  EXPECT_EQ(reason, "empty file");
  TPictureSource missing(Path("missing.jpg"));
  EXPECT_FALSE(missing.ReadAll(&reason));
  EXPECT_TRUE(reason.startsWith("no such file")) << reason.toStdString();
}

// A picture is what its decoder reads, not whatever the file holds: a
// JPEG ends at its end marker, and a sparse file's hole is never read into
// memory (a 2 GiB file that is a small JPEG and a hole was read whole).
TEST_F(PictureSourceTest, ReadsThePictureNotTheTailOrTheHoles) {
  const QByteArray jpeg = lt::Jpeg(64, 48);
  ASSERT_TRUE(jpeg.endsWith("\xFF\xD9"));
  const qint64 sparse = qint64(1) << 30;
  struct Case {
    const char* name;
    QByteArray head;
    qint64 size;             // the file's size; the head, then a hole
    qint64 expectedData;
  } const cases[] = {
      {"jpeg then junk", jpeg + QByteArray(5000, '\x5A'), 0, jpeg.size()},
      {"jpeg then a hole", jpeg, sparse, jpeg.size()},
      {"no jpeg", QByteArray("BM") + QByteArray(100, '\x11'), 64 << 20, 64 << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = Write("p.jpg", c.head);
    if (c.size > 0) {
      ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), off_t(c.size)), 0);
    }
    TPictureSource source(path);
    ASSERT_TRUE(source.ReadAll());
    EXPECT_EQ(qint64(source.DataSize()), c.expectedData);
    EXPECT_EQ(source.View().first(c.head.size() > c.expectedData ? c.expectedData : c.head.size()),
              QByteArrayView(c.head).first(c.head.size() > c.expectedData ? c.expectedData : c.head.size()));
    if (c.size > 0) {
      // The hole reads as zeros and takes no disk.
      if (c.expectedData == c.size) {
        EXPECT_EQ(source.Data()[source.DataSize() - 1], 0);
      }
      EXPECT_LT(source.DiskBytes(), c.size / 2);
    } else {
      EXPECT_EQ(source.DiskBytes(), c.head.size());
    }
  }
}

TEST_F(PictureSourceTest, ItsBufferServesTheNextPicture) {
  TPictureSource source(Write("big.jpg", QByteArray(4096, 'x')));
  ASSERT_TRUE(source.ReadAll());
  const std::uint8_t* first = source.Data();
  source.Open(Write("small.jpg", QByteArray(100, 'y')));
  EXPECT_FALSE(source.Loaded());
  ASSERT_TRUE(source.ReadAll());
  EXPECT_EQ(source.Data(), first);  // the same memory, no new allocation
  EXPECT_EQ(source.DataSize(), 100u);

  // Bytes given in memory need no file.
  TPictureSource memory(QStringLiteral("nowhere/p.png"), std::vector<std::uint8_t>{1, 2, 3});
  EXPECT_TRUE(memory.IsOpen());
  EXPECT_TRUE(memory.ReadAll());
  EXPECT_EQ(memory.Size(), 3u);
}

TEST(DecodeRequest, TheFirstWishGivenDecidesTheScale) {
  const auto jpeg = [](TLoadMode mode, int scale, int minW, int minH, int hintW, int hintH, int w, int h) {
    TDecodeRequest r = TDecodeRequest::OfMode(mode);
    r.Scale = scale;
    r.MinWidth = minW;
    r.MinHeight = minH;
    r.TargetWidth = hintW;
    r.TargetHeight = hintH;
    return JpegReductionOf(r, w, h);
  };
  struct Case {
    TLoadMode mode;
    int scale, minW, minH, hintW, hintH, w, h;
    int expect;
  } const cases[] = {
      {lmFull, 8, 0, 0, 1920, 1200, 4000, 3000, 1},        // a full decode ignores every wish
      {lmReduced, 4, 0, 0, 1, 1, 4000, 3000, 4},           // the scale wins over the hint
      {lmReduced, 3, 0, 0, 1920, 1200, 4000, 3000, 2},     // the largest scale not above it
      {lmReduced, 8, 0, 0, 1920, 1200, 12, 4000, 8},       // 12 / 8 is still a pixel
      {lmReduced, 8, 0, 0, 1920, 1200, 7, 4000, 4},        // but 7 / 8 is none
      {lmReduced, 0, 900, 700, 1, 1, 4000, 3000, 4},       // 1000 x 750 keeps 900 x 700
      {lmReduced, 0, 1001, 700, 1, 1, 4000, 3000, 2},
      {lmReduced, 0, 900, 0, 1920, 1200, 4000, 3000, 2},   // half a minimum: the hint decides
      {TLoadMode(3), 0, 0, 0, 1920, 1200, 8000, 6000, 4},  // mode 3 is a reduced decode
  };
  for (const Case& c : cases)
    EXPECT_EQ(jpeg(c.mode, c.scale, c.minW, c.minH, c.hintW, c.hintH, c.w, c.h), c.expect)
        << c.scale << " " << c.minW << "x" << c.minH << " " << c.w << "x" << c.h;

  TDecodeRequest raw = TDecodeRequest::OfMode(lmReduced);
  EXPECT_TRUE(RawHalfSizeOf(raw, 10, 10));  // no wish: half size, as the RAW loaders always did
  raw.Scale = 1;
  EXPECT_FALSE(RawHalfSizeOf(raw, 10, 10));
  raw.Scale = 8;
  EXPECT_TRUE(RawHalfSizeOf(raw, 10, 10));
  raw.Scale = 0;
  raw.MinWidth = 11;
  raw.MinHeight = 5;
  EXPECT_FALSE(RawHalfSizeOf(raw, 10, 10));
}

}  // namespace
