// The thumbnail cache: the desktop's thumbnail folders as its source, and
// its least-recently-used list of 512 entries.
#include "ImageLoader/codecs/Codec.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "tests/ImageLoader/raw/RawFixtures.h"
#include "ui/main/QELthumbDBMenCache.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zlib.h>

#include <functional>
#include <vector>

using namespace rawtest;

namespace {

// Builds one PNG chunk: a 4-byte big-endian length that counts only the data, the 4-byte type, the
// data, then a CRC-32. A tEXt chunk with 10 bytes of data is therefore 4 + 4 + 10 + 4 = 22 bytes.
QByteArray Chunk(const char* type, const QByteArray& data) {
  QByteArray c;
  const auto u32 = [&](std::uint32_t v) {
    // Each shift followed by the narrowing to char keeps one byte, most significant first, so
    // 0x0000001A is written as 00 00 00 1A.
    c += char(v >> 24), c += char(v >> 16), c += char(v >> 8), c += char(v);
  };
  u32(std::uint32_t(data.size()));
  const QByteArray body = QByteArray(type, 4) + data;
  c += body;
  // The CRC starts from zlib's initial value 0 and covers the type and the data but not the
  // length, as the PNG layout requires.
  u32(std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
  return c;
}

// A PNG thumbnail with the freedesktop text chunks right after its header.
QByteArray ThumbnailPng(const TBitmap32& picture, const QByteArray& uri, const QByteArray& mtime) {
  std::vector<std::uint8_t> out;
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value.
  EXPECT_TRUE(codecs::EncodeImage(codecs::ImageFormat::Png, picture, {}, out));
  QByteArray png(reinterpret_cast<const char*>(out.data()), qsizetype(out.size()));
  // An 8-byte signature, then IHDR as 4 length + 4 type + 13 data + 4 CRC = 25 bytes; the text
  // chunks are spliced in at byte 33, before any image data.
  const qsizetype afterHeader = 8 + 25;  // signature, IHDR
  QByteArray text;
  // A tEXt chunk holds its keyword, one NUL byte, then the text. An empty argument leaves that
  // chunk out entirely.
  if (!uri.isEmpty()) text += Chunk("tEXt", QByteArray("Thumb::URI") + '\0' + uri);
  if (!mtime.isEmpty()) text += Chunk("tEXt", QByteArray("Thumb::MTime") + '\0' + mtime);
  return png.left(afterHeader) + text + png.mid(afterHeader);
}

class ThumbCache : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // ptv_add_gtest gives every test its own XDG_CACHE_HOME.
    ASSERT_FALSE(qEnvironmentVariable("XDG_CACHE_HOME").isEmpty());
    // Both size folders must exist before Store writes into them.
    for (const char* size : {"normal", "large"})
      ASSERT_TRUE(QDir().mkpath(DesktopThumbnailFolder() + u'/' + QLatin1String(size)));
  }
  QString Picture(const QString& name) {
    // The file holds no image, so any thumbnail the cache returns for it can only come from the
    // desktop's folder.
    const QString path = dir_.filePath(name);
    WriteBytes(path, "picture bytes");
    return path;
  }
  static QByteArray MTime(const QString& path) {
    plat::FindData facts;
    EXPECT_TRUE(plat::QueryFile(path, &facts));
    // The modification time is divided by 10^9 and truncated, so it is taken as nanoseconds and
    // kept as whole seconds: 5500000000 becomes "5".
    return QByteArray::number(facts.modified / 1000000000);
  }
  static void Store(const QString& path, const char* size, const TBitmap32& thumb, QByteArray uri = {},
                    QByteArray mtime = {}) {
    // The stored file is always named after the real URI, while the URI and time written inside
    // may be overridden. A test can thus plant a thumbnail that the cache finds but whose contents
    // name another file or another time.
    const QByteArray realUri = DesktopThumbnailUri(QFileInfo(path).absoluteFilePath());
    if (uri.isEmpty()) uri = realUri;
    if (mtime.isEmpty()) mtime = MTime(path);
    WriteBytes(DesktopThumbnailFolder() + u'/' + QLatin1String(size) + u'/' + DesktopThumbnailName(realUri),
               ThumbnailPng(thumb, uri, mtime));
  }
  QTemporaryDir dir_;
};

TEST_F(ThumbCache, UrisAreEscapedAsTheDesktopDoes) {
  // The ü becomes its two UTF-8 bytes, each percent-escaped, as C3 and BC; the space, # and % are
  // escaped too.
  EXPECT_EQ(DesktopThumbnailUri(QStringLiteral("/tmp/a b/\u00fc#%.jpg")),
            QByteArray("file:///tmp/a%20b/%C3%BC%23%25.jpg"));
  EXPECT_EQ(DesktopThumbnailUri(QStringLiteral("/x/!$&'()*+,-.:=@_~y")), QByteArray("file:///x/!$&'()*+,-.:=@_~y"));
  // The name freedesktop.org's thumbnail document gives for its example.
  EXPECT_EQ(DesktopThumbnailName("file:///home/jens/photos/me.png"),
            QStringLiteral("c6ee772d9e49320e97ec29a7eb5b1697.png"));
}

