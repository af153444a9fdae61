// The output writers: every format round trip, EXIF and XMP carried into the
// output and brought up to date for the written picture, and failed saves
// that leave an existing target exactly as it was.
#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/loaders/JpegThumbnail.h"
#include "ImageLoader/loaders/QELGDIPLoader.h"
#include "ImageLoader/loaders/QELImageLoaderFactory.h"
#include "ImageLoader/metadata/ExifReader.h"
#include "ImageLoader/metadata/JpegSegments.h"
#include "tests/ImageLoader/loaders/LoaderFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

#include <functional>

namespace {

using lt::LoaderTest;

// Searches by tag and directory together, because one tag number can sit in several directories;
// the odd-types test below puts tag 2 in both the GPS and the Interop directory. It returns the
// first match, or null so that callers can ASSERT_NE before they dereference.
const TExifItem* Find(const TExifItems& items, int tag, TExifIfd ifd) {
  for (const TExifItem& i : items)
    if (i.Tag == tag && i.Ifd == ifd) return &i;
  return nullptr;
}

// The explicit length keeps the two zero bytes; a constructor taking only a char pointer would
// stop at the first zero and give "Exif".
const QByteArray kExif("Exif\0\0", 6);
// These 29 bytes include the trailing zero, so CountApp1 and App1Payload match the whole signature
// and not merely a prefix of it.
const QByteArray kXmp("http://ns.adobe.com/xap/1.0/\0", 29);

// A single writer serves every save in a test, so LastError and MetadataNotes always describe the
// most recent call; the odd-types test relies on the JPEG save emptying the notes the TIFF save
// left.
class WritersTest : public LoaderTest {
 protected:
  // Loads a file as the batch worker does, turning it upright by its
  // orientation.
  void LoadUpright(const QString& name, TBitmap32& bitmap, TQELMetaData& meta) {
    // A fatal assertion inside a void helper returns only from the helper, so callers check the
    // bitmap again afterwards, as the test at 568 does with its width.
    ASSERT_EQ(LoadImage(&bitmap, &meta, name, lmFull, miAll), lsLoaded);
    // Only orientations 3, 6 and 8 are turned; any other value, mirrored ones included, is left as
    // stored. Resetting to 1 tells the writer the pixels are now upright. For example, a 64 x 48
    // source with orientation 6 becomes 48 x 64 with orientation 1.
    switch (meta.Exif.Orientation) {
      case 3: bitmap.Rotate180(); meta.Exif.Orientation = 1; break;
      case 6: bitmap.Rotate90(); meta.Exif.Orientation = 1; break;
      case 8: bitmap.Rotate270(); meta.Exif.Orientation = 1; break;
      default: break;
    }
  }
  // Decoding goes through the codec layer rather than the loader, so the written file is judged
  // apart from the writer's metadata handling. EXPECT rather than ASSERT hands back an empty
  // bitmap, and the width checks that follow then fail with the file named.
  TBitmap32 Decode(const QString& name) {
    TBitmap32 b;
    EXPECT_TRUE(codecs::DecodeImageFile(QFile::encodeName(name).toStdString(), b)) << name.toStdString();
    return b;
  }
  // Files in the folder, to see that nothing stray was left behind.
  QStringList Entries() const { return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

  // The writer under test; it keeps its state between calls within one test.
  TQELGDIPLoader writer_;
};

// With null metadata the writer must add neither an EXIF nor an XMP APP1, only the picture.
TEST_F(WritersTest, APlainJpegHasNoMetadataSegments) {
  TBitmap32 bitmap = lt::Pattern(64, 48);
  const QString out = Path("plain.jpg");
  ASSERT_EQ(writer_.SaveJpegToFile(&bitmap, nullptr, out, 90), lsLoaded);
  const QByteArray bytes = lt::ReadBytes(out);
  EXPECT_EQ(lt::CountApp1(bytes, kExif), 0);
  EXPECT_EQ(lt::CountApp1(bytes, kXmp), 0);
  const TBitmap32 back = Decode(out);
  EXPECT_EQ(back.Width(), 64);
  EXPECT_EQ(back.Height(), 48);
}

// Pattern's noise makes quality matter; a flat picture could compress to almost the same size at
// both settings.
TEST_F(WritersTest, LowerQualityGivesASmallerFile) {
  TBitmap32 bitmap = lt::Pattern(200, 150);
  ASSERT_EQ(writer_.SaveJpegToFile(&bitmap, nullptr, Path("q1.jpg"), 1), lsLoaded);
  ASSERT_EQ(writer_.SaveJpegToFile(&bitmap, nullptr, Path("q100.jpg"), 100), lsLoaded);
  EXPECT_LT(QFileInfo(Path("q1.jpg")).size(), QFileInfo(Path("q100.jpg")).size());
  EXPECT_EQ(Decode(Path("q1.jpg")).Width(), 200);
}

// Only PNG is compared pixel by pixel, alpha included, because it must be lossless; BMP, GIF and
// TIFF are checked for size only. The stream save must begin with the JPEG start marker FF D8 FF.
TEST_F(WritersTest, EveryFormatRoundTrips) {
  TBitmap32 bitmap = lt::Pattern(33, 17, /*withAlpha=*/true);
  ASSERT_EQ(writer_.SavePng(&bitmap, nullptr, Path("o.png")), lsLoaded);
  const TBitmap32 png = Decode(Path("o.png"));
  // The pixel counts are compared first so that the loop cannot read past the decoded buffer.
  ASSERT_EQ(png.PixelCount(), bitmap.PixelCount());
  for (std::size_t i = 0; i < png.PixelCount(); ++i) ASSERT_EQ(png.Bits()[i], bitmap.Bits()[i]) << i;

  ASSERT_EQ(writer_.SaveBmp(&bitmap, nullptr, Path("o.bmp")), lsLoaded);
  ASSERT_EQ(writer_.SaveGif(&bitmap, nullptr, Path("o.gif")), lsLoaded);
  ASSERT_EQ(writer_.SaveTiff(&bitmap, nullptr, Path("o.tif")), lsLoaded);
  for (const char* name : {"o.bmp", "o.gif", "o.tif"}) {
    const TBitmap32 back = Decode(Path(name));
    EXPECT_EQ(back.Width(), 33) << name;
    EXPECT_EQ(back.Height(), 17) << name;
  }
  QByteArray stream;
  QBuffer buffer(&stream);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_EQ(writer_.SaveToStream(&bitmap, nullptr, &buffer), lsLoaded);
  EXPECT_TRUE(stream.startsWith("\xFF\xD8\xFF"));
}

// Inside the filled square, pixel (3, 3) is the key and must come back transparent, and (7, 7) is
// background and must stay opaque. Pixel (0, 0) has alpha 0 but is not the key: once a key is
// given, alpha alone makes nothing transparent.
TEST_F(WritersTest, AGifWithAKeyColourIsTransparentExactlyThere) {
  const TColor32 key = Color32(0, 255, 0);
  TBitmap32 bitmap(8, 8);
  bitmap.Clear(Color32(200, 30, 30));
  bitmap.FillRect({2, 2, 6, 6}, SetAlpha(key, 255));
  bitmap.FillRect({0, 0, 1, 1}, Color32(10, 10, 10, 0));  // transparent but not the key: opaque
  ASSERT_EQ(writer_.SaveGif(&bitmap, nullptr, Path("k.gif"), key), lsLoaded);
  const TBitmap32 back = Decode(Path("k.gif"));
  ASSERT_EQ(back.Width(), 8);
  EXPECT_EQ(AlphaComponent(*back.PixelPtr(3, 3)), 0);
  EXPECT_EQ(AlphaComponent(*back.PixelPtr(7, 7)), 255);
  EXPECT_EQ(AlphaComponent(*back.PixelPtr(0, 0)), 255);
}

// The batch writes GIF outputs without a key colour: a PNG's soft shadow is
// cut at half alpha instead of turning into a solid blob.
TEST_F(WritersTest, AGifOfASoftShadowKeepsOnlyItsDenserHalf) {
  // Row 2 ramps alpha from 0 to 252 in steps of 4 over black, with the rest red.
  TBitmap32 bitmap(64, 4);
  bitmap.Clear(Color32(200, 30, 30));
  for (int x = 0; x < 64; ++x) *bitmap.PixelPtr(x, 2) = Color32(0, 0, 0, std::uint8_t(x * 4));
  ASSERT_EQ(writer_.SaveGif(&bitmap, nullptr, Path("s.gif")), lsLoaded);
  const TBitmap32 back = Decode(Path("s.gif"));
  ASSERT_EQ(back.Width(), 64);
  // A transparent pixel reads back as 0 in every channel. Take x = 31: alpha 124 is below 128 and
  // gives 0. At x = 32, alpha 128 gives opaque black, 0xFF000000.
  for (int x = 0; x < 64; ++x) EXPECT_EQ(*back.PixelPtr(x, 2), x * 4 < 128 ? 0u : 0xFF000000u) << x;
  // With a key colour the key alone is transparent, whatever the alpha.
  ASSERT_EQ(writer_.SaveGif(&bitmap, nullptr, Path("k.gif"), Color32(200, 30, 30)), lsLoaded);
  // The key is the red background, so (0, 0) is transparent, while every shadow pixel, even one
  // with alpha 0, comes back opaque black.
  const TBitmap32 keyed = Decode(Path("k.gif"));
  EXPECT_EQ(AlphaComponent(*keyed.PixelPtr(0, 0)), 0);
  for (int x = 0; x < 64; ++x) EXPECT_EQ(*keyed.PixelPtr(x, 2), 0xFF000000u) << x;
}

// SaveToFile makes both missing levels, new and deeper. SavePng does not; compare the missing
// folder at 828.
TEST_F(WritersTest, SaveToFileCreatesTheFolderFirst) {
  TBitmap32 bitmap = lt::Pattern(10, 10);
  const QString out = Path("new/deeper/out.jpg");
  EXPECT_EQ(writer_.SaveToFile(&bitmap, out, nullptr), lsLoaded);
  EXPECT_EQ(Decode(out).Width(), 10);
}

// A source photo as a camera writes it: orientation 6 (stored sideways),
// dimension tags, exposure, GPS position with degrees, minutes and seconds,
// and a thumbnail in IFD1.
QByteArray CameraJpeg(int w, int h, const QList<test::Segment>& extra = {}) {
  // The dimension tags hold the stored size w x h, so after the upright load they must come out
  // swapped. The GPS rationals are three numerator and denominator pairs each, and the 16 x 12
  // JPEG becomes the IFD1 thumbnail.
  QList<test::Segment> segments{lt::ExifSegment(
      {lt::Text(271, "Canon"), lt::Text(272, "PowerShot"), lt::Short(274, {6}), lt::Long(256, {w}),
       lt::Long(257, {h})},
      {lt::Rational(33434, {1, 250}), lt::Long(40962, {w}), lt::Long(40963, {h}), lt::SRational(37380, {-1, 3})},
      {lt::Text(1, "N"), lt::Rational(2, {52, 1, 31, 1, 1234, 100}), lt::Text(3, "E"),
       lt::Rational(4, {13, 1, 24, 1, 5678, 100})},
      lt::Jpeg(16, 12))};
  // Extra segments follow the EXIF segment, which is why the XMP test at 755 starts with EXIF
  // before XMP.
  segments += extra;
  return lt::Jpeg(w, h, segments);
}

TEST_F(WritersTest, TheCopiedExifMatchesTheWrittenPicture) {
  const QString source = Write("camera.jpg", CameraJpeg(64, 48));
  // This proves the source really holds a thumbnail, so the zero-size check on the output further
  // down means the writer dropped it.
  ASSERT_GT(FindExifThumbnail(reinterpret_cast<const std::uint8_t*>(lt::ReadBytes(source).constData()),
                              std::size_t(lt::ReadBytes(source).size()))
                .size,
            0u);
  TBitmap32 bitmap;
  TQELMetaData meta;
  LoadUpright(source, bitmap, meta);
  // The 48 comes from orientation 6: the stored 64 x 48 picture was turned by Rotate90.
  ASSERT_EQ(bitmap.Width(), 48);
  const QString out = Path("out.jpg");
  ASSERT_EQ(writer_.SaveJpegToFile(&bitmap, &meta, out, 85), lsLoaded);

  const QByteArray bytes = lt::ReadBytes(out);
  EXPECT_EQ(lt::CountApp1(bytes, kExif), 1);
  const TExifItems items = ReadExifItems(bytes);
  // The lambda reads the first value as 16 bits for shorts and 32 bits for anything else; -1 tells
  // an absent tag apart from a stored zero.
  auto number = [&](int tag, TExifIfd ifd) -> qint64 {
    const TExifItem* i = Find(items, tag, ifd);
    if (!i) return -1;
    return i->Type == ttShort ? *reinterpret_cast<const quint16*>(i->Value.constData())
                              : *reinterpret_cast<const quint32*>(i->Value.constData());
  };
  // The orientation is now 1, and both pairs of dimension tags are swapped from the source's 64 x
  // 48 to 48 x 64.
  EXPECT_EQ(number(274, TExifIfd::Ifd0), 1);
  EXPECT_EQ(number(256, TExifIfd::Ifd0), 48);
  EXPECT_EQ(number(257, TExifIfd::Ifd0), 64);
  EXPECT_EQ(number(40962, TExifIfd::Exif), 48);
  EXPECT_EQ(number(40963, TExifIfd::Exif), 64);
  ASSERT_NE(Find(items, 272, TExifIfd::Ifd0), nullptr);
  // An ASCII value keeps its terminating zero: nine letters and a zero make 10 bytes.
  EXPECT_EQ(Find(items, 272, TExifIfd::Ifd0)->Value, QByteArray("PowerShot\0", 10));
  ASSERT_NE(Find(items, 33434, TExifIfd::Exif), nullptr);
  // The rational must stay exactly 1/250 and not be rebuilt from a floating value.
  EXPECT_EQ(Find(items, 33434, TExifIfd::Exif)->Value, test::HostNumbers(ttRational, {1, 250}));
  const TExifItem* bias = Find(items, 37380, TExifIfd::Exif);
  ASSERT_NE(bias, nullptr);
  // The type and the negative numerator must both survive; writing it as an unsigned rational
  // would fail here.
  EXPECT_EQ(bias->Type, ttSRational);
  EXPECT_EQ(bias->Value, test::HostNumbers(ttSRational, {-1, 3}));
  // Every value of a multi-value tag, with the source's count.
  const TExifItem* lat = Find(items, 2, TExifIfd::Gps);
  ASSERT_NE(lat, nullptr);
  // A count of 3 means three rationals, six numbers in all, and not a single one.
  EXPECT_EQ(lat->Count, 3u);
  EXPECT_EQ(lat->Value, test::HostNumbers(ttRational, {52, 1, 31, 1, 1234, 100}));
  const TExifItem* lon = Find(items, 4, TExifIfd::Gps);
  ASSERT_NE(lon, nullptr);
  EXPECT_EQ(lon->Value, test::HostNumbers(ttRational, {13, 1, 24, 1, 5678, 100}));
  // No stale thumbnail.
  EXPECT_EQ(FindExifThumbnail(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())).size,
            0u);
  // The caller's metadata is as it was.
  EXPECT_EQ(meta.ExifTags.FindTag(274)->Integers()->value(0), 6);
  // The picture itself.
  const TBitmap32 back = Decode(out);
  EXPECT_EQ(back.Width(), 48);
  EXPECT_EQ(back.Height(), 64);
}

// The same camera source goes to TIFF, which stores EXIF by another path than the JPEG APP1.
TEST_F(WritersTest, ATiffCarriesTheExifToo) {
  const QString source = Write("camera.jpg", CameraJpeg(64, 48));
  TBitmap32 bitmap;
  TQELMetaData meta;
  LoadUpright(source, bitmap, meta);
  const QString out = Path("out.tif");
  ASSERT_EQ(writer_.SaveTiff(&bitmap, &meta, out), lsLoaded);
  const QByteArray bytes = lt::ReadBytes(out);
  const TExifItems items = ReadExifItems(bytes);
  const TExifItem* orientation = Find(items, 274, TExifIfd::Ifd0);
  ASSERT_NE(orientation, nullptr);
  // Orientation 1 here matches the 48 x 64 pixels checked at the end of the test.
  EXPECT_EQ(*reinterpret_cast<const quint16*>(orientation->Value.constData()), 1);
  const TExifItem* model = Find(items, 272, TExifIfd::Ifd0);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->Value, QByteArray("PowerShot\0", 10));
  // Every value as the source wrote it: no rational passes through a float.
  const TExifItem* lat = Find(items, 2, TExifIfd::Gps);
  ASSERT_NE(lat, nullptr);
  ASSERT_EQ(lat->Count, 3u);
  // Whole items are compared, type, count and value, against the source as read back, so a value
  // that passed through a float would differ.
  const TExifItems camera = lt::ReadExif(source);
  EXPECT_EQ(*lat, *Find(camera, 2, TExifIfd::Gps));
  const TBitmap32 back = Decode(out);
  EXPECT_EQ(back.Width(), 48);
  EXPECT_EQ(back.Height(), 64);
}

