#include "ImageLoader/metadata/ExifWriter.h"

#include "ImageLoader/metadata/ExifConvert.h"
#include "ImageLoader/metadata/ExifReader.h"
#include "ImageLoader/metadata/MakerNote.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr int kTagImageWidth = 256;
constexpr int kTagImageLength = 257;
constexpr int kTagOrientation = 274;
constexpr int kTagXResolution = 282;
constexpr int kTagYResolution = 283;
constexpr int kTagResolutionUnit = 296;
constexpr int kTagPixelX = 40962;
constexpr int kTagPixelY = 40963;

constexpr int kIfds = 4;  // IFD0, Exif, GPS, interoperability
int IfdRank(TExifIfd ifd) { return int(ifd); }

bool Is(const TExifItem& item, TExifIfd ifd, int tag) { return item.Ifd == ifd && item.Tag == tag; }

bool IsKeptAlways(const TExifItem& item) {
  return Is(item, TExifIfd::Ifd0, kTagOrientation) || Is(item, TExifIfd::Ifd0, kTagImageWidth) ||
         Is(item, TExifIfd::Ifd0, kTagImageLength) || Is(item, TExifIfd::Exif, kTagPixelX) ||
         Is(item, TExifIfd::Exif, kTagPixelY);
}

bool IsMakerNote(const TExifItem& item) { return Is(item, TExifIfd::Exif, kTagMakerNote); }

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

qint64 PaddedData(const TExifItem& item) {
  const qint64 n = item.Value.size();
  return n <= 4 ? 0 : n + (n & 1);
}

// How many entries and value bytes each IFD holds.
struct TShape {
  std::array<int, kIfds> Items{};
  std::array<qint64, kIfds> Data{};

  explicit TShape(const TExifItems& items) {
    for (const TExifItem& item : items) Add(item, 1);
  }
  void Add(const TExifItem& item, int sign) {
    Items[IfdRank(item.Ifd)] += sign;
    Data[IfdRank(item.Ifd)] += sign * PaddedData(item);
  }
  bool HasExifIfd() const { return Items[1] > 0 || Items[3] > 0; }
  // Entries of an IFD, the pointers to its sub-IFDs among them.
  int Entries(int ifd) const {
    switch (ifd) {
      case 0: return Items[0] + (HasExifIfd() ? 1 : 0) + (Items[2] > 0 ? 1 : 0);
      case 1: return Items[1] + (Items[3] > 0 ? 1 : 0);
      default: return Items[ifd];
    }
  }
  bool Written(int ifd) const { return ifd == 0 || Entries(ifd) > 0; }
  qint64 TableSize(int ifd) const { return 2 + 12 * qint64(Entries(ifd)) + 4; }
  qint64 Size() const {
    qint64 size = 8;
    for (int i = 0; i < kIfds; ++i)
      if (Written(i)) size += TableSize(i) + Data[i];
    return size;
  }
};

// Numbers into the output in its byte order.
class TTiffOut {
 public:
  TTiffOut(qint64 size, bool big) : bytes_(size, '\0'), big_(big) {}
  void Put16(qint64 at, quint16 v) {
    if (big_) qToBigEndian(v, bytes_.data() + at);
    else qToLittleEndian(v, bytes_.data() + at);
  }
  void Put32(qint64 at, quint32 v) {
    if (big_) qToBigEndian(v, bytes_.data() + at);
    else qToLittleEndian(v, bytes_.data() + at);
  }
  // A host-order value; undefined bytes (a maker note) go as they are.
  void PutValue(qint64 at, const TExifItem& item) {
    int element = TiffTypeSize(item.Type);
    if (item.Type == ttRational || item.Type == ttSRational) element = 4;
    std::memcpy(bytes_.data() + at, item.Value.constData(), std::size_t(item.Value.size()));
    const bool hostBig = QSysInfo::ByteOrder == QSysInfo::BigEndian;
    if (hostBig == big_ || element < 2) return;
    for (qint64 i = 0; i + element <= item.Value.size(); i += element)
      std::reverse(bytes_.data() + at + i, bytes_.data() + at + i + element);
  }
  QByteArray& Bytes() { return bytes_; }

