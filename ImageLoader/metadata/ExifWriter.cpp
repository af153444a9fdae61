#include "ImageLoader/metadata/ExifWriter.h"

#include "ImageLoader/metadata/ExifConvert.h"
#include "ImageLoader/metadata/ExifReader.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr int kTagImageWidth = 256;
constexpr int kTagImageLength = 257;
constexpr int kTagOrientation = 274;
constexpr int kTagPixelX = 40962;
constexpr int kTagPixelY = 40963;

bool IsKeptAlways(int tag) {
  return tag == kTagOrientation || tag == kTagImageWidth || tag == kTagImageLength ||
         tag == kTagPixelX || tag == kTagPixelY;
}

TExifItem NumberItem(const TExifItem& like, quint32 value) {
  TExifItem item;
  item.Tag = like.Tag;
  item.Ifd = like.Ifd;
  item.Count = 1;
  if (value <= 0xFFFF && like.Type == ttShort) {
    item.Type = ttShort;
    const quint16 v = quint16(value);
    item.Value = QByteArray(reinterpret_cast<const char*>(&v), 2);
  } else {
    item.Type = ttLong;
    item.Value = QByteArray(reinterpret_cast<const char*>(&value), 4);
  }
  return item;
}

int IfdRank(TExifIfd ifd) { return ifd == TExifIfd::Ifd0 ? 0 : ifd == TExifIfd::Exif ? 1 : 2; }

// Sorts by IFD, then tag; of items with the same tag in one IFD the one that
// came last stays (a later tag replaces an earlier one, as on a re-set).
void SortKeepingLast(TExifItems& items) {
  std::stable_sort(items.begin(), items.end(), [](const TExifItem& a, const TExifItem& b) {
    return IfdRank(a.Ifd) != IfdRank(b.Ifd) ? IfdRank(a.Ifd) < IfdRank(b.Ifd) : a.Tag < b.Tag;
  });
  TExifItems unique;
  unique.reserve(items.size());
  for (qsizetype i = 0; i < items.size(); ++i) {
    const bool sameAsNext = i + 1 < items.size() && items[i + 1].Tag == items[i].Tag &&
                            items[i + 1].Ifd == items[i].Ifd;
    if (!sameAsNext) unique.append(std::move(items[i]));
  }
  items = std::move(unique);
}

int PaddedData(const TExifItem& item) {
  const int n = int(item.Value.size());
  return n <= 4 ? 0 : n + (n & 1);
}

// Bytes of the TIFF structure for these items (sorted, unique per IFD).
qint64 TiffSize(const std::array<int, 3>& entries, const std::array<qint64, 3>& data) {
  qint64 size = 8;
  const bool exif = entries[1] > 0, gps = entries[2] > 0;
  const int ifd0 = entries[0] + (exif ? 1 : 0) + (gps ? 1 : 0);
  size += 2 + 12 * qint64(ifd0) + 4 + data[0];
  for (int i = 1; i < 3; ++i)
    if (entries[i] > 0) size += 2 + 12 * qint64(entries[i]) + 4 + data[i];
  return size;
}

void Put16(QByteArray& out, qint64 at, quint16 v) { qToLittleEndian(v, out.data() + at); }
void Put32(QByteArray& out, qint64 at, quint32 v) { qToLittleEndian(v, out.data() + at); }

// Copies a host-order value into the little-endian output.
void PutValue(QByteArray& out, qint64 at, const TExifItem& item) {
  int element = TiffTypeSize(item.Type);
  if (item.Type == ttRational || item.Type == ttSRational) element = 4;
  std::memcpy(out.data() + at, item.Value.constData(), std::size_t(item.Value.size()));
  if (QSysInfo::ByteOrder == QSysInfo::LittleEndian || element < 2) return;
  for (qint64 i = 0; i + element <= item.Value.size(); i += element)
    std::reverse(out.data() + at + i, out.data() + at + i + element);
}

}  // namespace

namespace {

// The tags of the DNG standard that describe a RAW file's sensor data and how
// to develop it (its version, levels, colour filter layout, matrices and
// profiles, crop, masked areas, opcode lists, the maker's private data, the
// original RAW file). They mean something only inside a DNG, and DNGVersion
// would make a TIFF output claim to be one. Its tags that describe the camera
// (model names, serial number, lens) stay.
bool IsDngRawDataTag(int tag) {
  return tag == 50706 || tag == 50707 || (tag >= 50710 && tag <= 50734) || (tag >= 50737 && tag <= 50741) || (tag >= 50778 && tag <= 50781) || (tag >= 50827 && tag <= 50834) ||
         tag == 50879 || (tag >= 50931 && tag <= 50942) || (tag >= 50964 && tag <= 50975) || tag == 50981 ||
         tag == 50982 || tag == 51008 || tag == 51009 || tag == 51022 || tag == 51041 ||
         (tag >= 51089 && tag <= 51091) || (tag >= 51107 && tag <= 51114) || tag == 51125 ||
         (tag >= 51177 && tag <= 51184) || (tag >= 52525 && tag <= 52556);
}

}  // namespace