// The fault: libtiff refused one tag (a camera's ResolutionUnit 0) and the
// whole EXIF and GPS were lost in silence; every rational passed through a
// float (FNumber 14/5 came back as 11744051/4194304). A TIFF now carries the
// same EXIF as a JPEG, exact in type and value, all but the one tag its own
// directory cannot hold, which is named.
TEST_F(WritersTest, ATiffCarriesTheSameExifAsAJpegButWhatItCannotHold) {
  TBitmap32 bitmap = lt::Pattern(8, 8);
  TQELMetaData meta;
  meta.HasExif = true;
  // This lambda leaves Size unset, unlike the one in the next test.
  auto add = [&](int tag, std::uint8_t kind, TExifValue value, TExifIfd ifd) {
    TExifTag& t = meta.ExifTags.Add();
    t.Tag = tag;
    t.Kind = kind;
    t.Value = std::move(value);
    t.Ifd = ifd;
  };
  add(272, ekAscii, QByteArray("Scanner"), TExifIfd::Ifd0);
  add(296, ekShort, TExifIntegers{0}, TExifIfd::Ifd0);  // ResolutionUnit 0: no TIFF unit
  add(282, ekRational, TRational{300, 1}, TExifIfd::Ifd0);
  add(288, ekLong, TExifIntegers{1234}, TExifIfd::Ifd0);  // FreeOffsets points into the source: never copied
  add(33437, ekRational, TRational{14, 5}, TExifIfd::Exif);
  add(34855, ekSLong, TExifIntegers{-5}, TExifIfd::Exif);  // odd types are copied as they are
  add(34858, ekSShort, TExifIntegers{-5}, TExifIfd::Exif);
  add(5, ekShort, TExifIntegers{19789}, TExifIfd::Gps);
  add(2, ekRational, TRational{52, 1, 31, 1, 1234, 100}, TExifIfd::Gps);
  add(1, ekAscii, QByteArray("R03"), TExifIfd::Interop);  // DCF's, for JPEG files only
  add(2, ekUndefined, QByteArray("0100"), TExifIfd::Interop);
  // The save must succeed even with the tag that cannot be held; losing one tag may not cost the
  // picture or the rest of the EXIF.
  ASSERT_EQ(writer_.SaveTiff(&bitmap, &meta, Path("odd.tif")), lsLoaded);
  // Exactly one note: hex 0x0128 is 296 decimal, the ResolutionUnit 0. Tags 288 and Interop 1 are
  // left out without a note.
  ASSERT_EQ(writer_.MetadataNotes().size(), 1) << writer_.MetadataNotes().join('\n').toStdString();
  EXPECT_TRUE(writer_.MetadataNotes()[0].startsWith("IFD0 tag 0x0128: ")) << writer_.MetadataNotes()[0].toStdString();
  const TExifItems tiff = lt::ReadExif(Path("odd.tif"));
  ASSERT_EQ(writer_.SaveJpegToFile(&bitmap, &meta, Path("odd.jpg"), 90), lsLoaded);
  // The notes belong to one call; a JPEG can hold everything, so this save leaves them empty.
  EXPECT_TRUE(writer_.MetadataNotes().isEmpty());
  const TExifItems jpeg = lt::ReadExif(Path("odd.jpg"));
  // Eleven tags were added. Tag 296 and Interop 1 are skipped, and the count of 8 holds only if
  // the JPEG leaves 288 out as well.
  int compared = 0;
  for (const TExifItem& j : jpeg) {
    if (j.Ifd == TExifIfd::Ifd0 && j.Tag == 296) continue;  // the TIFF's is its own
    if (j.Ifd == TExifIfd::Interop && j.Tag == 1) continue;
    const TExifItem* t = Find(tiff, j.Tag, j.Ifd);
    ASSERT_NE(t, nullptr) << j.Tag;
    EXPECT_EQ(*t, j) << j.Tag;
    ++compared;
  }
  EXPECT_EQ(compared, 8);
  EXPECT_EQ(Find(tiff, 33437, TExifIfd::Exif)->Value, test::HostNumbers(ttRational, {14, 5}));
  EXPECT_EQ(Find(tiff, 282, TExifIfd::Ifd0)->Value, test::HostNumbers(ttRational, {300, 1}));
  // The TIFF holds its own ResolutionUnit, 2, and not the source's 0.
  EXPECT_EQ(Find(tiff, 296, TExifIfd::Ifd0)->Value, test::HostNumbers(ttShort, {2}));
  // Tag 288 is absent and Interop 1 is gone, yet Interop 2 was among the eight found, so the
  // Interop directory itself is kept.
  EXPECT_EQ(Find(tiff, 288, TExifIfd::Ifd0), nullptr);
  EXPECT_EQ(Find(tiff, 1, TExifIfd::Interop), nullptr);
  // Our own decoder takes it without complaint.
  TBitmap32 back;
  // The status is checked along with the size, and its reason is printed on failure.
  const codecs::DecodeResult r = codecs::DecodeImageFile(QFile::encodeName(Path("odd.tif")).toStdString(), back);
  EXPECT_EQ(r.status, codecs::CodecStatus::Ok) << r.reason;
  EXPECT_EQ(back.Width(), 8);
}

