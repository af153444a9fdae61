#pragma once
// A codecs::ByteSource as a read-only, random-access QIODevice, so that the
// EXIF reader takes a camera RAW file's directories and values where they
// lie instead of from the whole file in memory.
#include "ImageLoader/codecs/ByteSource.h"

#include <QIODevice>

namespace pack {

class TByteSourceDevice final : public QIODevice {
 public:
  // source must outlive the device; the device is open for reading.
  explicit TByteSourceDevice(const codecs::ByteSource& source);

  bool isSequential() const override { return false; }
  qint64 size() const override { return qint64(source_.Size()); }

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  const codecs::ByteSource& source_;
};

}  // namespace pack