bool IsExifLayoutTag(int tag) {
  if (IsDngRawDataTag(tag)) return true;
  switch (tag) {
    case 254: case 255:                          // subfile kind
    case 258: case 259: case 262: case 266:      // samples, compression, photometric, fill order
    case 264: case 265:                          // halftone cells of a bilevel source
    case 273: case 277: case 278: case 279:      // strips, samples per pixel
    case 284: case 317: case 320:                // planar layout, predictor, palette
    case 288: case 289:                          // free space in the source file
    case 290: case 291: case 300:                // grey and colour response of the source's samples
    case 322: case 323: case 324: case 325:      // tiles
    case 330: case 338: case 339: case 347:      // sub-IFDs, extra samples, sample format, JPEG tables
    case 512: case 513: case 514: case 515: case 517: case 518: case 519: case 520: case 521:
    case 530:                                    // chroma subsampling of the source encoding
    case 33421: case 33422:                      // colour filter array of a RAW file's sensor data
    case kTagExifIfdPointer: case kTagGpsIfdPointer: case kTagInteropIfdPointer:
      return true;
    default:
      return false;
  }
}

TExifItems PrepareExifItems(const TQELMetaData& meta, int outWidth, int outHeight) {
  TExifItems items;
  if (!meta.HasExif) return items;
  for (const TExifTag& tag : meta.ExifTags) {
    TExifItem item;
    if (!ExifTagToItem(tag, item) || IsExifLayoutTag(item.Tag)) continue;
    switch (item.Tag) {
      case kTagOrientation: {
        const int o = meta.Exif.Orientation;
        item = NumberItem(TExifItem{item.Tag, ttShort, 1, {}, item.Ifd}, o >= 1 && o <= 8 ? quint32(o) : 1u);
        break;
      }
      case kTagImageWidth: case kTagPixelX:
        if (outWidth > 0) item = NumberItem(item, quint32(outWidth));
        break;
      case kTagImageLength: case kTagPixelY:
        if (outHeight > 0) item = NumberItem(item, quint32(outHeight));
        break;
      default: break;
    }
    items.append(std::move(item));
  }
  SortKeepingLast(items);
  return items;
}

