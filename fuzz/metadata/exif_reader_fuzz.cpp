// EXIF reader on any bytes: as a file (JPEG, TIFF or PNG by its first bytes)
// and as a bare TIFF structure; whatever it reads must survive the trip
// through the metadata object and the writer unchanged.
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
  if (reread != written) std::abort();
  PrepareTiffExifEntries(meta, 640, 480);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  RoundTrip(ReadExifItems(bytes));
  RoundTrip(ReadTiffExifItems(bytes));
  WalkJpegSegments(bytes);
  return 0;
}