// Values are written according to each tag's Kind. Size is set, but no IFD is given here.
TEST_F(WritersTest, RawTagsAreWrittenByTheirKinds) {
  TBitmap32 bitmap = lt::Pattern(8, 8);
  TQELMetaData meta;
  meta.HasExif = true;
  auto add = [&](int tag, std::uint8_t kind, TExifValue value, int size) {
    TExifTag& t = meta.ExifTags.Add();
    t.Tag = tag;
    t.Kind = kind;
    t.Value = std::move(value);
    t.Size = size;
  };
  add(0xC001, ekSLong, TExifIntegers{0}, 4);
  add(0xC002, ekSLong, TExifIntegers{-5}, 4);
  add(270, ekAscii, QByteArray(), 1);
  add(37380, ekSRational, TRational{-1, 3}, 8);
  ASSERT_EQ(writer_.SaveJpegToFile(&bitmap, &meta, Path("kinds.jpg"), 90), lsLoaded);
  const TExifItems items = lt::ReadExif(Path("kinds.jpg"));
  // An SLong of 0 is not written at all, while the -5 beside it is.
  EXPECT_EQ(Find(items, 0xC001, TExifIfd::Ifd0), nullptr);
  const TExifItem* minus5 = Find(items, 0xC002, TExifIfd::Ifd0);
  ASSERT_NE(minus5, nullptr);
  EXPECT_EQ(minus5->Type, ttSLong);
  EXPECT_EQ(minus5->Value, test::HostNumbers(ttSLong, {-5}));
  const TExifItem* empty = Find(items, 270, TExifIfd::Ifd0);
  ASSERT_NE(empty, nullptr);
  // An empty ASCII value becomes a single zero byte, its terminator.
  EXPECT_EQ(empty->Value, QByteArray(1, '\0'));
  // Though no IFD was set, tag 37380 is found in the EXIF directory.
  const TExifItem* bias = Find(items, 37380, TExifIfd::Exif);
  ASSERT_NE(bias, nullptr);
  EXPECT_EQ(bias->Type, ttSRational);

  // Tags without the HasExif mark are not written.
  meta.HasExif = false;
  // HasExif is the switch: with the tags still present but the mark cleared, no EXIF segment is
  // written.
  ASSERT_EQ(writer_.SaveJpegToFile(&bitmap, &meta, Path("none.jpg"), 90), lsLoaded);
  EXPECT_EQ(lt::CountApp1(lt::ReadBytes(Path("none.jpg")), kExif), 0);
}

