// XMP on any bytes: read from them as a JPEG and rewrite that JPEG; take
// them as a packet, rewrite it and insert it into a small JPEG. Saving must
// always succeed, and an inserted packet must read back unchanged.
#include "ImageLoader/metadata/Xmp.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

namespace {

const QByteArray kSmallJpeg = QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 20) +
                              QByteArray("\xFF\xE1\x00\x08" "Exif\0\0", 10) +
                              QByteArray("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\x12\x34\xFF\xD9", 14);

QByteArray Packet(const QByteArray& jpeg) {
  QByteArray copy = jpeg;
  QBuffer buf(&copy);
  buf.open(QIODevice::ReadOnly);
  return ReadXmpPacket(&buf);
}

void Save(const QByteArray& jpeg, TQELMetaData& meta) {
  TQELMetaData expected = meta;
  const bool rewritten = UpdateXmpPacket(&expected);
  QByteArray out;
  if (!WriteJpegWithXmp(jpeg, out, &meta)) std::abort();
  const bool insertable = rewritten && expected.Xmp.Packet.size() <= kMaxXmpPacket &&
                          WalkJpegSegments(jpeg).StartsWithSoi;
  if (insertable ? Packet(out) != expected.Xmp.Packet : out != jpeg) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  TQELMetaData meta;
  meta.Exif.Orientation = 1;
  meta.Width = 640;
  meta.Height = 480;

  QBuffer buf;
  buf.setData(bytes);
  buf.open(QIODevice::ReadOnly);
  if (ReadXmpFromStream(&buf, &meta)) Save(bytes, meta);

  meta.Xmp = {true, bytes};
  Save(kSmallJpeg, meta);
  if (PadXmpPacket(bytes).size() > std::max<qsizetype>(bytes.size(), kMaxXmpPacket)) std::abort();
  return 0;
}