TEST_F(ThumbCache, TakesTheDesktopsThumbnailAndKeepsIt) {
  const QString photo = Picture(QStringLiteral("Photo.jpg"));
  Store(photo, "normal", Quadrants(128, 96));
  TQELthumbDBMenCache cache;
  TBitmap32 b;
  ASSERT_TRUE(cache.GetThumbnail(b, photo));
  EXPECT_EQ(b.Width(), 128);
  EXPECT_EQ(b.Height(), 96);
  EXPECT_EQ(CornersOf(b), UprightCorners(1));
  EXPECT_EQ(cache.Count(), 1);
  // Gone from the desktop's folder, still in memory; the name's case does not matter.
  QDir(DesktopThumbnailFolder()).removeRecursively();
  TBitmap32 again;
  // The folder is gone and the path is upper-cased, yet the entry is found: the hit is served from
  // memory, and the lookup ignores case.
  ASSERT_TRUE(cache.GetThumbnail(again, photo.toUpper()));
  EXPECT_EQ(again.Width(), 128);
  EXPECT_EQ(cache.Count(), 1);
}

TEST_F(ThumbCache, LargeThumbnailsAreShrunkToFit) {
  const QString photo = Picture(QStringLiteral("big.jpg"));
  Store(photo, "large", Quadrants(256, 192));
  TQELthumbDBMenCache cache;
  TBitmap32 b;
  ASSERT_TRUE(cache.GetThumbnail(b, photo));
  // 256x192 scaled by 0.625 gives 160x120, so the 4:3 shape is kept.
  EXPECT_EQ(b.Width(), 160);
  EXPECT_EQ(b.Height(), 120);
  EXPECT_EQ(CornersOf(b), UprightCorners(1));
}

TEST_F(ThumbCache, StaleOrForeignThumbnailsAreNone) {
  const QString stale = Picture(QStringLiteral("stale.jpg")), foreign = Picture(QStringLiteral("foreign.jpg")),
                bare = Picture(QStringLiteral("bare.jpg")), none = Picture(QStringLiteral("none.jpg"));
  // The stored time 12345 does not match the file's own time.
  Store(stale, "normal", Quadrants(64, 64), {}, "12345");
  Store(foreign, "normal", Quadrants(64, 64), "file:///somewhere/else.jpg");
  Store(bare, "normal", Quadrants(64, 64), {}, "-");
  TQELthumbDBMenCache cache;
  for (const QString& p : {stale, foreign, bare, none, dir_.filePath("missing.jpg")}) {
    TBitmap32 b(2, 2);
    EXPECT_FALSE(cache.GetThumbnail(b, p)) << p.toStdString();
    // Count stays 0 after each miss, so failed lookups add no entry.
    EXPECT_EQ(cache.Count(), 0);
  }
  // A damaged PNG is no thumbnail either.
  const QString damaged = Picture(QStringLiteral("damaged.jpg"));
  const QByteArray uri = DesktopThumbnailUri(damaged);
  WriteBytes(DesktopThumbnailFolder() + QStringLiteral("/normal/") + DesktopThumbnailName(uri),
             ThumbnailPng(Quadrants(64, 64), uri, MTime(damaged)).left(80));
  TBitmap32 b;
  EXPECT_FALSE(cache.GetThumbnail(b, damaged));
}

// A cache whose extractor answers from a list of names.
class FakeCache : public TQELthumbDBMenCache {
 public:
  bool ExtractShellThumbnail(TBitmap32& bitmap, const QString& name) override {
    ++extractions;
    if (name.startsWith(u"fail")) return false;
    bitmap.SetSize(4, 4);
    // The pixel encodes the number after the first letter, so f5 fills with 0xFF000005. This shows
    // which name produced a bitmap.
    bitmap.Clear(0xFF000000u | std::uint32_t(name.mid(1).toInt()));
    return true;
  }
  int extractions = 0;
};

