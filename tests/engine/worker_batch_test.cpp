// End-to-end batches over generated pictures: the files written, their
// sizes, formats and EXIF, the log and the counts.
#include "tests/engine/worker_fixture.h"

#include "ImageLoader/codecs/Codec.h"
#include "core/common/file_names.h"
#include "engine/loading/SourceProbe.h"
#include "support/TextStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <new>

#include "tests/platform/qt_print.h"

namespace {

using codecs::ImageFormat;

// Base's size settings bring the 1200x900 source down to 800x600, keeping its 4:3 ratio; with
// CopyExif the camera model and date the fixture writes into the source must reach the output.
TEST_F(WorkerTest, JpegWithExifIsResizedAndKeepsItsExif) {
  const QString src = MakeJpeg("photo.jpg", 1200, 900);
  TBatchSettings s = Base({src});
  s.CopyExif = true;
  const BatchResult r = Run(s);

  const QString out = Path("out/photo.jpg");
  EXPECT_EQ(r.processed, 1);
  EXPECT_EQ(r.skipped, 0);
  EXPECT_EQ(r.errors, 0);
  EXPECT_EQ(r.outputs, QStringList{out});
  // The byte totals come from the one source and the one output on disk, which is what the
  // summary's space saved is worked out from.
  EXPECT_EQ(r.inputBytes, GetFileSize64(src));
  EXPECT_EQ(r.outputBytes, GetFileSize64(out));
  int format = 0;
  const TBitmap32 b = Decode(out, &format);
  EXPECT_EQ(format, int(ImageFormat::Jpeg));
  EXPECT_EQ(b.Width(), 800);
  EXPECT_EQ(b.Height(), 600);

  bool model = false, date = false;
  // Tags 0x0110 (camera model) and 0x9003 (original date and time) are standard EXIF tags; the
  // values are matched by their start, so any text after the expected part does not matter.
  for (const TExifItem& i : ExifOf(out)) {
    model |= i.Tag == 0x0110 && i.Value.startsWith("PT-1");
    date |= i.Tag == 0x9003 && i.Value.startsWith("2021:06:05");
  }
  EXPECT_TRUE(model);
  EXPECT_TRUE(date);

  // One progress call for the one file: its index counts from 0 and count is the length of the
  // list.
  ASSERT_EQ(host_.progress.size(), 1u);
  EXPECT_EQ(host_.progress[0].index, 0);
  EXPECT_EQ(host_.progress[0].file, src);
  EXPECT_EQ(host_.progress[0].count, 1);
  EXPECT_EQ(host_.finished, 1);
  // With debug output off, the log holds exactly these two lines in this order, the sizes given as
  // they are before and after the resize.
  const QStringList expected{QStringLiteral("Resizing \"%1\" from 1200x900 to 800x600").arg(src),
                             QStringLiteral("Saved as \"%1\"").arg(out)};
  EXPECT_EQ(LogTexts(), expected);
}

TEST_F(WorkerTest, WithoutCopyExifTheOutputHasNone) {
  // The source carries orientation 6, yet the output still holds no EXIF at all when copying is
  // off.
  const QString src = MakeJpeg("photo.jpg", 640, 480, 6);
  TBatchSettings s = Base({src});
  s.CopyExif = false;
  Run(s);
  EXPECT_TRUE(ExifOf(Path("out/photo.jpg")).isEmpty());
}

// The stored picture's top-left quadrant is red; each orientation puts it
// elsewhere once the picture stands upright, mirrored ones too, whether or
// not the output carries EXIF to say so.
TEST_F(WorkerTest, OrientationTurnsThePictureUpright) {
  struct Case {
    int orientation;
    int width, height;  // of the output
    TColor32 topLeft, topRight, bottomLeft;
  };
  // The source is 800x600 and the box 400x400. For 6, the upright picture is 600x800 and fits as
  // 300x400, and the red top-left quadrant moves to the top right. For 2, a mirror, the picture
  // keeps 400x300 and red goes to the top right too.
  const Case cases[] = {
      {1, 400, 300, kRed, kGreen, kBlue},
      {3, 400, 300, kWhite, kBlue, kGreen},
      {6, 300, 400, kBlue, kRed, kWhite},
      {8, 300, 400, kGreen, kWhite, kRed},
      {2, 400, 300, kGreen, kRed, kWhite},
      {4, 400, 300, kBlue, kWhite, kRed},
      {5, 300, 400, kRed, kBlue, kGreen},
      {7, 300, 400, kWhite, kGreen, kBlue},
  };
  // Every orientation runs twice, with and without EXIF copying, so the turn is shown to come from
  // the pixels and not from a tag left for viewers.
  for (const bool copyExif : {true, false})
  for (const Case& c : cases) {
    SCOPED_TRACE(copyExif ? "copy EXIF" : "no EXIF");
    // Each run starts from an empty output folder, so Decode reads this run's file and not one
    // from the case before.
    QDir(Path("out")).removeRecursively();
    const QString name = QStringLiteral("o%1.jpg").arg(c.orientation);
    const QString src = MakeJpeg(name, 800, 600, c.orientation);
    TBatchSettings s = Base({src});
    s.NewWidth = 400;
    s.NewHeight = 400;
    s.CopyExif = copyExif;
    const BatchResult r = Run(s);
    ASSERT_EQ(r.processed, 1) << c.orientation;
    const QString out = Path("out/" + name);
    const TBitmap32 b = Decode(out);
    ASSERT_EQ(b.Width(), c.width) << c.orientation;
    ASSERT_EQ(b.Height(), c.height) << c.orientation;
    // The samples sit 5 pixels in from the corners, away from edges blurred by resampling, and the
    // lossy JPEG colour goes through Nearest before it is compared.
    EXPECT_EQ(Nearest(b.ScanLine(5)[5]), c.topLeft) << c.orientation;
    EXPECT_EQ(Nearest(b.ScanLine(5)[b.Width() - 6]), c.topRight) << c.orientation;
    EXPECT_EQ(Nearest(b.ScanLine(b.Height() - 6)[5]), c.bottomLeft) << c.orientation;
    // A copied EXIF block has its orientation set to 1, since the pixels are already upright; with
    // no EXIF, OrientationOf gives 0.
    EXPECT_EQ(OrientationOf(out), copyExif ? 1 : 0) << c.orientation;
    // The progress call sees the picture upright.
    ASSERT_FALSE(host_.progress.empty());
    // The last progress call's width and height must have the same landscape or portrait shape as
    // the upright output.
    EXPECT_EQ(host_.progress.back().width > host_.progress.back().height, c.width > c.height) << c.orientation;
  }
}

TEST_F(WorkerTest, PngAlphaKeptAndTransparentBlackReplacedElsewhere) {
  TBitmap32 p(200, 100);
  // The left half is transparent black (0x00000000); on the right, alpha equals x, so it runs from
  // 100 to 199 across that half.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) p.ScanLine(y)[x] = x < 100 ? 0x00000000u : Color32(20, 200, 20, uint8_t(x));
  const QString src = MakePicture("alpha.png", p, int(ImageFormat::Png));

  TBatchSettings s = Base({src});
  s.NewWidth = 100;
  s.NewHeight = 50;
  s.Filtering = fqLow;  // nearest: the pixels stay as they were
  Run(s);
  const TBitmap32 png = Decode(Path("out/alpha.png"));
  ASSERT_EQ(png.Width(), 100);
  // Halving with nearest filtering keeps whole pixels: output x 10 comes from the transparent
  // half, and x 90 from about source x 180, an alpha near 180, which lies between 150 and 255.
  EXPECT_EQ(png.ScanLine(10)[10], 0x00000000u);
  // Alpha is the top byte of the 32-bit pixel.
  EXPECT_EQ(AlphaComponent(png.ScanLine(10)[90]), png.ScanLine(10)[90] >> 24);
  EXPECT_GT(AlphaComponent(png.ScanLine(10)[90]), 150);
  EXPECT_LT(AlphaComponent(png.ScanLine(10)[90]), 255);

  // BMP keeps no alpha, so the exact transparent black pixels take the replacement colour.
  // 0x00FF00FF in the class library's order is magenta, which reads as 0xFF00FF in the low 24 bits
  // here.
  s.OutputFormat = ofBmp;
  s.ReplacementColor = 0x00FF00FF;  // class-library colour: magenta
  Run(s);
  const TBitmap32 bmp = Decode(Path("out/alpha.bmp"));
  ASSERT_EQ(bmp.Width(), 100);
  EXPECT_EQ(bmp.ScanLine(10)[10] & 0xFFFFFFu, 0xFF00FFu);
}

TEST_F(WorkerTest, GifKeepsItsTransparency) {
  TBitmap32 g(64, 64);
  g.Clear(Color32(30, 60, 200));
  // Pixels set to 0 make the left half transparent; halving to 32x32 puts x 4 in it and x 28 in
  // the opaque half.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 32; ++x) g.ScanLine(y)[x] = 0;  // left half transparent
  const QString src = MakePicture("key.gif", g, int(ImageFormat::Gif));
  TBatchSettings s = Base({src});
  s.NewWidth = 32;
  s.NewHeight = 32;
  s.Filtering = fqLow;
  const BatchResult r = Run(s);
  ASSERT_EQ(r.processed, 1);
  int format = 0;
  const TBitmap32 out = Decode(Path("out/key.gif"), &format);
  EXPECT_EQ(format, int(ImageFormat::Gif));
  ASSERT_EQ(out.Width(), 32);
  EXPECT_EQ(AlphaComponent(out.ScanLine(16)[4]), 0);
  EXPECT_EQ(AlphaComponent(out.ScanLine(16)[28]), 255);
}

// A GIF whose transparent palette entry has the same colour as an opaque
// entry (black for both is common): 16 x 8, the left half the transparent
// entry, the right half the opaque black one, a red dot at (12, 4).
QString WriteGifWithSharedKeyColour(const QString& path) {
  std::vector<uint8_t> frame(16 * 8);
  // Index 0 (the transparent entry) fills the left 8 columns, index 1 (opaque black) the right 8,
  // and index 2 (red) sits at (12, 4).
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) frame[size_t(y * 16 + x)] = x < 8 ? 0 : (x == 12 && y == 4 ? 2 : 1);
  // Entries 0 and 1 are both black, so a transparency found by colour would make the right half
  // transparent as well.
  return WriteIndexedGif(path, 16, 8, {0x000000, 0x000000, 0xFF0000, 0xFFFFFF}, 0, {frame});
}

