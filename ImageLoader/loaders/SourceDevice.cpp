/*
 * Wraps a codecs::ByteSource as a read-only, unbuffered QIODevice whose reads go straight to
 * ReadAt at the device's position; every write fails with -1.
 */
#include "ImageLoader/loaders/SourceDevice.h"

TSourceDevice::TSourceDevice(const codecs::ByteSource& source) : source_(source) {
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 TSourceDevice::size() const { return qint64(source_.Size()); }

qint64 TSourceDevice::readData(char* data, qint64 maxSize) {
  const qint64 at = pos();
  const qint64 total = size();
  // A request at or past the end answers 0 bytes, and a read near the end is cut to the bytes
  // left.
  if (maxSize <= 0 || at >= total) return 0;
  return qint64(source_.ReadAt(std::uint64_t(at), data, std::size_t(std::min(maxSize, total - at))));
}

qint64 TSourceDevice::writeData(const char*, qint64) { return -1; }
