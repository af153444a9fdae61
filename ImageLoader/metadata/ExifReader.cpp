#include "ImageLoader/metadata/ExifReader.h"

#include "ImageLoader/codecs/png/PngExif.h"
#include "ImageLoader/metadata/JpegSegments.h"
#include "ImageLoader/metadata/MakerNote.h"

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
// Exif IFDs nested inside the Exif IFD that are followed.
constexpr int kMaxNestedExifIfds = 8;

class TIfdReader {
 public:
  // tiffFileOffset: where the structure's TIFF header lies in its file.
  TIfdReader(TByteSource& src, const TExifReadLimits& limits, qint64 tiffFileOffset)
      : src_(src), limits_(limits), tiffFileOffset_(tiffFileOffset) {}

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
    ReadIfd(ifd0, TExifIfd::Ifd0);
    if (pointers_.Exif) ReadIfd(pointers_.Exif, TExifIfd::Exif);
    // An Exif IFD some writers nest inside the Exif IFD: its tags join the
    // one Exif IFD, the first value of a tag read winning.
    merging_ = true;
    for (qsizetype i = 0; i < nestedExif_.size(); ++i) ReadIfd(nestedExif_[i], TExifIfd::Exif);
    merging_ = false;
    if (pointers_.Gps) ReadIfd(pointers_.Gps, TExifIfd::Gps);
    if (pointers_.Interop) ReadIfd(pointers_.Interop, TExifIfd::Interop);
    return std::move(items_);
  }

 private:
  // Where the sub-IFDs lie; 0 until a pointer to them is read.
  struct TPointers {
    quint32 Exif = 0;
    quint32 Gps = 0;
    quint32 Interop = 0;
  };

  quint16 U16(const char* p) const {
    return little_ ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
  }
  quint32 U32(const char* p) const {
    return little_ ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
  }

  void ReadIfd(quint32 offset, TExifIfd ifd) {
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
      ReadEntry(entries.constData() + i * 12, ifd);
  }

  // A pointer's target, from the first value of any integer type that
  // cameras and editors write for one (LONG, SLONG, SHORT, the IFD type...);
  // 0 when the entry holds none. Bounds are checked where the IFD is read.
  quint32 PointerValue(const char* e) const {
    const quint16 type = U16(e + 2);
    if (U32(e + 4) == 0) return 0;
    switch (type) {
      case ttByte: return quint8(e[8]);
      case ttSByte: return qint8(e[8]) < 0 ? 0 : quint32(qint8(e[8]));
      case ttShort: return U16(e + 8);
      case ttSShort: return qint16(U16(e + 8)) < 0 ? 0 : quint32(U16(e + 8));
      case ttLong: case 13: return U32(e + 8);
      case ttSLong: return qint32(U32(e + 8)) < 0 ? 0 : U32(e + 8);
      default: return 0;
    }
  }

  void ReadEntry(const char* e, TExifIfd ifd) {
    const quint16 tag = U16(e);
    const quint16 type = U16(e + 2);
    const quint32 count = U32(e + 4);
    // Structure, not properties: followed, never kept. The Exif and GPS
    // pointers belong in IFD0, the interoperability pointer in the Exif IFD
    // (some writers put it in IFD0).
    if (ifd == TExifIfd::Ifd0 && tag == kTagExifIfdPointer) {
      if (!pointers_.Exif) pointers_.Exif = PointerValue(e);
      return;
    }
    if (ifd == TExifIfd::Ifd0 && tag == kTagGpsIfdPointer) {
      if (!pointers_.Gps) pointers_.Gps = PointerValue(e);
      return;
    }
    if ((ifd == TExifIfd::Exif || ifd == TExifIfd::Ifd0) && tag == kTagInteropIfdPointer) {
      if (!pointers_.Interop) pointers_.Interop = PointerValue(e);
      return;
    }
    if (ifd == TExifIfd::Exif && tag == kTagExifIfdPointer) {
      if (const quint32 nested = PointerValue(e); nested && nestedExif_.size() < kMaxNestedExifIfds)
        nestedExif_.append(nested);
      return;
    }
    if (merging_ && Holds(ifd, tag)) return;
    if (tag == kTagExifIfdPointer || tag == kTagGpsIfdPointer || tag == kTagInteropIfdPointer) return;
    const int typeSize = TiffTypeSize(type);
    // A value of no elements (an empty text some cameras write) is a tag
    // like any other: it is written back as it is.
    if (typeSize == 0) return;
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
      if (ifd == TExifIfd::Exif && tag == kTagMakerNote && !ReadMakerNote(item)) return;
    }
    ToHostOrder(item);
    totalBytes_ += item.Value.size();
    items_.append(std::move(item));
  }

  // Extends a maker note's value over the blocks its entries point to.
  bool ReadMakerNote(TExifItem& item) {
    const TExifReadAt read = [this](qint64 offset, qint64 n, char* dst) { return src_.ReadAt(offset, n, dst); };
    const qint64 maxSpan = std::min(limits_.MaxValueBytes, limits_.MaxTotalBytes - totalBytes_);
    const TMakerNoteSource source{src_.Size(), !little_, Make(), tiffFileOffset_};
    TMakerNoteScan scan = ScanMakerNote(read, source, item.SourceOffset, quint32(item.Value.size()), maxSpan);
    const qint64 span = scan.End - item.SourceOffset;
    if (span > item.Value.size()) {
      QByteArray value(span, Qt::Uninitialized);
      if (!src_.ReadAt(item.SourceOffset, span, value.data())) return false;
      item.Value = std::move(value);
      item.Count = quint32(span / TiffTypeSize(item.Type));
      item.Value.truncate(qint64(item.Count) * TiffTypeSize(item.Type));
    }
    if (scan.Shift != 0) {
      // Mended here, so the value is a note like any other from now on.
      if (ShiftMakerNoteOffsets(item.Value, scan.Info, scan.Shift, scan.Shift)) {
        scan.Info.Corrected = scan.Shift;
      } else {
        scan.Info.Parsed = false;
        scan.Info.Broken = true;
        scan.Info.Problem = QStringLiteral("its offsets, moved by an editor, cannot be mended");
      }
    }
    item.MakerNote = std::make_shared<const TMakerNoteInfo>(std::move(scan.Info));
    return true;
  }

  bool Holds(TExifIfd ifd, quint16 tag) const {
    return std::any_of(items_.begin(), items_.end(), [&](const TExifItem& i) { return i.Ifd == ifd && i.Tag == tag; });
  }

  // The camera's Make, read from IFD0 before the Exif IFD: notes without
  // a header of their own are told apart by it.
  QByteArray Make() const {
    for (const TExifItem& i : items_)
      if (i.Ifd == TExifIfd::Ifd0 && i.Tag == 0x010F && i.Type == ttAscii) return i.Value.left(i.Value.indexOf('\0'));
    return {};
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
  const qint64 tiffFileOffset_;
  bool little_ = true;
  QSet<quint32> visited_;
  TPointers pointers_;
  QList<quint32> nestedExif_;  // Exif IFDs pointed to from an Exif IFD
  bool merging_ = false;       // reading those: a tag already read is kept
  TExifItems items_;
  qint64 totalBytes_ = 0;
};