// Transparency follows the picture's own pixels, not their colour: opaque
// pixels that share the transparent entry's colour stay opaque, and an
// effect that changes colours keeps the transparent part transparent.
TEST_F(WorkerTest, GifTransparencyFollowsThePixelsNotTheirColour) {
  const QString src = WriteGifWithSharedKeyColour(Path("shared.gif"));
  // An empty path means the GIF could not be written.
  ASSERT_FALSE(src.isEmpty());
  struct Case {
    bool invert;
    TColor32 right;  // the opaque half after the batch
  } const cases[] = {{false, 0xFF000000}, {true, 0xFFFFFFFF}};
  host_.defaultAnswer = 101;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.invert ? "negative" : "plain");
    TBatchSettings s = Base({src});
    // Doubling to 32x16 with nearest filtering makes each source pixel a 2x2 block, so the red dot
    // covers x 24 to 25 and y 8 to 9, the block that x / 2 == 12 and y / 2 == 4 pick out.
    s.NewWidth = 32;
    s.NewHeight = 16;
    s.Filtering = fqLow;
    // Inverting turns the opaque black half white (0xFFFFFFFF), while the transparent half must
    // keep alpha 0.
    s.InvertColors = c.invert;
    const BatchResult r = Run(s);
    ASSERT_EQ(r.processed, 1);
    int format = 0;
    const TBitmap32 out = Decode(Path("out/shared.gif"), &format);
    EXPECT_EQ(format, int(ImageFormat::Gif));
    ASSERT_EQ(out.Width(), 32);
    ASSERT_EQ(out.Height(), 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 32; ++x) {
        const TColor32 p = out.ScanLine(y)[x];
        // Output columns below 16 come from source columns below 8, the transparent entry.
        if (x < 16) {
          ASSERT_EQ(AlphaComponent(p), 0) << x << "," << y;
        } else if (x / 2 != 12 || y / 2 != 4) {
          ASSERT_EQ(p, c.right) << x << "," << y;
        }
      }
  }
}

