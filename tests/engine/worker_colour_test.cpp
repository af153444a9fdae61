// End-to-end batches over photos with an ICC profile: the profile goes with
// the pixels into every output that can hold one, "copy EXIF" or not, and
// outputs that cannot get pixels converted to sRGB.
#include "tests/engine/worker_fixture.h"

#include "ImageLoader/codecs/Codec.h"
#include "tests/ImageLoader/codecs/TestProfiles.h"

#include <QFile>

#include "tests/platform/qt_print.h"

namespace {

using codecs::ImageFormat;

class WorkerColourTest : public WorkerTest {
 protected:
  QString WithProfile(const QString& name, const TBitmap32& picture, ImageFormat format) {
    codecs::EncodeOptions o;
    o.jpeg.iccProfile = adobe_;
    o.png.iccProfile = adobe_;
    o.tiff.iccProfile = adobe_;
    const QString path = Path(name);
    EXPECT_TRUE(codecs::SaveImageFile(format, picture, QFile::encodeName(path).toStdString(), o));
    return path;
  }
  static std::vector<uint8_t> ProfileOf(const QString& path) {
    TBitmap32 b;
    return codecs::DecodeImageFile(QFile::encodeName(path).toStdString(), b).iccProfile;
  }
  const std::vector<uint8_t> adobe_ = codecs::test::MakeAdobeLikeProfile();
};

// The fault: outputs came without the source's profile, so an Adobe RGB
// photo looked washed out in every viewer; the profile is picture data and
// stays whatever "copy EXIF" says, through effects that change colours too.
TEST_F(WorkerColourTest, TheSourcesProfileGoesIntoEveryOutputThatHoldsOne) {
  const struct {
    const char* source;
    ImageFormat format;
    TOutputFormat output;
    const char* written;
    bool copyExif;
    bool grayscale;
  } cases[] = {
      {"a.jpg", ImageFormat::Jpeg, ofAsOriginal, "out/a.jpg", false, false},
      {"b.png", ImageFormat::Png, ofAsOriginal, "out/b.png", false, false},
      {"c.tif", ImageFormat::Tiff, ofAsOriginal, "out/c.tif", false, false},
      {"d.jpg", ImageFormat::Jpeg, ofPng, "out/d.png", false, false},
      {"e.jpg", ImageFormat::Jpeg, ofTiff, "out/e.tif", true, false},
      {"f.jpg", ImageFormat::Jpeg, ofJpeg, "out/f.jpg", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    TBatchSettings s = Base({WithProfile(c.source, Quadrants(400, 300), c.format)});
    s.OutputFormat = c.output;
    s.CopyExif = c.copyExif;
    s.Grayscale = c.grayscale;
    const BatchResult r = Run(s);
    ASSERT_EQ(r.processed, 1);
    EXPECT_EQ(r.errors, 0);
    EXPECT_EQ(ProfileOf(Path(c.written)), adobe_);
    EXPECT_TRUE(LogTexts(EVT_WARNING).isEmpty()) << LogTexts(EVT_WARNING).join(QChar(10)).toStdString();
  }
}

// BMP and GIF have no place for a profile: an Adobe RGB green that is only
// fairly saturated is a fully saturated green in sRGB.
TEST_F(WorkerColourTest, BmpAndGifOutputsGetTheColoursAsSrgbShowsThem) {
  TBitmap32 green(400, 300);
  green.Clear(Color32(64, 200, 64));
  for (TOutputFormat output : {ofBmp, ofGif}) {
    SCOPED_TRACE(int(output));
    TBatchSettings s = Base({WithProfile(output == ofBmp ? "g.png" : "h.png", green, ImageFormat::Png)});
    s.OutputFormat = output;
    const BatchResult r = Run(s);
    ASSERT_EQ(r.processed, 1);
    const TBitmap32 out = Decode(Path(output == ofBmp ? "out/g.bmp" : "out/h.gif"));
    ASSERT_FALSE(out.Empty());
    const TColor32 p = out.ScanLine(100)[100];
    EXPECT_LE(RedComponent(p), 3);
    EXPECT_NEAR(GreenComponent(p), 201, 3);
    EXPECT_NEAR(BlueComponent(p), 44, 3);
  }
}

}  // namespace
