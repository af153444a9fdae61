// The image-pack loader: which files it takes, what it decodes by content,
// the stored orientation of RAW pictures, its parameter read, damaged files.
#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/formats/PictureProbe.h"
#include "ImageLoader/loaders/QELGDIPLoader.h"
#include "ImageLoader/loaders/QELIJL2Loader.h"
#include "ImageLoader/metadata/ExifConvert.h"
#include "ImageLoader/raw/ExifDate.h"
#include "ImageLoader/raw/ExifItemValues.h"
#include "ImageLoader/raw/LibRawDecoder.h"
#include "ImageLoader/raw/PackBackends.h"
#include "ImageLoader/raw/PackParams.h"
#include "ImageLoader/raw/QELiemLoader.h"
#include "ImageLoader/raw/RawExifItems.h"
#include "ImageLoader/raw/RawLoaders.h"
#include "platform/named_lock.h"
#include "tests/ImageLoader/raw/RawFixtures.h"
#include "tests/platform/blocked_thread.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace rawtest;

namespace {

class PackLoader : public ::testing::Test {
 protected:
  QString Dng(const QString& name, int orientation = 1, const QByteArray& comment = {}) {
    DngFixture fixture;
    fixture.orientation = orientation;
    fixture.userComment = comment;
    const QString path = dir_.filePath(name);
    EXPECT_TRUE(WriteDng(path, fixture));
    return path;
  }
  QString File(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    EXPECT_TRUE(WriteBytes(path, bytes));
    return path;
  }
  QTemporaryDir dir_;
  TQELiemLoader loader_;
};

TEST_F(PackLoader, TakesItsListOfNames) {
  for (const char* n : {"a.BMP", "a.jpg", "a.JPEG", "a.gif", "a.png", "a.tif", "a.TIFF", "a.tga", "a.psd", "a.cr2",
                        "a.crw", "a.nef", "a.mrw", "a.dng", "a.pef", "a.srf", "a.raf", "a.orf", "a.arw", "a.sr2",
                        "a.mef", "a.pcd"})
    EXPECT_TRUE(loader_.IsSupported(QString::fromLatin1(n))) << n;
  // Every name of the formats it reads: JPEG's other names, JPEG 2000 and
  // the camera RAW families LibRaw reads.
  for (const char* n : {"a.jpe", "a.JFIF", "a.jp2", "a.j2k", "a.jpf", "a.jpx", "a.rw2", "a.cr3", "a.srw", "a.x3f",
                        "a.iiq", "a.3fr", "a.dcr", "a.kdc", "a.nrw", "a.rwl", "a.erf"})
    EXPECT_TRUE(loader_.IsSupported(QString::fromLatin1(n))) << n;
  for (const char* n : {"a.webp", "a", "a.tga.txt", "a.ico", "a.emf"})
    EXPECT_FALSE(loader_.IsSupported(QString::fromLatin1(n))) << n;
}

TEST_F(PackLoader, RawPicturesLeaveInTheirStoredOrientation) {
  // Whatever the orientation (3 included), the picture is not turned here:
  // the worker turns it by the orientation GetInfo reports.
  for (int orientation : {1, 3, 6, 8}) {
    const QString path = Dng(QStringLiteral("o%1.nef").arg(orientation), orientation);
    TBitmap32 b;
    ASSERT_EQ(loader_.LoadFromFile(&b, path, lmFull), lsLoaded) << orientation;
    EXPECT_EQ(b.Width(), 64);
    EXPECT_EQ(b.Height(), 48);
    EXPECT_EQ(CornersOf(b), UprightCorners(1)) << orientation;
    TQELMetaData meta;
    TMetaInfoFlags flags = miExif;
    loader_.GetInfo(&meta, path, flags);
    EXPECT_EQ(meta.Exif.Orientation, orientation);
  }
}

TEST_F(PackLoader, EveryModeButFullDecodesRawAtHalfSize) {
  const QString path = Dng(QStringLiteral("h.dng"));
  for (int mode : {0, 1, 2, 3}) {
    TBitmap32 b;
    ASSERT_EQ(loader_.LoadFromFile(&b, path, TLoadMode(mode)), lsLoaded) << mode;
    EXPECT_EQ(b.Width(), mode == 0 ? 64 : 32) << mode;
    EXPECT_EQ(b.Height(), mode == 0 ? 48 : 24) << mode;
  }
}

TEST_F(PackLoader, DecodesByContent) {
  const TBitmap32 picture = Quadrants(30, 20);
  const QString jp2 = dir_.filePath("really-jp2.jpg");
  ASSERT_TRUE(WriteJpeg2000(jp2, picture, true));
  struct Case {
    QString path;
  } cases[] = {
      {File(QStringLiteral("t.tga"), TargaBytes(picture, TargaKind::Rle24))},
      {File(QStringLiteral("p.psd"), PhotoshopBytes(picture, true, false))},
      {File(QStringLiteral("really-psd.tif"), PhotoshopBytes(picture, false, false))},
      {jp2},
  };
  for (const Case& c : cases) {
    TBitmap32 b;
    const TDecodeResult r = DecodeWith(loader_, c.path, b);
    ASSERT_EQ(r.Status, lsLoaded) << c.path.toStdString() << ": " << r.Reason.toStdString();
    EXPECT_EQ(b.Width(), 30);
    EXPECT_EQ(CornersOf(b), UprightCorners(1)) << c.path.toStdString();
    EXPECT_TRUE(r.Reason.isEmpty());
    EXPECT_FALSE(r.Damaged);
    EXPECT_EQ(loader_.LoadFromFile(&b, c.path, lmFull), lsLoaded);
  }
}

TEST_F(PackLoader, DamagedFilesFailWithAReason) {
  const QByteArray psd = PhotoshopBytes(Quadrants(30, 20), false, false);
  QByteArray badHeader = psd;
  badHeader[4] = 7;  // version
  const QString truncated = Dng(QStringLiteral("cut.dng"));
  ASSERT_TRUE(TruncateFile(truncated, 3000));
  const QString shortData = Dng(QStringLiteral("short.arw"));
  ASSERT_TRUE(CutSensorData(shortData, 500));
  for (const QString& path : {File(QStringLiteral("bad.psd"), badHeader), truncated, shortData,
                              File(QStringLiteral("empty.tga"), {}), File(QStringLiteral("noise.orf"), QByteArray(5000, 'x')),
                              dir_.filePath("missing.psd")}) {
    TBitmap32 b(4, 4);
    const TDecodeResult r = DecodeWith(loader_, path, b);
    EXPECT_EQ(r.Status, lsFailed) << path.toStdString();
    EXPECT_TRUE(b.Empty()) << path.toStdString();
    EXPECT_FALSE(r.Reason.isEmpty()) << path.toStdString();
    b.SetSize(4, 4);
    EXPECT_EQ(loader_.LoadFromFile(&b, path, lmFull), lsFailed) << path.toStdString();
    EXPECT_TRUE(b.Empty()) << path.toStdString();
  }
  // A picture whole in size with its end missing loads, and says so.
  TBitmap32 b;
  const TDecodeResult r = DecodeWith(loader_, File(QStringLiteral("partial.psd"), psd.left(psd.size() - 300)), b);
  EXPECT_EQ(r.Status, lsLoaded);
  EXPECT_TRUE(r.Damaged);
  EXPECT_TRUE(r.Reason.startsWith(QStringLiteral("damaged Photoshop picture"))) << r.Reason.toStdString();
  EXPECT_EQ(loader_.LoadFromFile(nullptr, truncated, lmFull), lsFailed);
}

TEST_F(PackLoader, WithoutTheRawPluginRawFilesAreNotDecoded) {
  const QString path = Dng(QStringLiteral("p.dng"));
  pack::SetPackPluginEnabled(pack::kRawPlugin, false);
  TBitmap32 b;
  const TDecodeResult r = DecodeWith(loader_, path, b);
  const TLoadStatus status = r.Status;
  const QString message = r.Reason;
  pack::SetPackPluginEnabled(pack::kRawPlugin, true);
  EXPECT_EQ(status, lsFailed);
  EXPECT_TRUE(message.contains(QStringLiteral("dcrawlib.dll"))) << message.toStdString();
  EXPECT_TRUE(b.Empty());
}

TEST_F(PackLoader, TheParameterReadFillsTheMetadata) {
  const QString path = Dng(QStringLiteral("m.dng"), 6, "a day at the lake");
  TQELMetaData meta;
  meta.Comment = QStringLiteral("from the side stream");
  TMetaInfoFlags flags = miAll;
  EXPECT_EQ(loader_.GetInfo(&meta, path, flags), lsFailed);  // the pack answers 0 even after a read
  EXPECT_EQ(flags, TMetaInfoFlags(miAll & ~miExif));
  EXPECT_TRUE(meta.HasExif);
  EXPECT_EQ(meta.Exif.Model, QStringLiteral("Test Body"));
  EXPECT_EQ(meta.Exif.Orientation, 6);
  EXPECT_EQ(meta.Exif.ISOSpeed, 400);
  EXPECT_NEAR(meta.Exif.FNumber, 5.6, 0.01);
  EXPECT_NEAR(meta.Exif.ExposureTime, 1.0 / 250, 1e-6);
  EXPECT_NEAR(meta.Exif.FocalLength, 50, 1e-6);
  // No APEX values in this file: LibRaw's reading completes them, and the
  // shutter speed becomes 2 to the power of the APEX value.
  EXPECT_NEAR(meta.Exif.ApertureValue, 2 * std::log2(5.6), 0.01);
  EXPECT_NEAR(meta.Exif.ShutterSpeedValue, 250, 0.5);
  EXPECT_EQ(meta.Exif.WhiteBalance, QStringLiteral("Manual"));
  EXPECT_EQ(meta.Exif.SceneCaptureType, QStringLiteral("Portrait"));
  EXPECT_EQ(meta.Exif.ColorSpace, 1);
  EXPECT_DOUBLE_EQ(meta.Exif.DateTime, ParseExifDate("2009:03:07 09:05:02"));
  EXPECT_EQ(meta.Comment, QStringLiteral("a day at the lake"));

  // Without a user comment the side stream's comment stays.
  TQELMetaData other;
  other.Comment = QStringLiteral("kept");
  flags = miExif;
  loader_.GetInfo(&other, Dng(QStringLiteral("n.dng")), flags);
  EXPECT_EQ(other.Comment, QStringLiteral("kept"));
}

// No loader before this one keeps a camera RAW file's EXIF as raw tags: this
// one does, so that "copy EXIF" has the camera's values to write.
TEST_F(PackLoader, ACameraRawFileKeepsItsExifForTheWriteBack) {
  const QString path = Dng(QStringLiteral("IMG_7.dng"), 6);
  TQELMetaData meta;
  TMetaInfoFlags flags = miExif;
  loader_.GetInfo(&meta, path, flags);
  EXPECT_TRUE(meta.HasExif);
  const auto text = [&](int tag) {
    const TExifTag* t = meta.ExifTags.FindTag(tag);
    return t && t->Bytes() ? *t->Bytes() : QByteArray("(none)");
  };
  EXPECT_EQ(text(271), QByteArray("Pictavo"));
  EXPECT_EQ(text(272), QByteArray("Test Body"));
  EXPECT_EQ(text(306), QByteArray("2009:03:07 09:05:02"));
  EXPECT_EQ(text(36867), QByteArray("2009:03:07 09:05:02"));  // written with "-" in the file
  for (int tag : {274, 34855, 33437, 33434, 37386, 41987, 37385, 40961, 41990})
    EXPECT_NE(meta.ExifTags.FindTag(tag), nullptr) << tag;
  for (const TExifTag& t : meta.ExifTags) {
    const auto same = [&](const TExifTag& o) { return o.Tag == t.Tag; };
    EXPECT_EQ(std::count_if(meta.ExifTags.begin(), meta.ExifTags.end(), same), 1) << t.Tag;
  }

  // Raw tags an earlier loader kept for the file are not doubled.
  TQELMetaData kept;
  kept.ExifTags.Add() = TExifTag{271, ekAscii, 6, QByteArray("Other")};
  flags = miExif;
  loader_.GetInfo(&kept, path, flags);
  EXPECT_EQ(kept.ExifTags.Count(), 1);

  // A common picture's raw tags are the general loader's business.
  const QString tif = dir_.filePath("plain.tif");
  TIFF* t = TIFFOpen(QFile::encodeName(tif).constData(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 2);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_MAKE, "Scanner");
  const std::uint8_t row[2] = {0, 255};
  TIFFWriteScanline(t, const_cast<std::uint8_t*>(row), 0, 0);
  TIFFClose(t);
  TQELMetaData common;
  flags = miExif;
  loader_.GetInfo(&common, tif, flags);
  EXPECT_TRUE(common.HasExif);
  EXPECT_EQ(common.ExifTags.Count(), 0);
}

TEST(PackParams, RawExifDatesInExifFormAndLibRawFillsTheGaps) {
  TExifItems exif = {pack::AsciiItem(272, "Body 9"), pack::AsciiItem(36867, "2011-12-31 23:59:58"),
                     pack::AsciiItem(36868, "    :  :     :  :  "), pack::ShortItem(34855, 800)};
  pack::TRawIdentity raw;
  raw.Make = "Maker";
  raw.Model = "LibRaw's name";
  raw.IsoSpeed = 100;
  raw.FNumber = 4;
  raw.ExposureTime = 0.5f;
  raw.FocalLength = 24;
  const auto find = [](const TExifItems& items, int tag) -> const TExifItem* {
    const TExifItem* found = nullptr;
    for (const TExifItem& i : items)
      if (i.Tag == tag) {
        EXPECT_EQ(found, nullptr) << "tag " << tag << " twice";
        found = &i;
      }
    return found;
  };
  const TExifItems items = pack::CameraRawExifItems(exif, &raw);
  ASSERT_NE(find(items, 36867), nullptr);
  EXPECT_EQ(find(items, 36867)->Value, QByteArray("2011:12:31 23:59:58", 20));
  EXPECT_EQ(find(items, 36867)->Ifd, TExifIfd::Exif);
  EXPECT_EQ(find(items, 36868)->Value, exif[2].Value);  // no date in it: as it was
  // DateTime is missing: the original date gives it.
  ASSERT_NE(find(items, 306), nullptr);
  EXPECT_EQ(find(items, 306)->Value, QByteArray("2011:12:31 23:59:58", 20));
  // The file's own values win; LibRaw gives what the EXIF lacks.
  EXPECT_EQ(find(items, 272)->Value, QByteArray("Body 9", 7));
  EXPECT_EQ(pack::FirstInteger(*find(items, 34855)), 800);
  ASSERT_NE(find(items, 271), nullptr);
  EXPECT_EQ(find(items, 271)->Value, QByteArray("Maker", 6));
  for (int tag : {33437, 37378, 37377, 33434, 37386}) EXPECT_NE(find(items, tag), nullptr) << tag;
  // Without LibRaw's reading: the EXIF alone.
  EXPECT_EQ(pack::CameraRawExifItems(exif, nullptr).size(), exif.size());
}

TEST_F(PackLoader, ATargaHasNoExif) {
  const QString path = File(QStringLiteral("t.tga"), TargaBytes(Quadrants(8, 8), TargaKind::Rgb24BottomUp));
  TQELMetaData meta;
  meta.Clear();
  TMetaInfoFlags flags = miExif;
  loader_.GetInfo(&meta, path, flags);
  EXPECT_FALSE(meta.HasExif);
  EXPECT_EQ(meta.Exif.Orientation, 0);
  EXPECT_TRUE(meta.Exif.Model.isEmpty());
  EXPECT_EQ(flags, 0);
  // Nothing asked, nothing done.
  flags = miXmp;
  EXPECT_EQ(loader_.GetInfo(&meta, path, flags), lsFailed);
  EXPECT_EQ(flags, miXmp);
}

TEST(PackParams, EnumerationsWithoutANameLeaveTheField) {
  TQELMetaData meta;
  meta.Exif.Sharpness = QStringLiteral("Hard");
  meta.Exif.WhiteBalance = QStringLiteral("Manual");
  pack::TPackParams p;
  p.HasExif = true;
  p.Sharpness = 5;
  p.WhiteBalance = 0;
  p.SubjectDistanceRange = 3;
  p.SceneCaptureType = 4;
  p.Saturation = 1;
  p.ShutterSpeedValue = 5000;  // 2^5000 overflows: the value itself
  pack::FillMetaFromImageEn(meta, p);
  EXPECT_EQ(meta.Exif.Sharpness, QStringLiteral("Hard"));
  EXPECT_EQ(meta.Exif.WhiteBalance, QStringLiteral("Auto"));
  EXPECT_EQ(meta.Exif.SubjectDistanceRange, QStringLiteral("Distant"));
  EXPECT_TRUE(meta.Exif.SceneCaptureType.isEmpty());
  EXPECT_EQ(meta.Exif.Saturation, QStringLiteral("Low"));
  EXPECT_DOUBLE_EQ(meta.Exif.ShutterSpeedValue, 5000);
  // No EXIF: HasExif false and nothing else changes.
  meta.HasExif = true;
  pack::FillMetaFromImageEn(meta, pack::TPackParams{});
  EXPECT_FALSE(meta.HasExif);
  EXPECT_EQ(meta.Exif.Sharpness, QStringLiteral("Hard"));
}

TEST(PackParams, UserCommentsInEveryCharacterCode) {
  struct Case {
    QByteArray value;
    const char* text;
  } cases[] = {
      {QByteArray("ASCII\0\0\0hello  ", 15), "hello"},
      {QByteArray("UNICODE\0h\0i\0", 12), "hi"},
      {QByteArray("UNICODE\0\0h\0i", 12), "hi"},
      {QByteArray("\0\0\0\0\0\0\0\0plain\0\0", 15), "plain"},
      {QByteArray("JIS\0\0\0\0\0abc", 11), "abc"},
      {QByteArray("short"), "short"},
  };
  for (const Case& c : cases) EXPECT_EQ(pack::DecodeUserComment(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST_F(PackLoader, PreviewsWithoutAnEmbeddedPictureFail) {
  for (const QString& path : {Dng(QStringLiteral("p.dng")),
                              File(QStringLiteral("t.tga"), TargaBytes(Quadrants(8, 8), TargaKind::Rle24))}) {
    TBitmap32 b(3, 3);
    EXPECT_EQ(loader_.LoadPreview(&b, path), lsFailed) << path.toStdString();
    EXPECT_TRUE(b.Empty());
  }
}

TEST_F(PackLoader, DecodesTakeTheSystemWideLock) {
  EXPECT_EQ(loader_.Mutex().Name(), QStringLiteral("TQELiemLoader"));
  EXPECT_TRUE(loader_.Mutex().IsSystemWide());
  // A decode that another thread's hold keeps waiting: the hook sees the
  // decode begin only after the hold ends.
  const QString path = File(QStringLiteral("l.tga"), TargaBytes(Quadrants(8, 8), TargaKind::Rle24));
  TQELiemLoader other;
  std::atomic<int> events{0};
  std::atomic<bool> begun{false};
  SetPackDecodeHook([&](const QString&, bool begin) {
    if (!begin) return;
    ++events;
    begun = true;
  });
  other.Mutex().Acquire();
  std::atomic<pid_t> tid{0};
  std::thread t([&] {
    tid = testthread::ThisThreadId();
    TBitmap32 b;
    loader_.LoadFromFile(&b, path, lmFull);
  });
  // The thread is seen waiting for the lock before its decode begins.
  while (tid == 0) std::this_thread::yield();
  const QString lockFile = plat::NamedLock::LockFilePath(QString::fromLatin1(TQELiemLoader::kMutexName));
  EXPECT_TRUE(testthread::SeenWaiting(tid, begun, testthread::OnLockFile(QFile::encodeName(lockFile).toStdString())));
  const int whileHeld = events;
  other.Mutex().Release();
  t.join();
  SetPackDecodeHook({});
  EXPECT_EQ(whileHeld, 0);
  EXPECT_EQ(events, 1);
}

TEST_F(PackLoader, DecodesOfOneProcessRunSideBySide) {
  // Each decode waits in the hook until the other has begun too: decodes
  // that excluded each other would never both begin.
  const QString paths[] = {Dng(QStringLiteral("a.dng")),
                           File(QStringLiteral("b.tga"), TargaBytes(Quadrants(8, 8), TargaKind::Rle24))};
  std::mutex m;
  std::condition_variable cv;
  int begun = 0;
  bool bothBegun = true;
  SetPackDecodeHook([&](const QString&, bool begin) {
    if (!begin) return;
    std::unique_lock l(m);
    ++begun;
    cv.notify_all();
    // Bounded only so that a failure ends the test instead of hanging it.
    if (!cv.wait_for(l, std::chrono::seconds(60), [&] { return begun >= 2; })) bothBegun = false;
  });
  TLoadStatus status[2] = {lsFailed, lsFailed};
  std::thread t([&] {
    TBitmap32 b;
    status[1] = loader_.LoadFromFile(&b, paths[1], lmFull);
  });
  TBitmap32 b;
  status[0] = loader_.LoadFromFile(&b, paths[0], lmFull);
  t.join();
  SetPackDecodeHook({});
  EXPECT_TRUE(bothBegun);
  EXPECT_EQ(status[0], lsLoaded);
  EXPECT_EQ(status[1], lsLoaded);
}

}  // namespace

namespace {

TEST_F(PackLoader, NoPlugInIsLoadedFromTheCurrentFolder) {
  // Files named like the pack's plug-ins, planted where a search by bare
  // name would look first, are never loaded.
  for (const auto& plugin : pack::PackPlugins())
    WriteBytes(dir_.filePath(QString::fromLatin1(plugin.Name)), QByteArray("\x7F" "ELF", 4) + QByteArray(64, '\0'));
  const QString old = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir_.path()));
  TBitmap32 b;
  const TLoadStatus status = loader_.LoadFromFile(&b, Dng(QStringLiteral("c.dng")), lmFull);
  QDir::setCurrent(old);
  EXPECT_EQ(status, lsLoaded);
  const QByteArray maps = ReadBytes(QStringLiteral("/proc/self/maps"));
  ASSERT_FALSE(maps.isEmpty());
  for (const auto& plugin : pack::PackPlugins()) EXPECT_FALSE(maps.contains(plugin.Name)) << plugin.Name;
}

}  // namespace

namespace {

// Targa headers without an image id or colour map, of type 1 or 2, read
// as an icon or cursor directory when their unused map fields are not
// zero; so does a GIF whose signature was overwritten with such bytes. The
// directory leads to no image: the files are read as what their names say,
// and a refusal never blames an icon.
TEST_F(PackLoader, FilesThatOnlyStartLikeAnIconAreReadAsWhatTheyAre) {
  const TBitmap32 picture = Quadrants(6, 4);
  QByteArray targa = TargaBytes(picture, TargaKind::Rgb24BottomUp);
  targa[4] = 1;  // the unused map's first entry index, high byte
  QByteArray oddType = targa;
  oddType[2] = 1;  // colour-mapped, without a map: damaged
  std::vector<std::uint8_t> gif;
  ASSERT_TRUE(codecs::EncodeImage(codecs::ImageFormat::Gif, picture, {}, gif).Succeeded());
  QByteArray noSignature(reinterpret_cast<const char*>(gif.data()), qsizetype(gif.size()));
  noSignature.replace(0, 4, QByteArray("\0\0\1\0", 4));

  TQELLoaderList list;
  list.RegisterLoader(new TQELIJL2Loader);
  list.RegisterLoader(new TQELGDIPLoader);
  RegisterRawLoaders(list);
  struct Case {
    const char* name;
    QByteArray bytes;
    TPictureFormat format;
    bool loads;
    const char* reasonStart;
  } cases[] = {
      {"whole.tga", targa, TPictureFormat::Targa, true, ""},
      {"cut.tga", targa.left(targa.size() - 20), TPictureFormat::Targa, true, "damaged Targa picture"},
      {"odd.tga", oddType, TPictureFormat::Targa, false, "Targa picture"},
      {"damaged.gif", noSignature, TPictureFormat::Unknown, false, "not a picture format we know"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = File(QString::fromLatin1(c.name), c.bytes);
    const codecs::MemorySource source(reinterpret_cast<const std::uint8_t*>(c.bytes.constData()),
                                      std::size_t(c.bytes.size()));
    EXPECT_EQ(DetectPictureFormat(source, path), c.format);
    TBitmap32 b;
    QString reason;
    EXPECT_EQ(list.LoadImage(&b, nullptr, path, lmFull, 0, &reason), c.loads ? lsLoaded : lsFailed) << reason.toStdString();
    if (*c.reasonStart) {
      EXPECT_TRUE(reason.startsWith(QLatin1String(c.reasonStart))) << reason.toStdString();
      EXPECT_LE(reason.count(QLatin1String("Targa")), 1) << reason.toStdString();  // named once
    } else {
      EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
    }
    if (c.loads) {
      ASSERT_EQ(b.Width(), 6);
      EXPECT_EQ(b.PixelPtr(0, 3)[0], kBlue);  // stored first, bottom-up
    }
  }
  // A true icon still reads as one.
  const QByteArray png = [&] {
    std::vector<std::uint8_t> v;
    EXPECT_TRUE(codecs::EncodeImage(codecs::ImageFormat::Png, picture, {}, v).Succeeded());
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
  }();
  QByteArray icon("\0\0\1\0\1\0\6\4\0\0\1\0\x20\0", 14);
  for (quint32 v : {quint32(png.size()), quint32(22)})
    for (int i = 0; i < 4; ++i) icon += char((v >> (8 * i)) & 0xFF);
  icon += png;
  const codecs::MemorySource iconSource(reinterpret_cast<const std::uint8_t*>(icon.constData()),
                                        std::size_t(icon.size()));
  EXPECT_EQ(DetectPictureFormat(iconSource, QStringLiteral("x.tga")), TPictureFormat::Icon);
}

}  // namespace