TEST_F(WorkerTest, OutputFormats) {
  const QString src = MakeJpeg("f.jpg", 320, 240);
  struct Case {
    TOutputFormat format;
    const char* name;
    ImageFormat content;
  };
  // The decoded content, not the file name, is checked against the format; TIFF output takes the
  // .tif extension.
  const Case cases[] = {{ofBmp, "f.bmp", ImageFormat::Bmp}, {ofJpeg, "f.jpg", ImageFormat::Jpeg},
                        {ofGif, "f.gif", ImageFormat::Gif}, {ofPng, "f.png", ImageFormat::Png},
                        {ofTiff, "f.tif", ImageFormat::Tiff}};
  for (const Case& c : cases) {
    TBatchSettings s = Base({src});
    s.NewWidth = 160;
    s.NewHeight = 120;
    s.OutputFormat = c.format;
    const BatchResult r = Run(s);
    const QString out = Path(QStringLiteral("out/") + c.name);
    ASSERT_EQ(r.outputs, QStringList{out}) << c.name;
    int format = 0;
    const TBitmap32 b = Decode(out, &format);
    EXPECT_EQ(format, int(c.content)) << c.name;
    EXPECT_EQ(b.Width(), 160) << c.name;
  }
}

TEST_F(WorkerTest, UnknownFormatsAreWrittenAsJpeg) {
  // An icon: decoded, but not a format the batch writes.
  TBitmap32 icon(32, 32);
  icon.Clear(0xFF804020);
  QByteArray ico;
  {
    // A one-image icon holding a PNG.
    std::vector<uint8_t> png;
    ASSERT_TRUE(codecs::EncodeImage(ImageFormat::Png, icon, {}, png).Succeeded());
    // The icon header holds a reserved 0, type 1 and an image count of 1, each as a 16-bit
    // little-endian value.
    const uint8_t dir[6] = {0, 0, 1, 0, 1, 0};
    // The entry starts with width 32, height 32, no palette, a reserved byte, 1 plane and 32 bits
    // a pixel; its size and offset follow.
    uint8_t entry[16] = {32, 32, 0, 0, 1, 0, 32, 0};
    // The PNG starts after the 6-byte header and the one 16-byte entry: 6 + 16 = 22.
    const uint32_t size = uint32_t(png.size()), offset = 22;
    std::memcpy(entry + 8, &size, 4);
    std::memcpy(entry + 12, &offset, 4);
    ico.append(reinterpret_cast<const char*>(dir), 6);
    ico.append(reinterpret_cast<const char*>(entry), 16);
    ico.append(reinterpret_cast<const char*>(png.data()), qsizetype(png.size()));
  }
  const QString src = Path("logo.ico");
  QFile f(src);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(ico);
  f.close();
  TBatchSettings s = Base({src});
  s.NewWidth = 16;
  s.NewHeight = 16;
  const BatchResult r = Run(s);
  // The icon decodes but is not a format the batch writes, so both the extension and the content
  // become JPEG.
  EXPECT_EQ(r.outputs, QStringList{Path("out/logo.jpg")});
  int format = 0;
  Decode(Path("out/logo.jpg"), &format);
  EXPECT_EQ(format, int(ImageFormat::Jpeg));
}

