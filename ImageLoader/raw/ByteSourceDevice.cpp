#include "ImageLoader/raw/ByteSourceDevice.h"

#include <algorithm>

namespace pack {

TByteSourceDevice::TByteSourceDevice(const codecs::ByteSource& source) : source_(source) {
  open(QIODevice::ReadOnly);
}

qint64 TByteSourceDevice::readData(char* data, qint64 maxSize) {
  const qint64 at = pos();
  const qint64 end = size();
  if (maxSize <= 0 || at >= end) return 0;
  const qint64 count = std::min(maxSize, end - at);
  // A read error ends the data here, as the end of the file would.
  return qint64(source_.ReadAt(std::uint64_t(at), data, std::size_t(count)));
}

}  // namespace pack
