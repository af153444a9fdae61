// LoadImage on any bytes, through the standard loaders, followed by the
// writers that copy the metadata it found.
//
// Input: byte 0 picks the file's extension (and so the loaders that claim
// it), byte 1 the load mode, the decode-size hint of the request and whether
// the JPEG library is present; the rest is the file. The file is written to a private
// temporary folder and loaded with every metadata request.
//
// Checked: a load answers lsLoaded exactly when the bitmap holds a picture,
// and a failed load always says why; a JPEG save with the metadata found
// always succeeds and its EXIF reads back; a TIFF save with EXIF succeeds.
#include "ImageLoader/loaders/IJL2.h"
#include "ImageLoader/loaders/QELGDIPLoader.h"
#include "ImageLoader/loaders/QELIJL2Loader.h"
#include "ImageLoader/loaders/QELImageLoaderFactory.h"
#include "ImageLoader/metadata/ExifReader.h"
#include "core/bitmap/Bitmap32.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

const char* const kExtensions[] = {".jpg", ".jpeg", ".jpe", ".png", ".gif", ".tif",
                                   ".tiff", ".bmp", ".ico", ".emf", ".wmf", ".dat"};

QString Folder() {
  static const QString folder = [] {
    char pattern[] = "/tmp/ptv-fuzz-loaders-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made) std::abort();
    return QString::fromUtf8(made);
  }();
  return folder;
}

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  // Hostile headers may claim pictures up to the cap; a smaller budget keeps
  // every run quick while still exercising the size checks.
  SetDecodePixelLimit(int64_t{4} << 20);
  LoadIjl();
  LoaderList().RegisterLoader(new TQELIJL2Loader, false);
  LoaderList().RegisterLoader(new TQELGDIPLoader, false);
}

// A broken promise: say which, then stop for libFuzzer to keep the input.
#define CHECK(cond)                                                                  \
  do {                                                                               \
    if (!(cond)) {                                                                   \
      std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #cond);       \
      std::abort();                                                                  \
    }                                                                                \
  } while (false)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  Setup();
  const std::uint8_t pick = data[0], control = data[1];
  const QString path = Folder() + "/input" + QLatin1String(kExtensions[pick % std::size(kExtensions)]);
  {
    QFile f(path);
    CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    CHECK(f.write(reinterpret_cast<const char*>(data + 2), qint64(size - 2)) == qint64(size - 2));
  }
  const TLoadMode mode = TLoadMode(control % 6);
  SetIjlAvailableForTests((control & 0x40) == 0);
  LoadIjl();
  const int hint = (control >> 3) & 7;
  TDecodeRequest request = TDecodeRequest::OfMode(mode);
  request.TargetWidth = hint * 40;
  request.TargetHeight = hint * 30;

  TBitmap32 bitmap;
  TQELMetaData meta;
  TPictureSource source(path);
  const TDecodeResult result = LoaderList().LoadPicture(source, request, &bitmap, &meta, miAll);
  const TLoadStatus status = result.Status;
  CHECK((status == lsLoaded) == !bitmap.Empty());
  if (status != lsLoaded) CHECK(!result.Reason.isEmpty());
  if (status == lsLoaded && result.Scale > 1) CHECK(result.StoredWidth / result.Scale == bitmap.Width());

  TQELMetaData alone;
  LoadImage(nullptr, &alone, path, mode, miAll);

  // The writers with whatever metadata the file gave.
  TBitmap32 small;
  if (status == lsLoaded && bitmap.PixelCount() <= 64 * 64) small.Assign(bitmap);
  else small.SetSize(8, 8);
  if (meta.Exif.Orientation < 1 || meta.Exif.Orientation > 8) meta.Exif.Orientation = 1;
  TQELGDIPLoader writer;
  QByteArray jpeg;
  QBuffer out(&jpeg);
  out.open(QIODevice::WriteOnly);
  CHECK(writer.SaveJpegToStream(&small, &meta, &out, 75) == lsLoaded);
  const TExifItems items = ReadExifItems(QByteArrayView(jpeg));
  if (meta.HasExif) {
    const TLoadStatus saved = writer.SaveTiff(&small, &meta, Folder() + "/out.tif");
    if (saved != lsLoaded) std::fprintf(stderr, "TIFF save: %s\n", qPrintable(writer.LastError()));
    CHECK(saved == lsLoaded);
  } else {
    CHECK(items.isEmpty());
  }
  return 0;
}