TEST_F(WorkerTest, EffectsOnlyAndUnchangedPaths) {
  const QString src = MakeJpeg("p.jpg", 300, 200, 0, true, 90);
  // The source is dated an hour back, so a copy that keeps its date can be told apart from a file
  // written during the run.
  const QDateTime srcTime = Modified(src).addSecs(-3600);
  {
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(srcTime, QFileDevice::FileModificationTime));
  }

  // 100 % x 100 % with an effect: loaded, changed, saved at its own size.
  TBatchSettings s = Base({src});
  // 100 % by 100 % leaves the size as it is; Grayscale is the only change, so the picture is
  // loaded and saved again rather than copied.
  s.ResUnit = ruPercent;
  s.NewWidth = 100;
  s.NewHeight = 100;
  s.Grayscale = true;
  BatchResult r = Run(s);
  EXPECT_EQ(r.processed, 1);
  EXPECT_TRUE(Logged(QStringLiteral("Processing \"%1\"...").arg(src)));
  const TBitmap32 gray = Decode(Path("out/p.jpg"));
  ASSERT_EQ(gray.Width(), 300);
  const TColor32 c = gray.ScanLine(20)[20];
  // A grey pixel has red, green and blue within 3 of one another, which leaves room for JPEG
  // rounding.
  EXPECT_NEAR(RedComponent(c), BlueComponent(c), 3);
  EXPECT_NEAR(RedComponent(c), GreenComponent(c), 3);
  EXPECT_EQ(host_.progress.size(), 1u);

  // Nothing to change on a JPEG whose EXIF is to be kept: copied
  // unchanged, with its date.
  s.Grayscale = false;
  // With no effect, no size change, quality 100 and EXIF kept, the source is copied byte for byte;
  // the mask names the copy p_300x200.jpg.
  s.Quality = 100;
  s.CopyExif = true;
  s.FilenameMask = QStringLiteral("%f_%wx%h.%ext");
  r = Run(s);
  const QString copy = Path("out/p_300x200.jpg");
  EXPECT_EQ(r.processed, 1);
  // Copies stay out of the outputs list, yet the source's size still counts as output bytes.
  EXPECT_EQ(r.outputs, QStringList{});  // copies are not listed
  EXPECT_EQ(Bytes(copy), Bytes(src));
  EXPECT_EQ(Modified(copy), srcTime);
  EXPECT_EQ(r.outputBytes, GetFileSize64(src));
  EXPECT_TRUE(Logged(QStringLiteral("Copied \"%1\" to \"%2\"").arg(src, copy)));

  // EXIF not wanted: a copy would carry it, so the picture is written anew
  // without it. A JPEG without EXIF is still copied as it is.
  s.CopyExif = false;
  // The copy is removed, so this run writes a new file and the byte comparisons see only that
  // file.
  ASSERT_TRUE(QFile::remove(copy));
  r = Run(s);
  EXPECT_EQ(r.processed, 1);
  EXPECT_EQ(r.outputs, QStringList{copy});
  EXPECT_NE(Bytes(copy), Bytes(src));
  EXPECT_FALSE(Bytes(copy).contains("Exif"));
  EXPECT_EQ(Decode(copy).Width(), 300);
  // This source has no EXIF, so nothing would be dropped and it is copied unchanged even with
  // CopyExif off.
  const QString plain = MakeJpeg("plain.jpg", 120, 90, 0, false);
  s.FileList = {plain};
  r = Run(s);
  EXPECT_EQ(Bytes(Path("out/plain_120x90.jpg")), Bytes(plain));
  EXPECT_TRUE(Logged(QStringLiteral("Copied \"%1\" to \"%2\"").arg(plain, Path("out/plain_120x90.jpg"))));
  s.FileList = {src};
  s.CopyExif = true;

  // The same into the source's own folder under its own name.
  s.FilenameMask = QStringLiteral("%F.%ext");
  s.SameFolder = true;
  r = Run(s);
  EXPECT_EQ(r.processed, 0);
  EXPECT_EQ(r.skipped, 1);
  EXPECT_EQ(r.errors, 0);
  EXPECT_TRUE(Logged(QStringLiteral("Nothing to do, file \"%1\" skipped").arg(src)));

  // A PNG at 100 % takes the effects-only path even with nothing to do.
  const QString png = MakePicture("q.png", Quadrants(40, 30), int(ImageFormat::Png));
  // Unlike the JPEG above, a PNG at 100 % is loaded and written again, "Processing" logged, though
  // nothing changes.
  s = Base({png});
  s.ResUnit = ruPercent;
  s.NewWidth = 100;
  // With KeepAspectRatio on, the empty height takes the width's 100 %.
  s.NewHeight = 0;
  s.KeepAspectRatio = true;  // the empty field takes the other's 100
  s.Quality = 100;
  r = Run(s);
  EXPECT_EQ(r.processed, 1);
  EXPECT_TRUE(Logged(QStringLiteral("Processing \"%1\"...").arg(png)));
  EXPECT_EQ(Decode(Path("out/q.png")).Width(), 40);
}

