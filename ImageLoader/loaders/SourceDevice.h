#pragma once
// A read-only, random-access QIODevice over a codecs::ByteSource, for the
// metadata readers that walk a device (JPEG segments, EXIF directories, the
// XMP packet): they read the picture source where it lies, in memory or in
// its open file, instead of opening the file again.
#include "ImageLoader/codecs/ByteSource.h"

#include <QIODevice>

class TSourceDevice final : public QIODevice {
 public:
  // Opened for reading at once; the source must outlive the device.
  explicit TSourceDevice(const codecs::ByteSource& source);

  bool isSequential() const override { return false; }
  qint64 size() const override;

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char* data, qint64 maxSize) override;

 private:
  const codecs::ByteSource& source_;
};
