// The open dialog's thumbnails: the desktop's cached ones, or made from the
// picture, for the items the views draw.
#include "ImageLoader/codecs/Codec.h"
#include "core/bitmap/Bitmap32.h"
#include "tests/ui/main/UiTestSupport.h"
#include "ui/main/DialogThumbnails.h"
#include "ui/main/QELthumbDBMenCache.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QImage>
#include <QListView>
#include <QTreeView>

namespace {

class DialogThumbnails : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    oldCache_ = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", Path("cache").toUtf8());
    QDir().mkpath(Path("pics"));
  }
  void TearDown() override {
    qputenv("XDG_CACHE_HOME", oldCache_);
    UiTest::TearDown();
  }
  static bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  }
  QByteArray oldCache_;
};

// CRC-32 of a PNG chunk (type and data).
quint32 Crc32(const QByteArray& bytes) {
  quint32 c = 0xFFFFFFFFu;
  for (char b : bytes) {
    c ^= quint8(b);
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

QByteArray Chunk(const char* type, const QByteArray& data) {
  QByteArray c;
  const auto u32 = [&](quint32 v) { c += char(v >> 24), c += char(v >> 16), c += char(v >> 8), c += char(v); };
  u32(quint32(data.size()));
  const QByteArray body = QByteArray(type, 4) + data;
  c += body;
  u32(Crc32(body));
  return c;
}

// A PNG as the desktop writes its thumbnails: the text chunks that name the
// picture and its date right after the header.
QByteArray ThumbnailPng(const QImage& image, const QByteArray& uri, const QByteArray& mtime) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  const qsizetype afterHeader = 8 + 25;
  const QByteArray text = Chunk("tEXt", QByteArray("Thumb::URI") + '\0' + uri) +
                          Chunk("tEXt", QByteArray("Thumb::MTime") + '\0' + mtime);
  return png.left(afterHeader) + text + png.mid(afterHeader);
}

QImage Filled(int w, int h, QColor c) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(c);
  return image;
}

TEST_F(DialogThumbnails, DesktopCacheFirstThenMadeFromThePicture) {
  // A picture the desktop has a current thumbnail of (green), whose own
  // pixels are red: the cached one is taken.
  const QString cachedPic = Path("pics/cached.png");
  ASSERT_TRUE(Filled(400, 200, Qt::red).save(cachedPic));
  const QString abs = QFileInfo(cachedPic).absoluteFilePath();
  WriteFile(Path("cache/thumbnails/normal/") + DesktopThumbnailName(DesktopThumbnailUri(abs)),
            ThumbnailPng(Filled(128, 64, Qt::green), DesktopThumbnailUri(abs),
                         QByteArray::number(QFileInfo(abs).lastModified().toSecsSinceEpoch())));
  QImage t = TThumbnailModel::MakeThumbnail(cachedPic);
  ASSERT_FALSE(t.isNull());
  EXPECT_EQ(QColor(t.pixel(t.width() / 2, t.height() / 2)), QColor(Qt::green));
  EXPECT_LE(std::max(t.width(), t.height()), TThumbnailModel::kSide);

  // Without one it is made from the picture, whole, within the square.
  const QString big = Path("pics/big.jpg");
  ASSERT_TRUE(Filled(3000, 1500, Qt::blue).save(big, "JPG"));
  t = TThumbnailModel::MakeThumbnail(big);
  ASSERT_FALSE(t.isNull());
  EXPECT_EQ(t.size(), QSize(TThumbnailModel::kSide, TThumbnailModel::kSide / 2));
  EXPECT_GT(QColor(t.pixel(10, 10)).blue(), 200);
  // A TIFF, which Qt may not read itself, through our own decoders.
  TBitmap32 tiff(200, 100);
  tiff.Clear(0xFFFF00FF);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(codecs::EncodeImage(codecs::ImageFormat::Tiff, tiff, {}, bytes));
  WriteFile(Path("pics/t.tif"), QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
  t = TThumbnailModel::MakeThumbnail(Path("pics/t.tif"));
  ASSERT_FALSE(t.isNull());
  EXPECT_EQ(t.size(), QSize(TThumbnailModel::kSide, TThumbnailModel::kSide / 2));
  EXPECT_EQ(QColor(t.pixel(5, 5)), QColor(Qt::magenta));
  // Not a picture: no thumbnail.
  QFile junk(Path("pics/junk.jpg"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("no picture");
  junk.close();
  EXPECT_TRUE(TThumbnailModel::MakeThumbnail(junk.fileName()).isNull());
}

// The dialog shows an icon view; the pictures drawn get thumbnails, other
// files keep their icons.
TEST_F(DialogThumbnails, DialogShowsThumbnailsOfThePicturesInView) {
  ASSERT_TRUE(Filled(800, 600, Qt::blue).save(Path("pics/a.jpg"), "JPG"));
  ASSERT_TRUE(Filled(300, 300, Qt::red).save(Path("pics/b.png")));
  QFile text(Path("pics/notes.txt"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("x");
  text.close();

  QFileDialog dialog;
  auto* thumbs = new TDialogThumbnails(&dialog);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setDirectory(Path("pics"));
  auto* list = dialog.findChild<QListView*>("listView");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->viewMode(), QListView::IconMode);
  EXPECT_EQ(dialog.viewMode(), QFileDialog::List);
  EXPECT_EQ(list->iconSize(), QSize(TThumbnailModel::kSide, TThumbnailModel::kSide));
  dialog.show();
  TThumbnailModel* model = thumbs->Model();
  ASSERT_TRUE(WaitFor([&] { return model->ReadyCount() >= 2; }));
  auto* files = qobject_cast<QFileSystemModel*>(model->sourceModel());
  ASSERT_NE(files, nullptr);
  auto decoration = [&](const char* name) {
    return model->mapFromSource(files->index(Path(QString("pics/") + name))).data(Qt::DecorationRole).value<QIcon>();
  };
  const QIcon a = decoration("a.jpg");
  ASSERT_FALSE(a.isNull());
  const QImage shown = a.pixmap(TThumbnailModel::kSide).toImage();
  EXPECT_GT(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)).blue(), 200);
  // On a square, as large as a full icon: an arriving thumbnail changes
  // no item's size.
  EXPECT_EQ(a.availableSizes().value(0), QSize(TThumbnailModel::kSide, TThumbnailModel::kSide));
  EXPECT_EQ(qAlpha(shown.pixel(shown.width() / 2, 2)), 0);  // 4:3 picture, centred
  // A file that is no picture keeps the dialog's own icon.
  EXPECT_EQ(decoration("notes.txt").cacheKey(),
            files->index(Path("pics/notes.txt")).data(Qt::DecorationRole).value<QIcon>().cacheKey());

  // The detail view's columns are as wide as their content.
  auto* tree = dialog.findChild<QTreeView*>("treeView");
  ASSERT_NE(tree, nullptr);
  for (int c = 1; c < files->columnCount(); ++c)
    if (!tree->isColumnHidden(c)) {
      EXPECT_GT(tree->columnWidth(c), 0) << c;
    }
  EXPECT_GE(tree->columnWidth(0), tree->fontMetrics().horizontalAdvance("notes.txt") + 16);
  dialog.hide();
}

}  // namespace