QByteArray BuildExifTiff(const TExifItems& input, int maxBytes, TExifItems* written) {
  // Sorted by IFD and tag, one item per tag and IFD.
  TExifItems items;
  for (const TExifItem& item : input) {
    if (TiffTypeSize(item.Type) == 0 || item.Count == 0 ||
        item.Value.size() != qint64(item.Count) * TiffTypeSize(item.Type) ||
        item.Value.size() > 0x7FFFFFFF)
      continue;
    if (IsExifLayoutTag(item.Tag)) continue;
    items.append(item);
  }
  SortKeepingLast(items);

  std::array<int, 3> entries{};
  std::array<qint64, 3> data{};
  for (const TExifItem& item : items) {
    ++entries[IfdRank(item.Ifd)];
    data[IfdRank(item.Ifd)] += PaddedData(item);
  }
  if (TiffSize(entries, data) > maxBytes) {
    // Drop the largest values first until the structure fits.
    QList<int> order;
    for (int i = 0; i < items.size(); ++i)
      if (!IsKeptAlways(items[i].Tag)) order.append(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      const qint64 sa = items[a].Value.size(), sb = items[b].Value.size();
      return sa != sb ? sa > sb : items[a].Tag > items[b].Tag;
    });
    QList<bool> dropped(items.size(), false);
    for (int i : order) {
      if (TiffSize(entries, data) <= maxBytes) break;
      dropped[i] = true;
      --entries[IfdRank(items[i].Ifd)];
      data[IfdRank(items[i].Ifd)] -= PaddedData(items[i]);
    }
    TExifItems kept;
    for (int i = 0; i < items.size(); ++i)
      if (!dropped[i]) kept.append(items[i]);
    items = std::move(kept);
  }
  if (written) *written = items;
  if (items.isEmpty() || TiffSize(entries, data) > maxBytes) {
    if (written) written->clear();
    return {};
  }

  // Where each IFD and each value goes: one after the other (IFD0, its
  // values, the Exif IFD, its values, the GPS IFD, its values). A maker note
  // keeps the offset it had in the source, everything else flowing around
  // it, as long as the structure still fits: its own offsets may count from
  // the TIFF header.
  const bool hasExif = entries[1] > 0, hasGps = entries[2] > 0;
  std::array<int, 3> count = entries;
  count[0] += (hasExif ? 1 : 0) + (hasGps ? 1 : 0);
  qsizetype makerNote = -1;
  for (qsizetype i = 0; i < items.size(); ++i)
    if (items[i].Ifd == TExifIfd::Exif && items[i].Tag == kTagMakerNote && PaddedData(items[i]) > 0 &&
        items[i].SourceOffset >= 8)
      makerNote = i;
  std::array<qint64, 3> ifdPos{};
  QList<qint64> valuePos(items.size(), 0);
  auto layout = [&](bool keepMakerNote) {
    qint64 holeStart = 0, holeEnd = 0;
    if (keepMakerNote) {
      holeStart = items[makerNote].SourceOffset;
      // An odd place is kept too; what follows stays on even offsets.
      holeEnd = holeStart + PaddedData(items[makerNote]) + (holeStart & 1);
    }
    qint64 cursor = 8;
    auto place = [&](qint64 size) {
      qint64 at = cursor;
      if (at < holeEnd && at + size > holeStart) at = holeEnd;
      cursor = at + size;
      return at;
    };
    for (int i = 0; i < 3; ++i) {
      if (i > 0 && entries[i] == 0) continue;
      ifdPos[i] = place(2 + 12 * qint64(count[i]) + 4);
      for (qsizetype k = 0; k < items.size(); ++k) {
        if (IfdRank(items[k].Ifd) != i || PaddedData(items[k]) == 0) continue;
        valuePos[k] = keepMakerNote && k == makerNote ? holeStart : place(PaddedData(items[k]));
      }
    }
    return std::max(cursor, holeEnd);
  };
  qint64 size = 0;
  if (makerNote >= 0) size = layout(true);
  if (makerNote < 0 || size > maxBytes) size = layout(false);

  QByteArray out(size, '\0');
  std::memcpy(out.data(), "II*\0", 4);
  Put32(out, 4, quint32(ifdPos[0]));
  std::array<int, 3> next{};
  for (int i = 0; i < 3; ++i)
    if (i == 0 || entries[i] > 0) Put16(out, ifdPos[i], quint16(count[i]));  // next-IFD offsets stay 0
  auto putEntry = [&](int ifd, quint16 tag, quint16 type, quint32 n, qsizetype value, quint32 inlineLong) {
    const qint64 at = ifdPos[ifd] + 2 + 12 * qint64(next[ifd]++);
    Put16(out, at, tag);
    Put16(out, at + 2, type);
    Put32(out, at + 4, n);
    if (value < 0) {
      Put32(out, at + 8, inlineLong);
    } else if (items[value].Value.size() <= 4) {
      PutValue(out, at + 8, items[value]);
    } else {
      Put32(out, at + 8, quint32(valuePos[value]));
      PutValue(out, valuePos[value], items[value]);
    }
  };
  // IFD0 entries in ascending order, the sub-IFD pointers among them.
  bool exifPointerDone = !hasExif, gpsPointerDone = !hasGps;
  for (qsizetype k = 0; k < items.size(); ++k) {
    const TExifItem& item = items[k];
    if (item.Ifd != TExifIfd::Ifd0) continue;
    if (!exifPointerDone && item.Tag > kTagExifIfdPointer) {
      putEntry(0, kTagExifIfdPointer, ttLong, 1, -1, quint32(ifdPos[1]));
      exifPointerDone = true;
    }
    if (!gpsPointerDone && item.Tag > kTagGpsIfdPointer) {
      putEntry(0, kTagGpsIfdPointer, ttLong, 1, -1, quint32(ifdPos[2]));
      gpsPointerDone = true;
    }
    putEntry(0, item.Tag, item.Type, item.Count, k, 0);
  }
  if (!exifPointerDone) putEntry(0, kTagExifIfdPointer, ttLong, 1, -1, quint32(ifdPos[1]));
  if (!gpsPointerDone) putEntry(0, kTagGpsIfdPointer, ttLong, 1, -1, quint32(ifdPos[2]));
  for (qsizetype k = 0; k < items.size(); ++k)
    if (items[k].Ifd != TExifIfd::Ifd0) putEntry(IfdRank(items[k].Ifd), items[k].Tag, items[k].Type, items[k].Count, k, 0);
  return out;
}

QByteArray BuildExifApp1Payload(const TExifItems& items, TExifItems* written) {
  const QByteArray tiff = BuildExifTiff(items, kMaxExifTiffBytes, written);
  if (tiff.isEmpty()) return {};
  return QByteArray(kExifApp1Signature, kExifApp1SignatureSize) + tiff;
}

TTiffExifEntries PrepareTiffExifEntries(const TQELMetaData& meta, int outWidth, int outHeight) {
  TTiffExifEntries entries;
  for (TExifItem& item : PrepareExifItems(meta, outWidth, outHeight)) {
    if (item.Tag == kTagImageWidth || item.Tag == kTagImageLength) continue;
    (item.Ifd == TExifIfd::Ifd0 ? entries.Ifd0 : item.Ifd == TExifIfd::Exif ? entries.Exif : entries.Gps)
        .append(std::move(item));
  }
  return entries;
}