TEST_F(WorkerTest, MaskCountersAndNames) {
  const QString a = MakeJpeg("a.jpg", 100, 80);
  const QString b = MakePicture("b.png", Quadrants(100, 80), int(ImageFormat::Png));
  TBatchSettings s = Base({a, b});
  // %NNN=7 gives a three-digit counter starting at 7 that goes up one a file in list order; each
  // output keeps its source's extension.
  s.FilenameMask = QStringLiteral("%f_%NNN=7.%ext");
  s.NewWidth = 50;
  s.NewHeight = 40;
  const BatchResult r = Run(s);
  EXPECT_EQ(r.outputs, (QStringList{Path("out/a_007.jpg"), Path("out/b_008.png")}));
}

TEST_F(WorkerTest, DestinationRules) {
  QDir().mkpath(Path("photos/2010/may"));
  const QString src = MakeJpeg("photos/2010/may/a.jpg", 100, 80);
  TBatchSettings s = Base({src});
  s.NewWidth = 50;
  s.NewHeight = 40;
  // The source's path below RootFolder, 2010/may, is made again under the destination.
  s.RecreateFolderStruct = true;
  s.RootFolder = Path("photos");
  Run(s);
  EXPECT_TRUE(QFile::exists(Path("out/2010/may/a.jpg")));

  // A destination that starts with "./" lies below each source's own folder.
  s.Destination = QStringLiteral("./small");
  Run(s);
  EXPECT_TRUE(QFile::exists(Path("photos/2010/may/small/a.jpg")));
}

