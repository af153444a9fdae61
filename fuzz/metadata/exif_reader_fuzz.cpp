// EXIF reader on any bytes: as a file (JPEG, TIFF or PNG by its first bytes)
// and as a bare TIFF structure; whatever it reads must survive the trip
// through the metadata object and the writer unchanged - but a maker note,
// which reading it back may find more blocks for (never fewer bytes).
#include "ImageLoader/metadata/ExifConvert.h"
#include "ImageLoader/metadata/ExifReader.h"
#include "ImageLoader/metadata/ExifWriter.h"
#include "ImageLoader/metadata/JpegSegments.h"

#include <cstdint>
#include <cstdlib>

namespace {

void RoundTrip(const TExifItems& items) {
  TQELMetaData meta;
  StoreExifItems(items, meta);
  meta.Exif.Orientation = 1;
  TExifItems written;
  const QByteArray payload = BuildExifApp1Payload(PrepareExifItems(meta, 640, 480), &written);
  if (payload.size() > kMaxJpegSegmentPayload) std::abort();
  if (payload.isEmpty()) return;
  const TExifItems reread = ReadTiffExifItems(QByteArrayView(payload).sliced(kExifApp1SignatureSize));
  if (reread.size() != written.size()) std::abort();
  for (qsizetype i = 0; i < reread.size(); ++i) {
    const TExifItem& r = reread[i];
    const TExifItem& w = written[i];
    if (r.Tag == kTagMakerNote && r.Ifd == TExifIfd::Exif && w.Tag == r.Tag && w.Ifd == r.Ifd && w.Type == r.Type) {
      if (!r.Value.startsWith(w.Value)) std::abort();
    } else if (!(r == w)) {
      std::abort();
    }
  }
  BuildTiffOutputExif(PrepareExifItems(meta, 640, 480));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  RoundTrip(ReadExifItems(bytes));
  RoundTrip(ReadTiffExifItems(bytes));
  WalkJpegSegments(bytes);
  return 0;
}
