// The worker opens each source once for its header, its pixels and its
// metadata, whatever the format and the path it takes.
#include "tests/engine/open_counter.h"
#include "tests/engine/worker_fixture.h"

#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/metadata/Xmp.h"

#include <QFile>

namespace {

using codecs::ImageFormat;

struct SourceCase {
  const char* name;
  QString path;
  std::function<void(TBatchSettings&)> settings;
  int processed;
};

class WorkerSourceTest : public WorkerTest {
 protected:
  // A JPEG with EXIF and an XMP packet, so that every metadata reader of
  // every loader finds something to read.
  QString JpegWithXmp(const QString& name) {
    const QString plain = MakeJpeg(name + ".tmp", 1200, 900, 6);
    QFile in(plain);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray out;
    TQELMetaData meta;
    meta.Xmp.Present = true;
    meta.Xmp.Packet = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/></x:xmpmeta>";
    EXPECT_TRUE(WriteJpegWithXmp(in.readAll(), out, &meta));
    const QString path = Path(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(out) == out.size());
    return path;
  }
};

TEST_F(WorkerSourceTest, EachSourceIsOpenedOnce) {
  const SourceCase cases[] = {
      // Reduced decode, EXIF and XMP copied, turned by its orientation.
      {"jpeg resampled", JpegWithXmp("a.jpg"), [](TBatchSettings& s) { s.CopyExif = true; }, 1},
      // Per cent 100 with an effect: decoded whole.
      {"jpeg effects only", MakeJpeg("b.jpg", 300, 200),
       [](TBatchSettings& s) {
         s.ResUnit = ruPercent;
         s.NewWidth = s.NewHeight = 100;
         s.Grayscale = true;
       },
       1},
      {"png", MakePicture("c.png", Quadrants(640, 480), int(ImageFormat::Png)), [](TBatchSettings&) {}, 1},
      // Two pages written over the source are refused: the page count is
      // read from the same source.
      {"tiff pages, resize original", WriteTiffPages(Path("d.tif"), 64, 48, 2),
       [](TBatchSettings& s) { s.Action = baResizeOriginal; }, 0},
      // Moved: the frame count decides whether the source may go.
      {"gif frames, moved",
       WriteIndexedGif(Path("e.gif"), 8, 4, {0x000000, 0xFFFFFF}, -1,
                       {std::vector<uint8_t>(32, 0), std::vector<uint8_t>(32, 1)}),
       [](TBatchSettings& s) { s.Action = baMove; }, 1},
  };
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.path.isEmpty());
    TBatchSettings s = Base({c.path});
    c.settings(s);
    TOpenCounter counter(c.path);
    ASSERT_TRUE(counter.Watching());
    {
      QFile seen(c.path);  // the counter sees an open of the file
      ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
    }
    ASSERT_EQ(counter.Opens(), 1);
    const BatchResult r = Run(s);
    EXPECT_EQ(r.processed, c.processed);
    EXPECT_EQ(counter.Opens(), 1);
  }
}

}  // namespace