// LoadImage is used here, not LoadUpright, so the picture stays as stored at 64 x 48.
TEST_F(WritersTest, XmpWithoutExifIsSavedWithItsPacket) {
  // The packet claims another size than the file has; the written one must
  // match the written picture.
  const QString source = Write("xmp.jpg", lt::Jpeg(64, 48, {lt::XmpSegment(lt::XmpPacket(6, 6400, 4800))}));
  TBitmap32 bitmap;
  TQELMetaData meta;
  ASSERT_EQ(LoadImage(&bitmap, &meta, source, lmFull, miAll), lsLoaded);
  ASSERT_TRUE(meta.Xmp.Present);
  ASSERT_FALSE(meta.HasExif);
  const QString out = Path("out.jpg");
  ASSERT_EQ(writer_.SaveJpegToFile(&bitmap, &meta, out, 90), lsLoaded);
  const QByteArray bytes = lt::ReadBytes(out);
  EXPECT_EQ(lt::CountApp1(bytes, kExif), 0);
  ASSERT_EQ(lt::CountApp1(bytes, kXmp), 1);
  // The signature is stripped so that only the packet text is searched.
  const QByteArray packet = lt::App1Payload(bytes, kXmp).mid(kXmp.size());
  EXPECT_TRUE(packet.contains("<exif:PixelXDimension>64</exif:PixelXDimension>"));
  EXPECT_TRUE(packet.contains("<exif:PixelYDimension>48</exif:PixelYDimension>"));
  // Without EXIF there is no orientation to bring up to date: the picture
  // is written as stored, and so is the packet's orientation.
  EXPECT_TRUE(packet.contains("<tiff:Orientation>6</tiff:Orientation>"));
  // Other properties of the packet, such as its title, pass through unchanged.
  EXPECT_TRUE(packet.contains("<dc:title>Harbour</dc:title>"));
  EXPECT_EQ(Decode(out).Width(), 64);
}