 private:
  QByteArray bytes_;
  bool big_;
};

void Omit(TExifOmissions* omitted, const TExifItem& item, const QString& reason) {
  if (omitted) omitted->append({item.Tag, item.Ifd, reason});
}

// Drops the largest values (ties: the higher tag) until the structure fits.
void FitInto(TExifItems& items, qint64 maxBytes, TExifOmissions* omitted) {
  TShape shape(items);
  if (shape.Size() <= maxBytes) return;
  QList<qsizetype> order;
  for (qsizetype i = 0; i < items.size(); ++i)
    if (!IsKeptAlways(items[i])) order.append(i);
  std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
    const qint64 sa = items[a].Value.size(), sb = items[b].Value.size();
    return sa != sb ? sa > sb : items[a].Tag > items[b].Tag;
  });
  QList<bool> dropped(items.size(), false);
  for (qsizetype i : order) {
    if (shape.Size() <= maxBytes) break;
    dropped[i] = true;
    shape.Add(items[i], -1);
    Omit(omitted, items[i], QStringLiteral("the EXIF block cannot hold more than %1 bytes").arg(maxBytes));
  }
  TExifItems kept;
  for (qsizetype i = 0; i < items.size(); ++i)
    if (!dropped[i]) kept.append(std::move(items[i]));
  items = std::move(kept);
}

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
    case 34675:                                  // ICC profile: travels with the pixels, not as EXIF
    case kTagExifIfdPointer: case kTagGpsIfdPointer: case kTagInteropIfdPointer:
      return true;
    default:
      return false;
  }
}

QString DescribeExifOmission(const TExifOmission& o) {
  const QString name = o.Ifd == TExifIfd::Exif && o.Tag == kTagMakerNote
                           ? QStringLiteral("MakerNote")
                           : QStringLiteral("%1 tag 0x%2")
                                 .arg(QLatin1String(ExifIfdName(o.Ifd)),
                                      QString::number(o.Tag, 16).toUpper().rightJustified(4, u'0'));
  return name + QStringLiteral(": ") + o.Reason;
}

QString DescribeExifRepair(const TExifItem& item) {
  if (!IsMakerNote(item) || !item.MakerNote || item.MakerNote->Corrected == 0) return {};
  return QStringLiteral("MakerNote: its offsets were %1 bytes off (an editor moved it without them); written corrected")
      .arg(qAbs(item.MakerNote->Corrected));
}

TExifItems PrepareExifItems(const TQELMetaData& meta, int outWidth, int outHeight, TExifOmissions* omitted) {
  TExifItems items;
  if (!meta.HasExif) return items;
  for (const TExifTag& tag : meta.ExifTags) {
    TExifItem item;
    QString whyNot;
    if (!ExifTagToItem(tag, item, &whyNot)) {
      if (!whyNot.isEmpty() && tag.Tag >= 0 && tag.Tag <= 0xFFFF)
        Omit(omitted, TExifItem{quint16(tag.Tag), 0, 0, {}, tag.Ifd ? *tag.Ifd : ExifIfdOfTag(tag.Tag)}, whyNot);
      continue;
    }
    if (IsExifLayoutTag(item.Tag)) continue;
    if (Is(item, TExifIfd::Ifd0, kTagOrientation)) {
      const int o = meta.Exif.Orientation;
      item = NumberItem(TExifItem{item.Tag, ttShort, 1, {}, item.Ifd}, o >= 1 && o <= 8 ? quint32(o) : 1u);
    } else if (Is(item, TExifIfd::Ifd0, kTagImageWidth) || Is(item, TExifIfd::Exif, kTagPixelX)) {
      if (outWidth > 0) item = NumberItem(item, quint32(outWidth));
    } else if (Is(item, TExifIfd::Ifd0, kTagImageLength) || Is(item, TExifIfd::Exif, kTagPixelY)) {
      if (outHeight > 0) item = NumberItem(item, quint32(outHeight));
    }
    items.append(std::move(item));
  }
  SortKeepingLast(items);
  return items;
}