TExifItems ReadFrom(TByteSource& src, const TExifReadLimits& limits, qint64 tiffFileOffset = 0) {
  return TIfdReader(src, limits, tiffFileOffset).Read();
}

TExifItems ReadTiffExifItemsAt(QByteArrayView tiff, const TExifReadLimits& limits, qint64 tiffFileOffset) {
  TMemorySource src(tiff);
  return ReadFrom(src, limits, tiffFileOffset);
}

}  // namespace

TExifItems ReadTiffExifItems(QByteArrayView tiff, const TExifReadLimits& limits) {
  return ReadTiffExifItemsAt(tiff, limits, 0);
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
  return ReadTiffExifItemsAt(QByteArrayView(payload).sliced(kExifApp1SignatureSize), limits,
                             seg->PayloadPos() + kExifApp1SignatureSize);
}

namespace {

// A random-access device as the codec layer's byte source.
class TDeviceByteSource final : public codecs::ByteSource {
 public:
  explicit TDeviceByteSource(QIODevice& dev) : dev_(dev), size_(quint64(std::max<qint64>(dev.size(), 0))) {}
  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t offset, void* buffer, size_t count) const override {
    if (offset > size_ || !dev_.seek(qint64(offset))) return 0;
    const qint64 got = dev_.read(static_cast<char*>(buffer), qint64(std::min<uint64_t>(count, size_ - offset)));
    return got < 0 ? 0 : size_t(got);
  }

 private:
  QIODevice& dev_;
  uint64_t size_;
};

}  // namespace

TExifItems ReadPngExifItems(QIODevice& dev, const TExifReadLimits& limits) {
  if (!dev.isOpen() || !dev.isReadable() || dev.isSequential()) return {};
  const TDeviceByteSource source(dev);
  const std::vector<uint8_t> tiff = codecs::FindPngExif(source, uint64_t(std::max<qint64>(limits.MaxTotalBytes, 0)));
  if (tiff.empty()) return {};
  return ReadTiffExifItems(QByteArrayView(reinterpret_cast<const char*>(tiff.data()), qsizetype(tiff.size())), limits);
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