TEST_F(WritersTest, XmpFollowsTheExifSegmentWithTheCurrentOrientation) {
  const QString source = Write("both.jpg", CameraJpeg(64, 48, {lt::XmpSegment(lt::XmpPacket(6, 64, 48))}));
  TBitmap32 bitmap;
  TQELMetaData meta;
  LoadUpright(source, bitmap, meta);
  const QString out = Path("out.jpg");
  ASSERT_EQ(writer_.SaveJpegToFile(&bitmap, &meta, out, 90), lsLoaded);
  const QByteArray bytes = lt::ReadBytes(out);
  // The loop keeps the last index of each signature; with one of each, as CountApp1 showed in the
  // other tests, that is their position.
  const TJpegLayout layout = WalkJpegSegments(QByteArrayView(bytes));
  int exifAt = -1, xmpAt = -1;
  for (int i = 0; i < layout.Segments.size(); ++i) {
    const QByteArray payload = bytes.mid(layout.Segments[i].PayloadPos(), layout.Segments[i].PayloadSize());
    if (payload.startsWith(kExif)) exifAt = i;
    if (payload.startsWith(kXmp)) xmpAt = i;
  }
  ASSERT_GE(exifAt, 0);
  EXPECT_EQ(xmpAt, exifAt + 1);
  const QByteArray packet = lt::App1Payload(bytes, kXmp);
  EXPECT_TRUE(packet.contains("<tiff:Orientation>1</tiff:Orientation>"));
  EXPECT_TRUE(packet.contains("<exif:PixelXDimension>48</exif:PixelXDimension>"));
  // The caller's packet is untouched.
  EXPECT_TRUE(meta.Xmp.Packet.contains("<tiff:Orientation>6</tiff:Orientation>"));
}