TEST_F(WorkerTest, OutputFolderThatCannotBeCreated) {
  const QString a = MakeJpeg("a.jpg", 100, 80);
  const QString b = MakeJpeg("b.jpg", 100, 80);
  // A plain file stands where the destination folder would be, so no output folder can be made.
  QFile blocker(Path("blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  TBatchSettings s = Base({a, b});
  s.FilenameMask = QStringLiteral("%f_%n.%ext");
  s.NewWidth = 50;
  s.NewHeight = 40;
  // Both outputs would go below a file.
  s.RecreateFolderStruct = true;
  s.RootFolder = QStringLiteral("/no/such/root");
  s.Destination = Path("blocker");
  const BatchResult r = Run(s);
  // Passed over without a count of processed or skipped files, but the
  // batch failed for them: the summary and the exit code must say so.
  EXPECT_EQ(r.processed + r.skipped, 0);
  EXPECT_EQ(r.errors, 2);
  EXPECT_EQ(LogTexts(EVT_ERROR).size(), 2);
  EXPECT_TRUE(LogTexts(EVT_ERROR)[0].startsWith(QStringLiteral("Output path \"%1").arg(Path("blocker"))));
  EXPECT_EQ(host_.finished, 1);
}

// The counter tag's largest start value: the next files count on past it.
TEST_F(WorkerTest, CounterGoesOnPastTheLargestStartValue) {
  const QString a = MakeJpeg("a.jpg", 100, 80);
  const QString b = MakeJpeg("b.jpg", 100, 80);
  TBatchSettings s = Base({a, b});
  // The counter starts at 2147483647, the largest 32-bit signed value; the second file must get
  // 2147483648 and not a wrapped number.
  s.FilenameMask = QStringLiteral("%f_%n=2147483647.%ext");
  s.NewWidth = 50;
  s.NewHeight = 40;
  const BatchResult r = Run(s);
  EXPECT_EQ(r.outputs, (QStringList{Path("out/a_2147483647.jpg"), Path("out/b_2147483648.jpg")}));
}

TEST_F(WorkerTest, CounterSkipsFilesWhoseFolderFailed) {
  QDir().mkpath(Path("ok"));
  QDir().mkpath(Path("bad"));
  const QString a = MakeJpeg("bad/a.jpg", 100, 80);
  const QString b = MakeJpeg("ok/b.jpg", 100, 80);
  TBatchSettings s = Base({a, b});
  s.FilenameMask = QStringLiteral("%f_%n.%ext");
  s.NewWidth = 50;
  s.NewHeight = 40;
  s.Destination = QStringLiteral("./x");
  // bad/x is a file, so a's output folder cannot be made; a takes no counter value, so b gets 1.
  QFile inBad(Path("bad/x"));  // a file where a's output folder would go
  ASSERT_TRUE(inBad.open(QIODevice::WriteOnly));
  inBad.close();
  const BatchResult r = Run(s);
  EXPECT_EQ(r.processed, 1);
  EXPECT_EQ(r.skipped, 0);
  EXPECT_EQ(r.outputs, QStringList{Path("ok/x/b_1.jpg")});
}

TEST_F(WorkerTest, LoadFailuresAreCountedAndLogged) {
  const QString bad = Path("broken.jpg");
  QFile f(bad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The first bytes are JPEG markers, so the content looks like a JPEG, but decoding fails.
  f.write("\xFF\xD8\xFF\xE0 this is not a JPEG");
  f.close();
  const QString good = MakeJpeg("good.jpg", 100, 80);
  TBatchSettings s = Base({bad, Path("missing.jpg"), good});
  s.NewWidth = 50;
  s.NewHeight = 40;
  const BatchResult r = Run(s);
  // Both failed loads count as skipped and as errors, with one warning each; the missing file's
  // warning ends with "file not found".
  EXPECT_EQ(r.processed, 1);
  EXPECT_EQ(r.skipped, 2);
  EXPECT_EQ(r.errors, 2);
  const QStringList warnings = LogTexts(EVT_WARNING);
  ASSERT_EQ(warnings.size(), 2);
  EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Error loading \"%1\", skipped").arg(bad)));
  EXPECT_EQ(warnings[1], QStringLiteral("Error loading \"%1\", skipped: file not found").arg(Path("missing.jpg")));
  // Only the picture that loaded makes a progress call.
  EXPECT_EQ(host_.progress.size(), 1u);
  // The space saved compares the one output with its own source only.
  EXPECT_EQ(r.inputBytes, GetFileSize64(good));
  EXPECT_EQ(r.outputBytes, GetFileSize64(r.outputs.value(0)));
}

// "Create copies" with "%F" beside the sources in their own format names
// each source itself: the copies take numbered names, the sources stay as
// they were, and nobody is asked (a stored "overwrite all" changes nothing).
TEST_F(WorkerTest, CopiesBesideTheirSourcesNeverReplaceThem) {
  const QString jpg = MakeJpeg("Autumn.jpg", 400, 300);
  QFile f(jpg);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray original = f.readAll();
  f.close();
  TBatchSettings s = Base({jpg});
  // An empty destination beside the source in its own format would name the source itself, so the
  // output is renamed with " (2)".
  s.SameFolder = true;
  s.Destination.clear();
  s.NewWidth = 200;
  s.NewHeight = 150;
  host_.defaultAnswer = 111;
  const BatchResult r = Run(s);
  EXPECT_EQ(r.processed, 1);
  EXPECT_EQ(r.outputs, QStringList{Path("Autumn (2).jpg")});
  EXPECT_TRUE(host_.asked.isEmpty());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), original);
  // The output was resized, and the source still holds exactly its earlier bytes.
  EXPECT_EQ(Decode(Path("Autumn (2).jpg")).Width(), 200);
  EXPECT_TRUE(Logged(QStringLiteral("\"%1\" is the source image itself, changing output filename.").arg(jpg)));
}

