/*
 * Opens a picture read-only through the codec layer's regular-file check, then hands the
 * descriptor to a QFile.
 */
#include "ImageLoader/metadata/PictureFile.h"

#include "ImageLoader/codecs/ByteSource.h"
#include "platform/names.h"

#include <unistd.h>

bool OpenPictureFile(const QString& path, QFile& file) {
  std::uint64_t size = 0;
  codecs::CodecResult result;
  const int fd = codecs::OpenRegularFile(plat::SystemName(path).toStdString(), size, result);
  if (fd < 0) return false;
  if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return true;
  ::close(fd);
  return false;
}