// A malformed packet is dropped, and the picture is still saved.
TEST_F(WritersTest, AnUnusablePacketNeverCostsThePicture) {
  TBitmap32 bitmap = lt::Pattern(16, 16);
  TQELMetaData meta;
  meta.Xmp.Present = true;
  meta.Xmp.Packet = "<x:xmpmeta><unclosed>";
  ASSERT_EQ(writer_.SaveJpegToFile(&bitmap, &meta, Path("bad.jpg"), 90), lsLoaded);
  EXPECT_EQ(lt::CountApp1(lt::ReadBytes(Path("bad.jpg")), kXmp), 0);
  // At 70004 bytes this packet exceeds what one JPEG segment's two-byte length can hold, so only
  // the picture's survival is checked.
  meta.Xmp.Packet = QByteArray(70000, ' ').prepend("<a/>");
  ASSERT_EQ(writer_.SaveJpegToFile(&bitmap, &meta, Path("big.jpg"), 90), lsLoaded);
  EXPECT_EQ(Decode(Path("big.jpg")).Width(), 16);
}

// Each writer, given something it cannot write, leaves the existing target
// byte for byte and no other file behind.
TEST_F(WritersTest, AFailedSaveLeavesTheOldTargetAsItWas) {
  const QByteArray old = "the user's original photo";
  TBitmap32 empty;
  // This bitmap is not empty, so its case fails at encoding rather than at an empty-bitmap check.
  TBitmap32 tooWideForJpeg(65501, 1);
  using Save = std::function<TLoadStatus(TBitmap32*, const QString&)>;
  struct Case {
    const char* name;
    Save save;
    TBitmap32* bitmap;
  };
  // The lambdas capture this reference, so every case goes through the fixture's single writer.
  TQELGDIPLoader& w = writer_;
  const std::vector<Case> cases{
      {"jpeg-empty", [&](TBitmap32* b, const QString& f) { return w.SaveJpegToFile(b, nullptr, f, 90); }, &empty},
      {"jpeg-too-wide", [&](TBitmap32* b, const QString& f) { return w.SaveJpegToFile(b, nullptr, f, 90); },
       &tooWideForJpeg},
      {"jpeg-null", [&](TBitmap32*, const QString& f) { return w.SaveJpegToFile(nullptr, nullptr, f, 90); }, &empty},
      {"bmp", [&](TBitmap32* b, const QString& f) { return w.SaveBmp(b, nullptr, f); }, &empty},
      {"gif", [&](TBitmap32* b, const QString& f) { return w.SaveGif(b, nullptr, f); }, &empty},
      {"png", [&](TBitmap32* b, const QString& f) { return w.SavePng(b, nullptr, f); }, &empty},
      {"tiff", [&](TBitmap32* b, const QString& f) { return w.SaveTiff(b, nullptr, f); }, &empty},
      {"loader-save", [&](TBitmap32* b, const QString& f) { return w.SaveToFile(b, f, nullptr); }, &empty},
  };
  const QString target = Write("photo.jpg", old);
  // One target serves every case, so each later case also proves that the earlier ones left it
  // untouched.
  for (const Case& c : cases) {
    EXPECT_EQ(c.save(c.bitmap, target), lsFailed) << c.name;
    EXPECT_FALSE(w.LastError().isEmpty()) << c.name;
    EXPECT_EQ(lt::ReadBytes(target), old) << c.name;
    // Entries lists hidden files too, so a leftover temporary file would show up here.
    EXPECT_EQ(Entries(), QStringList({"photo.jpg"})) << c.name;
  }
}

