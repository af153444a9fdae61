#include "ImageLoader/metadata/ExifReader.h"

#include "ImageLoader/metadata/JpegSegments.h"
#include "ImageLoader/metadata/PictureFile.h"

#include <QBuffer>
#include <QFile>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// Random access to a bounded range of bytes.
class TByteSource {
 public:
  virtual ~TByteSource() = default;
  virtual qint64 Size() const = 0;
  // Reads exactly n bytes at offset, or fails; callers have checked bounds.
  virtual bool ReadAt(qint64 offset, qint64 n, char* dst) = 0;
};

class TMemorySource final : public TByteSource {
 public:
  explicit TMemorySource(QByteArrayView data) : data_(data) {}
  qint64 Size() const override { return data_.size(); }
  bool ReadAt(qint64 offset, qint64 n, char* dst) override {
    if (offset < 0 || n < 0 || offset > Size() || n > Size() - offset) return false;
    if (n) std::memcpy(dst, data_.data() + offset, std::size_t(n));
    return true;
  }

 private:
  QByteArrayView data_;
};

class TDeviceSource final : public TByteSource {
 public:
  explicit TDeviceSource(QIODevice& dev) : dev_(dev), size_(dev.size()) {}
  qint64 Size() const override { return size_; }
  bool ReadAt(qint64 offset, qint64 n, char* dst) override {
    if (offset < 0 || n < 0 || offset > size_ || n > size_ - offset) return false;
    return dev_.seek(offset) && dev_.read(dst, n) == n;
  }

 private:
  QIODevice& dev_;
  qint64 size_;
};

constexpr bool kHostIsLittle = QSysInfo::ByteOrder == QSysInfo::LittleEndian;

class TIfdReader {
 public:
  TIfdReader(TByteSource& src, const TExifReadLimits& limits) : src_(src), limits_(limits) {}

  TExifItems Read() {
    char head[8];
    if (!src_.ReadAt(0, 8, head)) return {};
    if (head[0] == 'I' && head[1] == 'I')
      little_ = true;
    else if (head[0] == 'M' && head[1] == 'M')
      little_ = false;
    else
      return {};
    if (U16(head + 2) != 42) return {};  // BigTIFF and other variants are not read
    const quint32 ifd0 = U32(head + 4);
    quint32 exifIfd = 0, gpsIfd = 0;
    ReadIfd(ifd0, TExifIfd::Ifd0, &exifIfd, &gpsIfd);
    if (exifIfd) ReadIfd(exifIfd, TExifIfd::Exif, nullptr, nullptr);
    if (gpsIfd) ReadIfd(gpsIfd, TExifIfd::Gps, nullptr, nullptr);
    return std::move(items_);
  }

 private:
  quint16 U16(const char* p) const {
    return little_ ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
  }
  quint32 U32(const char* p) const {
    return little_ ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
  }

  void ReadIfd(quint32 offset, TExifIfd ifd, quint32* exifIfd, quint32* gpsIfd) {
    if (offset < 8 || visited_.contains(offset)) return;  // the header is no IFD; loops end here
    visited_.insert(offset);
    char countBytes[2];
    if (!src_.ReadAt(offset, 2, countBytes)) return;
    const qint64 fit = (src_.Size() - offset - 2) / 12;
    const int count = int(std::min<qint64>({U16(countBytes), fit, limits_.MaxEntriesPerIfd}));
    if (count <= 0) return;
    QByteArray entries(count * 12, Qt::Uninitialized);
    if (!src_.ReadAt(qint64(offset) + 2, entries.size(), entries.data())) return;
    for (int i = 0; i < count && items_.size() < limits_.MaxItems; ++i)
      ReadEntry(entries.constData() + i * 12, ifd, exifIfd, gpsIfd);
  }

  void ReadEntry(const char* e, TExifIfd ifd, quint32* exifIfd, quint32* gpsIfd) {
    const quint16 tag = U16(e);
    const quint16 type = U16(e + 2);
    const quint32 count = U32(e + 4);
    if (tag == kTagExifIfdPointer || tag == kTagGpsIfdPointer || tag == kTagInteropIfdPointer) {
      // Structure, not a property: followed from IFD0 only, never kept.
      if (ifd == TExifIfd::Ifd0 && (type == ttLong || type == 13) && count >= 1) {
        quint32* target = tag == kTagExifIfdPointer ? exifIfd
                          : tag == kTagGpsIfdPointer ? gpsIfd
                                                     : nullptr;
        if (target && *target == 0) *target = U32(e + 8);
      }
      return;
    }
    const int typeSize = TiffTypeSize(type);
    if (typeSize == 0 || count == 0) return;
    const qint64 bytes = qint64(count) * typeSize;  // at most 2^32 * 8: no overflow in 64 bits
    if (bytes > limits_.MaxValueBytes || bytes > limits_.MaxTotalBytes - totalBytes_) return;
    TExifItem item;
    item.Tag = tag;
    item.Type = type;
    item.Count = count;
    item.Ifd = ifd;
    item.Value.resize(bytes);
    if (bytes <= 4) {
      std::memcpy(item.Value.data(), e + 8, std::size_t(bytes));
    } else {
      const quint32 at = U32(e + 8);
      if (!src_.ReadAt(at, bytes, item.Value.data())) return;
      item.SourceOffset = at;
    }
    ToHostOrder(item);
    totalBytes_ += bytes;
    items_.append(std::move(item));
  }

