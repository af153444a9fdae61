#pragma once
// A ByteSource as a read-only, random-access QIODevice, for the readers that
// walk a device (JPEG segments, EXIF directories, the XMP packet, a camera
// RAW file's values): they read the picture where it lies, in memory or in
// its open file, instead of opening the file again or holding it whole.
//
// Unbuffered: every read goes to the source at the position asked, so a
// reader that jumps between directories reads only what it asks for.
// A read error ends the data there, as the end of the file would.
//
// Its own library beside the format glue, which stays free of Qt.
#include "ImageLoader/codecs/ByteSource.h"

#include <QIODevice>

namespace codecs {

class SourceDevice final : public QIODevice {
 public:
  // Opened for reading at once; the source must outlive the device.
  explicit SourceDevice(const ByteSource& source);

  bool isSequential() const override { return false; }
  qint64 size() const override;

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char* data, qint64 maxSize) override;

 private:
  const ByteSource& source_;
};

}  // namespace codecs