// The target is a directory with contents, and the save must fail without removing it.
TEST_F(WritersTest, ATargetThatCannotBeReplacedFailsAndStaysAsItWas) {
  TBitmap32 bitmap = lt::Pattern(16, 16);
  ASSERT_TRUE(QDir(dir_.path()).mkpath("folder.jpg/inside"));
  EXPECT_EQ(writer_.SaveJpegToFile(&bitmap, nullptr, Path("folder.jpg"), 90), lsFailed);
  EXPECT_TRUE(QFileInfo(Path("folder.jpg/inside")).isDir());
  // Unlike SaveToFile, SavePng does not create a missing folder.
  EXPECT_EQ(writer_.SavePng(&bitmap, nullptr, Path("missing/out.png")), lsFailed);
  EXPECT_FALSE(QFileInfo::exists(Path("missing")));
  EXPECT_EQ(Entries(), QStringList({"folder.jpg"}));
}

// The old file is 100000 bytes of 'x'; a smaller result proves the target was replaced whole and
// not overwritten in place, which would leave a tail of old bytes.
TEST_F(WritersTest, AnExistingTargetIsReplacedWhole) {
  const QString target = Write("photo.jpg", QByteArray(100000, 'x'));
  TBitmap32 bitmap = lt::Pattern(16, 16);
  ASSERT_EQ(writer_.SaveJpegToFile(&bitmap, nullptr, target, 90), lsLoaded);
  EXPECT_EQ(Decode(target).Width(), 16);
  EXPECT_LT(QFileInfo(target).size(), 100000);
  EXPECT_EQ(Entries(), QStringList({"photo.jpg"}));
}

}  // namespace