  void ToHostOrder(TExifItem& item) const {
    if (little_ == kHostIsLittle) return;
    int element = TiffTypeSize(item.Type);
    if (item.Type == ttRational || item.Type == ttSRational) element = 4;
    if (element < 2) return;
    char* p = item.Value.data();
    for (qint64 i = 0; i + element <= item.Value.size(); i += element) std::reverse(p + i, p + i + element);
  }

  TByteSource& src_;
  const TExifReadLimits& limits_;
  bool little_ = true;
  QSet<quint32> visited_;
  TExifItems items_;
  qint64 totalBytes_ = 0;
};

TExifItems ReadFrom(TByteSource& src, const TExifReadLimits& limits) {
  return TIfdReader(src, limits).Read();
}

}  // namespace

TExifItems ReadTiffExifItems(QByteArrayView tiff, const TExifReadLimits& limits) {
  TMemorySource src(tiff);
  return ReadFrom(src, limits);
}

TExifItems ReadTiffExifItems(QIODevice& dev, const TExifReadLimits& limits) {
  if (!dev.isOpen() || !dev.isReadable() || dev.isSequential()) return {};
  TDeviceSource src(dev);
  return ReadFrom(src, limits);
}

TExifItems ReadJpegExifItems(QIODevice& dev, const TExifReadLimits& limits) {
  const QByteArrayView signature(kExifApp1Signature, kExifApp1SignatureSize);
  const auto seg = FindJpegSegment(dev, kJpegApp1, signature);
  QByteArray payload;
  if (!seg || !ReadJpegPayload(dev, *seg, payload)) return {};
  return ReadTiffExifItems(QByteArrayView(payload).sliced(kExifApp1SignatureSize), limits);
}

TExifItems ReadPngExifItems(QIODevice& dev, const TExifReadLimits& limits) {
  static const char kPngSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1A', '\n'};
  if (!dev.isOpen() || !dev.isReadable() || dev.isSequential() || !dev.seek(0)) return {};
  if (dev.read(8) != QByteArrayView(kPngSignature, 8)) return {};
  const qint64 size = dev.size();
  for (qint64 pos = 8; pos + 12 <= size;) {
    char head[8];
    if (!dev.seek(pos) || dev.read(head, 8) != 8) return {};
    const quint32 length = qFromBigEndian<quint32>(head);
    if (length > 0x7FFFFFFFu || qint64(length) + 12 > size - pos) return {};
    const QByteArrayView type(head + 4, 4);
    if (type == "IEND") return {};
    if (type == "eXIf") {
      if (length > limits.MaxTotalBytes) return {};
      const QByteArray data = dev.read(length);
      if (data.size() != qint64(length)) return {};
      QByteArrayView tiff(data);
      // Some writers keep the JPEG signature in front of the TIFF header.
      if (tiff.startsWith(QByteArrayView(kExifApp1Signature, kExifApp1SignatureSize)))
        tiff = tiff.sliced(kExifApp1SignatureSize);
      return ReadTiffExifItems(tiff, limits);
    }
    pos += qint64(length) + 12;
  }
  return {};
}

TExifItems ReadExifItems(QIODevice& dev, const TExifReadLimits& limits) {
  if (!dev.isOpen() || !dev.isReadable() || dev.isSequential() || !dev.seek(0)) return {};
  const QByteArray head = dev.read(4);
  if (head.size() < 4) return {};
  if (head.startsWith("\xFF\xD8")) return ReadJpegExifItems(dev, limits);
  if (head == QByteArrayView("II*\0", 4) || head == QByteArrayView("MM\0*", 4))
    return ReadTiffExifItems(dev, limits);
  if (head == "\x89PNG") return ReadPngExifItems(dev, limits);
  return {};
}

TExifItems ReadExifItems(QByteArrayView fileBytes, const TExifReadLimits& limits) {
  QByteArray raw = QByteArray::fromRawData(fileBytes.data(), fileBytes.size());
  QBuffer buf(&raw);
  buf.open(QIODevice::ReadOnly);
  return ReadExifItems(buf, limits);
}

TExifItems ReadExifItemsFromFile(const QString& path, const TExifReadLimits& limits) {
  QFile file;
  if (!OpenPictureFile(path, file)) return {};
  return ReadExifItems(file, limits);
}