TEST_F(WorkerTest, EmptyListWritesTheHeadAndFinishes) {
  TLogHead head;
  // The first flag marks a line that takes a box, the second fills it as [X] or [ ]; a line
  // without the first flag is written as it stands.
  head.append({QStringLiteral("Profile: <Desktop Resolution>"), false, false, false});
  head.append({QStringLiteral("Keep aspect ratio"), true, true, false});
  head.append({QStringLiteral("Watermark"), true, false, true});
  head.append({QStringLiteral("--- Processing ---"), false, false, false});
  TBatchSettings s = Base({});
  // The memory budget is given in the closing line of the head.
  s.MemoryBudgetMiB = 1024;
  // With an empty list, the head is still written and finished is called once, with all counts 0.
  const BatchResult r = Run(s, head);
  EXPECT_EQ(r.processed + r.skipped + r.errors, 0);
  EXPECT_EQ(host_.finished, 1);
  // The head closes with the memory the batch's pictures may hold.
  EXPECT_EQ(LogTexts(), (QStringList{"Profile: <Desktop Resolution>", "[X] Keep aspect ratio", "[ ] Watermark",
                                     "--- Processing ---",
                                     "Memory for the pictures in flight: 1024 MiB (the setting MemoryBudget)"}));
}

TEST_F(WorkerTest, WatermarkSetUpFollowsItsHeadLineAndIsApplied) {
  TBitmap32 mark(20, 20);
  mark.Clear(0xFF00FF00);
  const QString markFile = MakePicture("mark.png", mark, int(ImageFormat::Png));
  TBitmap32 white(200, 100);
  white.Clear(0xFFFFFFFF);
  const QString src = MakePicture("w.png", white, int(ImageFormat::Png));
  TBatchSettings s = Base({src});
  s.NewWidth = 200;
  s.NewHeight = 100;
  s.UseWatermark = true;
  s.WatermarkInfo.Mode = wmImage;
  s.WatermarkInfo.FileName = markFile;
  s.WatermarkInfo.Position = wpTopLeft;
  TLogHead head;
  // The third flag is set on the watermark line, which is ticked here, and the "Using watermark
  // file" line follows it straight away, before the next head line.
  head.append({QStringLiteral("Watermark"), true, true, true});
  head.append({QStringLiteral("Grayscale"), true, false, false});
  Run(s, head);
  EXPECT_EQ(LogTexts().mid(0, 3), (QStringList{"[X] Watermark", QStringLiteral("Using watermark file \"%1\"").arg(markFile),
                                               "[ ] Grayscale"}));
  const TBitmap32 out = Decode(Path("out/w.png"));
  ASSERT_EQ(out.Width(), 200);
  // The 20x20 green mark lies at the top left of the white picture, so (5, 5) is green and the
  // centre stays white.
  EXPECT_EQ(out.ScanLine(5)[5] & 0xFFFFFFu, 0x00FF00u);
  EXPECT_EQ(out.ScanLine(50)[100] & 0xFFFFFFu, 0xFFFFFFu);
}

TEST_F(WorkerTest, DebugTraceInStepOrder) {
  const QString src = MakeJpeg("t.jpg", 100, 80);
  TBatchSettings s = Base({src});
  s.NewWidth = 50;
  s.NewHeight = 40;
  s.DebugInfo = true;
  Run(s);
  QStringList trace;
  for (const QString& t : LogTexts())
    if (t.startsWith(QStringLiteral("*** DEBUG: "))) trace << t.mid(11);
  const QString out = Path("out/t.jpg");
  // The trace runs load, resize, effects and save, and the overwrite check comes before the JPEG
  // is written.
  const QStringList expected{
      "Resizer thread executed",
      "File 1/1 begin",
      QStringLiteral("ResizeImage(\"%1\", \"%2\")").arg(src, out),
      QStringLiteral("LoadIntoBitmap(\"%1\", Bitmap)").arg(src),
      "QELLoadImageFromFile = True",
      "before resize",
      "after resize",
      "ApplyEffects(Bitmap)",
      "ApplyEffects end",
      QStringLiteral("SaveImage(Bitmap, \"%1\")").arg(out),
      QStringLiteral("DoOverwriteCheck(\"%1\")").arg(out),
      "DoOverwriteCheck exit",
      QStringLiteral("SaveAsJpg(Bitmap, \"%1\")").arg(out),
      "SaveImage exit",
      "ResizeImage end",
      "File 1/1 end",
      "Resizer thread destroyed",
  };
  EXPECT_EQ(trace, expected);

  s.DebugInfo = false;
  Run(s);
  // With DebugInfo off, no line starts with the debug prefix.
  for (const QString& t : LogTexts()) EXPECT_FALSE(t.startsWith(QStringLiteral("*** DEBUG")));
}