QByteArray BuildExifTiff(const TExifItems& input, int maxBytes, TExifItems* written, TExifOmissions* omitted,
                         qint64 tiffFileOffset) {
  if (written) written->clear();
  // Sorted by IFD and tag, one item per tag and IFD.
  TExifItems items;
  for (const TExifItem& item : input) {
    if (IsExifLayoutTag(item.Tag)) continue;
    if (TiffTypeSize(item.Type) == 0 || item.Value.size() != qint64(item.Count) * TiffTypeSize(item.Type) ||
        item.Value.size() > 0x7FFFFFFF) {
      Omit(omitted, item, QStringLiteral("its value does not match its type"));
      continue;
    }
    if (IsMakerNote(item) && item.MakerNote && item.MakerNote->Broken) {
      Omit(omitted, item, QStringLiteral("it cannot be copied valid: ") + item.MakerNote->Problem);
      continue;
    }
    items.append(item);
  }
  SortKeepingLast(items);
  FitInto(items, maxBytes, omitted);
  if (items.isEmpty()) return {};

  const TShape shape(items);
  qsizetype makerNote = -1;
  for (qsizetype i = 0; i < items.size(); ++i)
    if (IsMakerNote(items[i]) && PaddedData(items[i]) > 0) makerNote = i;
  const TMakerNoteInfo* note = makerNote >= 0 ? items[makerNote].MakerNote.get() : nullptr;
  // A note without a byte-order mark of its own is read in the order of the
  // structure holding it.
  const bool big = note && note->SourceBigEndian;
  // Where each IFD and each value goes: one after the other (IFD0, its
  // values, the Exif IFD, its values, then GPS and interoperability). A
  // maker note whose offsets may count from the TIFF header keeps the offset
  // it had in the source, everything else flowing around it, as long as the
  // structure still fits.
  const bool mayKeepPlace = makerNote >= 0 && items[makerNote].SourceOffset >= 8 &&
                            (!note || !note->Parsed || note->CountsFromTiffHeader);
  std::array<qint64, kIfds> ifdPos{};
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
    for (int i = 0; i < kIfds; ++i) {
      if (!shape.Written(i)) continue;
      ifdPos[i] = place(shape.TableSize(i));
      for (qsizetype k = 0; k < items.size(); ++k) {
        if (IfdRank(items[k].Ifd) != i || PaddedData(items[k]) == 0) continue;
        valuePos[k] = keepMakerNote && k == makerNote ? holeStart : place(PaddedData(items[k]));
      }
    }
    return std::max(cursor, holeEnd);
  };
  // Not at any price: a note that lay deep in a large source (a camera RAW
  // file) would leave megabytes of nothing before it.
  const qint64 keepLimit = std::min<qint64>(maxBytes, kMaxExifTiffBytes);
  qint64 size = mayKeepPlace ? layout(true) : 0;
  if (!mayKeepPlace || size > keepLimit) size = layout(false);
  // The note's offsets follow it: those counting from the TIFF header by
  // the distance it moved (none where it kept its place), those counting
  // from the file's start by that and by the structure's new place.
  const qint64 moved = makerNote >= 0 ? valuePos[makerNote] - qint64(items[makerNote].SourceOffset) : 0;
  if (makerNote >= 0 && note &&
      !ShiftMakerNoteOffsets(items[makerNote].Value, *note, moved, moved + tiffFileOffset - note->TiffFileOffset)) {
    // Cannot happen for a note the reader scanned; never written broken.
    TExifItems without = items;
    Omit(omitted, without[makerNote], QStringLiteral("its offsets cannot be moved"));
    without.remove(makerNote);
    return BuildExifTiff(without, maxBytes, written, omitted, tiffFileOffset);
  }

  TTiffOut out(size, big);
  std::memcpy(out.Bytes().data(), big ? "MM\0*" : "II*\0", 4);
  out.Put32(4, quint32(ifdPos[0]));
  std::array<int, kIfds> next{};
  for (int i = 0; i < kIfds; ++i)
    if (shape.Written(i)) out.Put16(ifdPos[i], quint16(shape.Entries(i)));  // next-IFD offsets stay 0
  auto putEntry = [&](int ifd, quint16 tag, quint16 type, quint32 n, qsizetype value, quint32 inlineLong) {
    const qint64 at = ifdPos[ifd] + 2 + 12 * qint64(next[ifd]++);
    out.Put16(at, tag);
    out.Put16(at + 2, type);
    out.Put32(at + 4, n);
    if (value < 0) {
      out.Put32(at + 8, inlineLong);
    } else if (items[value].Value.size() <= 4) {
      out.PutValue(at + 8, items[value]);
    } else {
      out.Put32(at + 8, quint32(valuePos[value]));
      out.PutValue(valuePos[value], items[value]);
    }
  };
  // The pointers to sub-IFDs, each in its parent IFD.
  struct TPointer {
    int Parent;
    quint16 Tag;
    int Target;
  };
  const TPointer pointers[] = {{0, kTagExifIfdPointer, 1}, {0, kTagGpsIfdPointer, 2}, {1, kTagInteropIfdPointer, 3}};
  for (int ifd = 0; ifd < kIfds; ++ifd) {
    if (!shape.Written(ifd)) continue;
    // Entries in ascending order, the pointers among them.
    QList<TPointer> pending;
    for (const TPointer& p : pointers)
      if (p.Parent == ifd && shape.Written(p.Target)) pending.append(p);
    auto putPointersBelow = [&](int tag) {
      while (!pending.isEmpty() && pending.front().Tag < tag) {
        putEntry(ifd, pending.front().Tag, ttLong, 1, -1, quint32(ifdPos[pending.front().Target]));
        pending.removeFirst();
      }
    };
    for (qsizetype k = 0; k < items.size(); ++k) {
      if (IfdRank(items[k].Ifd) != ifd) continue;
      putPointersBelow(items[k].Tag);
      putEntry(ifd, items[k].Tag, items[k].Type, items[k].Count, k, 0);
    }
    putPointersBelow(0x10000);
  }
  if (written) *written = items;
  return out.Bytes();
}

