/*
 * Each read goes straight to the ByteSource at the device's position, clipped to its size; writes
 * always fail.
 */
#include "ImageLoader/codecs/SourceDevice.h"

#include <algorithm>

namespace codecs {

SourceDevice::SourceDevice(const ByteSource& source) : source_(source) {
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 SourceDevice::size() const { return qint64(source_.Size()); }

qint64 SourceDevice::readData(char* data, qint64 maxSize) {
  const qint64 at = pos();
  const qint64 total = size();
  // Past the end answers 0, which QIODevice takes as end of data.
  if (maxSize <= 0 || at >= total) return 0;
  return qint64(source_.ReadAt(std::uint64_t(at), data, std::size_t(std::min(maxSize, total - at))));
}

qint64 SourceDevice::writeData(const char*, qint64) { return -1; }

}  // namespace codecs