TEST_F(WorkerTest, KeepFileDate) {
  const QString src = MakeJpeg("d.jpg", 100, 80);
  // The source's modification time is set 400 days back, and KeepFileDate must carry it to the
  // output.
  const QDateTime when = QDateTime::currentDateTime().addDays(-400);
  {
    QFile f(src);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
  }
  TBatchSettings s = Base({src});
  s.NewWidth = 50;
  s.NewHeight = 40;
  s.KeepFileDate = true;
  Run(s);
  EXPECT_EQ(Modified(Path("out/d.jpg")), when);
}

TEST_F(WorkerTest, PadPolicyPutsThePictureOnACanvas) {
  const QString src = MakePicture("small.png", Quadrants(800, 600), int(ImageFormat::Png));
  TBatchSettings s = Base({src});
  s.NewWidth = 1200;
  s.NewHeight = 1200;
  s.KeepAspectRatio = false;
  s.ResizeMode = rpPadSmaller;
  // 0x00FF0000 in the class library's order is blue, which decodes as 0xFF0000FF.
  s.PadColor = 0x00FF0000;  // class-library colour: blue
  const BatchResult r = Run(s);
  ASSERT_EQ(r.processed, 1);
  const TBitmap32 b = Decode(Path("out/small.png"));
  ASSERT_EQ(b.Width(), 1200);
  ASSERT_EQ(b.Height(), 1200);
  // The 800x600 picture stays unscaled and centred: (1200 - 800) / 2 = 200 across and (1200 - 600)
  // / 2 = 300 down, so row 299 and column 199 are canvas, (200, 300) is the red corner, and (999,
  // 899) is the last pixel of the white quadrant.
  EXPECT_EQ(b.ScanLine(299)[600], 0xFF0000FFu);  // canvas above the picture
  EXPECT_EQ(b.ScanLine(300)[200], kRed);          // the picture's corner, unscaled
  EXPECT_EQ(b.ScanLine(300)[199], 0xFF0000FFu);
  EXPECT_EQ(b.ScanLine(899)[999], kWhite);
  EXPECT_EQ(b.ScanLine(900)[999], 0xFF0000FFu);
}

TEST_F(WorkerTest, MessagesGoThroughTheTextStore) {
  const QString src = MakeJpeg("t.jpg", 100, 80);
  // The text store holds the English message as its key and the German one as its item; the log
  // shows the German text with the path put in for %s.
  TTextStorage texts(nullptr, {QStringLiteral("Saved as \"%s\"")});
  texts.SetItems({QStringLiteral("Gespeichert als \"%s\"")});
  TBatchSettings s = Base({src});
  s.NewWidth = 50;
  s.NewHeight = 40;
  Run(s, {}, [&](TPicResizer& w) { w.SetTextStorage(&texts); });
  EXPECT_TRUE(Logged(QStringLiteral("Gespeichert als \"%1\"").arg(Path("out/t.jpg"))));
}

// Memory that runs out where no picture can be dropped for it stops the
// batch, and says so in the language in use.
TEST_F(WorkerTest, OutOfMemoryThatStopsTheBatchIsToldThroughTheTextStore) {
  const QString src = MakeJpeg("t.jpg", 100, 80);
  TTextStorage texts(nullptr, {QStringLiteral("Out of memory: processing stopped")});
  texts.SetItems({QStringLiteral("Nicht genügend Arbeitsspeicher: die Bearbeitung wurde beendet")});
  // Each progress call throws bad_alloc; the test expects one error and the stop message taken
  // from the text store.
  host_.onProgress = [](TPicResizer&, int) { throw std::bad_alloc(); };
  TBatchSettings s = Base({src});
  const BatchResult r = Run(s, {}, [&](TPicResizer& w) { w.SetTextStorage(&texts); });
  EXPECT_EQ(r.errors, 1);
  EXPECT_TRUE(Logged(QStringLiteral("Nicht genügend Arbeitsspeicher: die Bearbeitung wurde beendet")))
      << LogTexts().join(u'\n').toStdString();
}

}  // namespace