TEST(ThumbCacheList, TheLeastRecentlyUsedEntryGoesFirst) {
  FakeCache cache;
  ASSERT_EQ(cache.Capacity, 512);
  TBitmap32 b;
  for (int i = 0; i < 512; ++i) ASSERT_TRUE(cache.GetThumbnail(b, QStringLiteral("f%1").arg(i)));
  EXPECT_EQ(cache.Count(), 512);
  // Using f0 makes f1 the oldest.
  ASSERT_TRUE(cache.GetThumbnail(b, QStringLiteral("F0")));
  // No new extraction, and the pixel is f0's, so "F0" hit the entry stored as "f0".
  EXPECT_EQ(cache.extractions, 512);
  EXPECT_EQ(b.PixelPtr(0, 0)[0], 0xFF000000u);
  // Index 0 is the most recently used entry and keeps the name it was stored under.
  EXPECT_EQ(cache.Name(0), QStringLiteral("f0"));
  ASSERT_TRUE(cache.GetThumbnail(b, QStringLiteral("f512")));
  EXPECT_EQ(cache.Count(), 512);
  // Adding f512 to the full list evicts f1, the oldest, leaving f2 at index 511, the last place.
  EXPECT_EQ(cache.Name(0), QStringLiteral("f512"));
  EXPECT_EQ(cache.Name(511), QStringLiteral("f2"));
  // A failed extraction when full costs the oldest entry all the same.
  EXPECT_FALSE(cache.GetThumbnail(b, QStringLiteral("fail")));
  EXPECT_EQ(cache.Count(), 511);
  // f2 was evicted in turn, so f3 is now the oldest.
  EXPECT_EQ(cache.Name(510), QStringLiteral("f3"));
  // When not full it changes nothing.
  EXPECT_FALSE(cache.GetThumbnail(b, QStringLiteral("fail2")));
  EXPECT_EQ(cache.Count(), 511);
  cache.Clear();
  EXPECT_EQ(cache.Count(), 0);
}

TEST(ThumbCacheList, TheFactoryAsksTheCacheInPreviewModeOnly) {
  QTemporaryDir dir;
  const QString file = dir.filePath("x.zzz");
  WriteBytes(file, "x");
  FakeCache cache;
  TQELLoaderList list;
  list.SetThumbnailSource(&cache);
  TBitmap32 b;
  TQELMetaData meta;
  // In preview mode the unknown .zzz extension is answered by the thumbnail source, giving the
  // fake 4x4 bitmap.
  EXPECT_EQ(list.LoadImage(&b, &meta, file, lmPreview, miAll), lsLoaded);
  EXPECT_EQ(b.Width(), 4);
  EXPECT_EQ(list.LoadImage(&b, &meta, file, lmFull, miAll), lsFailed);
  // Full mode fails without calling the extractor again.
  EXPECT_EQ(cache.extractions, 1);
}

// The store's own key, outside the program's: reading creates nothing, a
// value of another type or a quality out of range gives the default.
TEST(ThumbStore, SettingsHaveTheirDefaultsUnlessStoredWell) {
  QTemporaryDir dir;
  // Registry reads and writes go under the temporary folder until the reset at the end.
  plat::Registry::SetRootFolderForTests(dir.path());
  const auto user = plat::RegRoot::CurrentUser;
  const QString key = QStringLiteral("Software\\qel");
  TThumbStoreSettings s = ReadThumbStoreSettings();
  EXPECT_EQ(s.Ext, QStringLiteral(".JPG"));
  EXPECT_TRUE(s.Path.endsWith(QStringLiteral("/Qel/ThumbsCache/"))) << s.Path.toStdString();
  EXPECT_EQ(s.Quality, 92);
  // Reading the defaults leaves no key behind.
  EXPECT_FALSE(plat::Registry::KeyExists(user, key));

  struct Case {
    const char* name;
    std::function<bool()> store;
    QString ext;
    QString path;
    int quality;
  } cases[] = {
      {"stored", [&] { return plat::Registry::WriteString(user, key, "thumbext", ".PNG") &&
                              plat::Registry::WriteString(user, key, "ThumbPath", "/t") &&
                              plat::Registry::WriteDWord(user, key, "ThumbQuality", 75); },
       ".PNG", "/t/", 75},
      {"other types", [&] { return plat::Registry::WriteDWord(user, key, "ThumbExt", 1) &&
                                   plat::Registry::WriteDWord(user, key, "ThumbPath", 1) &&
                                   plat::Registry::WriteString(user, key, "ThumbQuality", "x"); },
       ".JPG", "", 92},
      {"quality out of range", [&] { return plat::Registry::WriteDWord(user, key, "ThumbQuality", 0xFFFFFFFFu); },
       ".JPG", "", 92},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty key, so only its own values count.
    plat::Registry::DeleteKey(user, key);
    ASSERT_TRUE(c.store());
    s = ReadThumbStoreSettings();
    EXPECT_EQ(s.Ext, c.ext);
    if (c.path.isEmpty()) EXPECT_TRUE(s.Path.endsWith(QStringLiteral("/Qel/ThumbsCache/")));
    else EXPECT_EQ(s.Path, c.path);
    EXPECT_EQ(s.Quality, c.quality);
  }
  // Restores the normal registry root for later tests.
  plat::Registry::SetRootFolderForTests({});
}

}  // namespace