QByteArray BuildExifApp1Payload(const TExifItems& items, TExifItems* written, TExifOmissions* omitted,
                                qint64 payloadFileOffset) {
  const QByteArray tiff =
      BuildExifTiff(items, kMaxExifTiffBytes, written, omitted, payloadFileOffset + kExifApp1SignatureSize);
  if (tiff.isEmpty()) return {};
  return QByteArray(kExifApp1Signature, kExifApp1SignatureSize) + tiff;
}

QByteArray BuildTiffOutputExif(const TExifItems& items, TExifItems* written, TExifOmissions* omitted) {
  TExifItems kept;
  for (const TExifItem& item : items) {
    // Exif records these for compressed files only: the source's JPEG
    // encoding and size, and the DCF rules a JPEG follows; a TIFF states its
    // own size.
    if (item.Ifd == TExifIfd::Exif && (item.Tag == 0x9101 || item.Tag == 0x9102 || item.Tag == kTagPixelX ||
                                       item.Tag == kTagPixelY))
      continue;
    if (item.Ifd == TExifIfd::Interop && item.Tag == 0x0001) continue;
    if (item.Ifd == TExifIfd::Ifd0) {
      if (item.Tag == kTagImageWidth || item.Tag == kTagImageLength) continue;
      if (item.Tag == kTagResolutionUnit) {
        const quint32 unit = item.Type == ttShort  ? qFromUnaligned<quint16>(item.Value.constData())
                             : item.Type == ttLong ? qFromUnaligned<quint32>(item.Value.constData())
                                                   : 0;
        if (item.Count != 1 || unit < 1 || unit > 3) {
          Omit(omitted, item,
               QStringLiteral("a TIFF's ResolutionUnit must be 1, 2 or 3, not %1").arg(item.Count == 1 ? unit : 0));
          continue;
        }
      }
      if (item.Tag == kTagXResolution || item.Tag == kTagYResolution) {
        const bool positive = item.Type == ttRational && item.Count == 1 &&
                              qFromUnaligned<quint32>(item.Value.constData()) > 0 &&
                              qFromUnaligned<quint32>(item.Value.constData() + 4) > 0;
        if (!positive) {
          Omit(omitted, item, QStringLiteral("a TIFF's resolution must be a positive fraction"));
          continue;
        }
      }
    }
    kept.append(item);
  }
  return BuildExifTiff(kept, kMaxTiffOutputExifBytes, written, omitted);
}
