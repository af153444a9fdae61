#include "ImageLoader/metadata/MakerNote.h"

#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace {

constexpr int kMaxNoteEntries = 1024;   // per IFD
constexpr int kMaxNoteIfds = 64;        // the note's IFD and its sub-IFDs
constexpr int kMaxSubIfdDepth = 3;
// Cameras put a note's first value right after its IFD: past the next-IFD
// offset, some after a few spare bytes.
constexpr qint64 kSnugGap = 32;

// The makers whose notes point at blocks by plain numbers (MakerNote.h).
enum class TMaker : quint8 { Other, Nikon, Olympus, Minolta, Pentax, Casio, Sigma, Canon };

// Where a note's IFD lies and what its offsets count from, as the makers'
// headers tell it.
struct TNoteLayout {
  qint64 IfdAt = 0;          // counted from the note's first byte
  bool HeaderBased = true;   // offsets count from the TIFF header ...
  qint64 OriginAt = 0;       // ... or from this point of the note
  int Order = -1;            // -1: the source's byte order; 0 little; 1 big
  bool Known = false;        // a maker's header was recognised
  bool OwnTiffHeader = false;  // offsets count from a TIFF header inside the note
  TMaker Maker = TMaker::Other;
};

// Nikon's notes point to their preview and scan IFDs by LONG entries, not
// IFD ones; the scan IFD often holds no entry and lies just past the bytes
// the note declares.
bool IsNikonIfdPointer(quint16 tag) { return tag == 0x0011 || tag == 0x0e10; }

// A block pointed to by a LONG entry (its start, counted as the note's
// values are) beside one of its length, in the same IFD.
struct TPointedBlock {
  quint16 Start, Length;
};

QList<TPointedBlock> PointedBlocks(TMaker maker) {
  switch (maker) {
    // The preview image: in the main IFD (0x0088, 0x1036, the zoomed one
    // 0x0f04) or the camera settings IFD (0x0101).
    case TMaker::Olympus: return {{0x0088, 0x0089}, {0x0101, 0x0102}, {0x0f04, 0x0f05}, {0x1036, 0x1037}};
    case TMaker::Minolta: return {{0x0088, 0x0089}};
    case TMaker::Nikon: return {{0x0201, 0x0202}};  // in the preview IFD
    case TMaker::Pentax:
    case TMaker::Casio: return {{0x0004, 0x0003}};
    case TMaker::Sigma: return {{0x001a, 0x001b}};
    default: return {};
  }
}

// Canon's original decision data: a LONG offset in the note's IFD that
// counts from the start of the file (in a TIFF file, its header).
constexpr quint16 kCanonDecisionData = 0x0083;
// The block opens with four 0xFF bytes and its version: at least so much
// must come with the note.
constexpr qint64 kDecisionDataHead = 8;

// The maker of a note without a header, from the camera's Make.
TMaker MakerOfMake(const QByteArray& make) {
  const QByteArray m = make.trimmed().toUpper();
  if (m.startsWith("NIKON")) return TMaker::Nikon;
  if (m.startsWith("CANON")) return TMaker::Canon;
  if (m.startsWith("MINOLTA") || m.startsWith("KONICA MINOLTA")) return TMaker::Minolta;
  if (m.startsWith("PENTAX") || m.startsWith("ASAHI")) return TMaker::Pentax;
  return TMaker::Other;
}

bool StartsWith(const QByteArray& head, const char* text, int n) {
  return head.size() >= n && std::memcmp(head.constData(), text, std::size_t(n)) == 0;
}

// 0 for "II", 1 for "MM", -1 for neither.
int OrderMark(const QByteArray& head, int at) {
  if (head.size() < at + 2) return -1;
  if (head[at] == 'I' && head[at + 1] == 'I') return 0;
  if (head[at] == 'M' && head[at + 1] == 'M') return 1;
  return -1;
}

quint32 U32At(const QByteArray& head, int at, bool big) {
  return big ? qFromBigEndian<quint32>(head.constData() + at) : qFromLittleEndian<quint32>(head.constData() + at);
}

// The layout of a note from its first bytes.
TNoteLayout Locate(const QByteArray& head) {
  TNoteLayout l;
  l.Known = true;
  auto markedNoteBased = [&](int markAt, qint64 ifdAt) {
    l.Order = OrderMark(head, markAt);
    if (l.Order < 0) return false;
    l.IfdAt = ifdAt;
    l.HeaderBased = false;
    return true;
  };
  // A TIFF header of its own: offsets count from it.
  auto embeddedTiff = [&](int at) {
    const int order = OrderMark(head, at);
    if (order < 0 || head.size() < at + 8) return false;
    const bool big = order == 1;
    const quint16 magic = big ? qFromBigEndian<quint16>(head.constData() + at + 2)
                              : qFromLittleEndian<quint16>(head.constData() + at + 2);
    if (magic != 42) return false;
    l.Order = order;
    l.HeaderBased = false;
    l.OriginAt = at;
    l.OwnTiffHeader = true;
    l.IfdAt = at + qint64(U32At(head, at + 4, big));
    return true;
  };
  if (StartsWith(head, "Nikon\0\x02", 7) && embeddedTiff(10)) {
    l.Maker = TMaker::Nikon;
    return l;
  }
  l.Maker = TMaker::Olympus;
  if (StartsWith(head, "OLYMPUS\0", 8) && markedNoteBased(8, 12)) return l;
  if (StartsWith(head, "OM SYSTEM\0", 10) && markedNoteBased(12, 16)) return l;
  l.Maker = TMaker::Other;
  if (StartsWith(head, "Apple iOS\0", 10) && markedNoteBased(12, 14)) return l;
  l.Maker = TMaker::Pentax;
  if (StartsWith(head, "PENTAX \0", 8) && markedNoteBased(8, 10)) return l;
  if (StartsWith(head, "AOC\0", 4) && markedNoteBased(4, 6)) return l;
  l.Maker = TMaker::Other;
  if ((StartsWith(head, "FUJIFILM", 8) || StartsWith(head, "GENERALE", 8)) && head.size() >= 12) {
    l.Order = 0;
    l.HeaderBased = false;
    l.IfdAt = U32At(head, 8, false);
    return l;
  }
  struct THeaderBased {
    const char* Signature;
    int Size;
    qint64 IfdAt;
    TMaker Maker;
  };
  // Minolta's, Epson's and Agfa's notes with a header are Olympus's kind.
  static const THeaderBased kHeaderBased[] = {
      {"Nikon\0\x01", 7, 8, TMaker::Nikon},       {"OLYMP\0", 6, 8, TMaker::Olympus},
      {"EPSON\0", 6, 8, TMaker::Olympus},         {"MINOL\0", 6, 8, TMaker::Olympus},
      {"CAMER\0", 6, 8, TMaker::Olympus},         {"AGFA \0", 6, 8, TMaker::Olympus},
      {"Panasonic\0", 10, 12, TMaker::Other},     {"SONY DSC ", 9, 12, TMaker::Other},
      {"SONY CAM ", 9, 12, TMaker::Other},         {"SONY MOBILE", 11, 12, TMaker::Other},
      {"SIGMA\0", 6, 10, TMaker::Sigma},          {"FOVEON\0", 7, 10, TMaker::Sigma},
      {"QVC\0", 4, 6, TMaker::Casio},             {"AOC\0", 4, 6, TMaker::Pentax},
  };
  for (const THeaderBased& h : kHeaderBased)
    if (StartsWith(head, h.Signature, h.Size)) {
      l.IfdAt = h.IfdAt;
      l.Maker = h.Maker;
      return l;
    }
  for (int at : {6, 8, 10, 12})
    if (embeddedTiff(at)) return l;
  // No header: an IFD at the note's start (Canon, Minolta and others), if
  // anything.
  l = TNoteLayout{};
  return l;
}

// What a scan of a note needs to know of it and of its structure.
struct TNoteSetting {
  const TExifReadAt& Read;
  qint64 SourceSize;
  qint64 NoteStart, DeclaredEnd;
  qint64 MaxSpan;
  TMaker Maker;
  qint64 TiffFileOffset;  // where the structure's TIFF header lies in its file
};

class TNoteScanner {
 public:
  explicit TNoteScanner(const TNoteSetting& setting)
      : read_(setting.Read), size_(setting.SourceSize), noteStart_(setting.NoteStart),
        declaredEnd_(setting.DeclaredEnd), maxSpan_(setting.MaxSpan), maker_(setting.Maker),
        tiffFileOffset_(setting.TiffFileOffset) {}

  // Reads the note's IFD at `at`. Strict: every entry must make sense, or it
  // is no IFD; otherwise entries of unknown types are passed over.
  // entryBased: each offset counts from its own entry (origin unused).
  bool Scan(qint64 at, bool big, bool headerBased, qint64 origin, bool entryBased, bool strict) {
    big_ = big;
    headerBased_ = headerBased && !entryBased;
    origin_ = origin;
    entryBased_ = entryBased;
    return ReadIfd(at, strict, false, 0);
  }

  bool Broken() const { return !problem_.isEmpty(); }
  const QString& Problem() const { return problem_; }
  // Why a block the note points to cannot go with it; empty when all can.
  const QString& Unkept() const { return unkept_; }
  qint64 End() const { return end_; }
  const QList<qint64>& OffsetFields() const { return fields_; }
  const QList<qint64>& FileOffsetFields() const { return fileFields_; }
  // Of the note's own IFD: where its table ends (without the next-IFD
  // offset), where its first value starts and where its last one ends.
  qint64 TableEnd() const { return tableEnd_; }
  qint64 FirstValue() const { return firstValue_; }
  qint64 LastValueEnd() const { return lastValueEnd_; }

 private:
  // What a block read as an IFD may add, taken back when it is none.
  struct TState {
    qint64 End;
    qsizetype Fields;
    QSet<qint64> Visited;
    QString Unkept;
  };
  TState Saved() const { return {end_, fields_.size(), visited_, unkept_}; }
  void Restore(const TState& saved) {
    end_ = saved.End;
    fields_.resize(saved.Fields);
    visited_ = saved.Visited;
    unkept_ = saved.Unkept;
  }

  quint16 U16(const char* p) const { return big_ ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p); }
  quint32 U32(const char* p) const { return big_ ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p); }

  static qint64 TypeSize(quint16 type) { return type == 13 ? 4 : TiffTypeSize(type); }

  // A block the note points at lies after the note's start and inside the
  // source; false (with the reason noted unless probing) otherwise.
  bool Inside(qint64 at, qint64 n, bool probing) {
    if (at >= noteStart_ && n >= 0 && at <= size_ && n <= size_ - at) return true;
    if (!probing && problem_.isEmpty())
      problem_ = at < noteStart_ ? QStringLiteral("its entries point before the note")
                                 : QStringLiteral("its entries point beyond the source's EXIF data");
    return false;
  }

  // The entry of `tag` in an IFD's table, or null.
  const char* FindEntry(const QByteArray& table, int n, quint16 tag) const {
    for (int i = 0; i < n; ++i)
      if (U16(table.constData() + 12 * i) == tag) return table.constData() + 12 * i;
    return nullptr;
  }

  // The blocks the maker's IFD at `at` points to by plain numbers: each
  // goes with the note, or is said not to.
  void ReadPointedBlocks(qint64 at, const QByteArray& table, int n, int depth) {
    const auto fieldOf = [&](const char* e) { return at + 2 + (e - table.constData()) + 8; };
    for (const TPointedBlock& b : PointedBlocks(maker_)) {
      const char* start = FindEntry(table, n, b.Start);
      const char* length = FindEntry(table, n, b.Length);
      if (!start || !length || U16(start + 2) != ttLong || U32(start + 4) != 1 || U32(length + 4) != 1) continue;
      const quint16 lengthType = U16(length + 2);
      if (lengthType != ttLong && lengthType != ttShort) continue;
      const qint64 bytes = lengthType == ttLong ? qint64(U32(length + 8)) : qint64(U16(length + 8));
      if (U32(start + 8) == 0 || bytes == 0) continue;  // no block
      const qint64 field = fieldOf(start);
      const qint64 target = (entryBased_ ? field - 8 : origin_) + U32(start + 8);
      if (target < noteStart_ || target > size_ || bytes > size_ - target) {
        Unkept(target < noteStart_ ? QStringLiteral("its preview image lies before the note")
                                   : QStringLiteral("its preview image lies beyond the source's EXIF data"));
        continue;
      }
      end_ = std::max(end_, target + bytes);
      if (headerBased_) fields_.append(field);
    }
    if (maker_ != TMaker::Canon || depth != 0 || !headerBased_) return;
    // Canon's original decision data counts from the file's start; it is
    // kept only where it lies in the note.
    const char* data = FindEntry(table, n, kCanonDecisionData);
    if (!data || U16(data + 2) != ttLong || U32(data + 4) != 1 || U32(data + 8) == 0) return;
    const qint64 target = origin_ + qint64(U32(data + 8)) - tiffFileOffset_;
    const qint64 noteEnd = std::min(std::max(end_, declaredEnd_), size_);
    if (target < noteStart_ || target + kDecisionDataHead > noteEnd) {
      Unkept(QStringLiteral("its original decision data lies outside the note"));
      return;
    }
    fileFields_.append(fieldOf(data));
  }

  // A block pointed to that cannot go with the note: the reading stands,
  // the note cannot be kept true.
  void Unkept(const QString& why) {
    if (unkept_.isEmpty()) unkept_ = why;
  }

  // Probing: a block that may hold a sub-IFD; an entry pointing outside
  // then says it holds none, rather than that the note is broken.
  bool ReadIfd(qint64 at, bool strict, bool probing, int depth) {
    if (visited_.contains(at)) return true;
    if (visited_.size() >= kMaxNoteIfds || depth > kMaxSubIfdDepth) return !strict;
    char countBytes[2];
    if (!Inside(at, 2, true) || !read_(at, 2, countBytes)) return false;
    const int n = U16(countBytes);
    if (n == 0 || n > kMaxNoteEntries || !Inside(at, 2 + 12 * qint64(n), true)) return false;
    QByteArray table(12 * n, Qt::Uninitialized);
    if (!read_(at + 2, table.size(), table.data())) return false;
    if (strict)
      for (int i = 0; i < n; ++i) {
        const char* e = table.constData() + 12 * i;
        const quint16 type = U16(e + 2);
        if (TypeSize(type) == 0 || qint64(U32(e + 4)) * TypeSize(type) > maxSpan_) return false;
      }
    visited_.insert(at);
    const bool own = depth == 0 && !probing;
    if (own) tableEnd_ = at + 2 + 12 * qint64(n);
    end_ = std::max(end_, std::min(size_, at + 2 + 12 * qint64(n) + 4));
    for (int i = 0; i < n; ++i) {
      const char* e = table.constData() + 12 * i;
      const quint16 type = U16(e + 2);
      const qint64 typeSize = TypeSize(type);
      if (typeSize == 0) continue;
      const qint64 bytes = qint64(U32(e + 4)) * typeSize;
      const qint64 field = at + 2 + 12 * qint64(i) + 8;
      if (bytes <= 4) {
        if (maker_ == TMaker::Nikon && type == ttLong && bytes == 4 && IsNikonIfdPointer(U16(e))) {
          PointedIfd(field, (entryBased_ ? field - 8 : origin_) + U32(e + 8), depth + 1);
          continue;
        }
        if (type == 13 && bytes == 4) {
          // A sub-IFD: its entries count from the same origin.
          const qint64 target = (entryBased_ ? field - 8 : origin_) + U32(e + 8);
          if (!Inside(target, 2, probing)) return false;
          if (headerBased_) fields_.append(field);
          if (!ReadIfd(target, false, probing, depth + 1) && (strict || Broken())) return false;
        }
        continue;
      }
      const qint64 target = (entryBased_ ? field - 8 : origin_) + U32(e + 8);
      if (!Inside(target, bytes, probing)) return false;
      if (headerBased_) fields_.append(field);
      end_ = std::max(end_, target + bytes);
      if (own) {
        firstValue_ = std::min(firstValue_, target);
        lastValueEnd_ = std::max(lastValueEnd_, target + bytes);
      }
      // Some makers keep a sub-IFD as a block of bytes (Olympus); its values
      // may lie past the block. Taken for one only when it reads as one whole.
      if (depth < kMaxSubIfdDepth && bytes >= 2 + 12 && (type == ttUndefined || type == ttByte || type == ttLong))
        Probe(target, depth + 1);
    }
    // Every entry made sense: this is one of the note's IFDs.
    ReadPointedBlocks(at, table, n, depth);
    return true;
  }

  // A LONG entry at `field` that points to a sub-IFD: the IFD moves with
  // the note (an empty one too), or, when it cannot be read, the entry is
  // taken for a plain number.
  void PointedIfd(qint64 field, qint64 at, int depth) {
    char countBytes[2];
    if (!Inside(at, 2, true) || !read_(at, 2, countBytes)) return;
    if (U16(countBytes) == 0) {
      end_ = std::max(end_, std::min(size_, at + 2 + 4));
    } else {
      const TState saved = Saved();
      if (!ReadIfd(at, true, true, depth)) {
        Restore(saved);
        return;
      }
    }
    if (headerBased_) fields_.append(field);
  }

  void Probe(qint64 at, int depth) {
    const TState saved = Saved();
    if (!ReadIfd(at, true, true, depth)) Restore(saved);
  }

  const TExifReadAt& read_;
  const qint64 size_;
  const qint64 noteStart_;
  const qint64 declaredEnd_;
  const qint64 maxSpan_;
  const TMaker maker_;
  const qint64 tiffFileOffset_;
  bool big_ = false;
  bool headerBased_ = true;
  qint64 origin_ = 0;
  bool entryBased_ = false;
  qint64 end_ = 0;
  qint64 tableEnd_ = 0;
  qint64 firstValue_ = std::numeric_limits<qint64>::max();
  qint64 lastValueEnd_ = 0;
  QList<qint64> fields_;
  QList<qint64> fileFields_;
  QSet<qint64> visited_;
  QString problem_;
  QString unkept_;
};

}  // namespace

namespace {

// One reading of a note's offsets: from the TIFF header (plus Shift, for a
// note an editor moved without them) or from a point of the note.
struct TBase {
  bool HeaderBased = true;
  qint64 Origin = 0;
  qint64 Shift = 0;  // HeaderBased only: Origin
  bool EntryBased = false;  // each offset counts from its own entry instead
};

// What one reading gives.
struct TReading {
  TBase Base;
  bool Ifd = false;        // the note's IFD was read (Broken or not)
  bool Broken = false;
  bool Plausible = false;  // no value overlaps the note's own IFD table
  bool Snug = false;       // and the first one follows it closely
  QString Problem;
  qint64 End = 0;
  qint64 LastValueEnd = 0;
  QList<qint64> Fields;
  QList<qint64> FileFields;
  QString Unkept;  // a block pointed to that cannot go with the note
};

TReading ReadWith(const TNoteSetting& setting, qint64 ifdAt, bool big, bool strict, const TBase& base) {
  TNoteScanner scanner(setting);
  TReading r;
  r.Base = base;
  const bool ok = scanner.Scan(ifdAt, big, base.HeaderBased, base.Origin, base.EntryBased, strict);
  r.Broken = scanner.Broken();
  r.Ifd = ok || r.Broken;
  if (!ok) {
    r.Problem = scanner.Problem();
    return r;
  }
  r.Plausible = scanner.FirstValue() >= scanner.TableEnd();
  r.Snug = r.Plausible && (scanner.FirstValue() == std::numeric_limits<qint64>::max() ||
                           scanner.FirstValue() - scanner.TableEnd() <= kSnugGap);
  r.End = scanner.End();
  r.LastValueEnd = scanner.LastValueEnd();
  r.Fields = scanner.OffsetFields();
  r.FileFields = scanner.FileOffsetFields();
  r.Unkept = scanner.Unkept();
  return r;
}

}  // namespace

TMakerNoteScan ScanMakerNote(const TExifReadAt& read, const TMakerNoteSource& source, quint32 offset,
                             quint32 declaredSize, qint64 maxSpan) {
  const qint64 sourceSize = source.Size;
  const bool sourceBigEndian = source.BigEndian;
  TMakerNoteScan scan;
  TMakerNoteInfo& info = scan.Info;
  info.SourceBigEndian = sourceBigEndian;
  info.NoteBigEndian = sourceBigEndian;
  info.CountsFromTiffHeader = true;
  info.DeclaredSize = declaredSize;
  info.TiffFileOffset = source.TiffFileOffset;
  const qint64 noteStart = offset;
  scan.End = noteStart + declaredSize;
  QByteArray head(qint64(std::min<quint32>(declaredSize, 32)), Qt::Uninitialized);
  if (head.size() < 2 || !read(noteStart, head.size(), head.data())) return scan;

  TNoteLayout layout = Locate(head);
  if (!layout.Known) layout.Maker = MakerOfMake(source.Make);
  const TNoteSetting setting{read, sourceSize, noteStart, noteStart + qint64(declaredSize), maxSpan, layout.Maker,
                             source.TiffFileOffset};
  // Without a header the note must be an IFD beyond doubt, in either byte
  // order, its table within the declared bytes.
  QList<bool> orders;
  if (layout.Order >= 0) orders = {layout.Order == 1};
  else if (layout.Known) orders = {sourceBigEndian};
  else orders = {sourceBigEndian, !sourceBigEndian};
  for (const bool big : orders) {
    if (!layout.Known) {
      // One entry could be chance; a camera writes dozens.
      char countBytes[2];
      if (!read(noteStart, 2, countBytes)) break;
      const int n = big ? qFromBigEndian<quint16>(countBytes) : qFromLittleEndian<quint16>(countBytes);
      if (n < 2 || 2 + 12 * qint64(n) > declaredSize) continue;
    }
    const qint64 ifdAt = noteStart + layout.IfdAt;
    const bool strict = !layout.Known;
    auto readWith = [&](const TBase& base) {
      return ReadWith(setting, ifdAt, big, strict, base);
    };
    // The reading the maker's layout gives.
    const TBase usual = layout.HeaderBased ? TBase{} : TBase{false, noteStart + layout.OriginAt, 0};
    TReading first = readWith(usual);
    if (!first.Ifd) continue;  // not an IFD in this byte order
    // A note without a header may end in a copy of a TIFF header holding
    // the offset the camera wrote it at (Canon). An editor that moved the
    // note without fixing its offsets left them off by the distance moved,
    // which that copy tells - unless the offsets, taken as they are, end
    // exactly at the copy (an editor that fixed them and not the copy).
    // Readers go by it; so do we, and the note is written corrected.
    qint64 footerField = -1;
    std::optional<TReading> moved;
    if (!layout.Known && declaredSize >= 2 + 12 * 2 + 8) {
      char footer[8];
      if (read(noteStart + declaredSize - 8, 8, footer) &&
          std::memcmp(footer, big ? "MM\0*" : "II*\0", 4) == 0) {
        const qint64 wroteAt = big ? qFromBigEndian<quint32>(footer + 4) : qFromLittleEndian<quint32>(footer + 4);
        const qint64 shift = noteStart - wroteAt;
        const qint64 slack = noteStart + declaredSize - 8 - first.LastValueEnd;
        if (shift == 0) {
          footerField = noteStart + declaredSize - 4;
        } else if (first.Broken || (slack != 0 && slack != 1)) {
          TReading r = readWith(TBase{true, shift, shift});
          if (r.Plausible && !r.Broken) {
            footerField = noteStart + declaredSize - 4;
            moved = std::move(r);
          }
        }
      }
    }
    // Some makers count from the TIFF header in one model and from the note
    // in the next (Pentax, Samsung): of the readings the one whose
    // values follow the IFD's table, as cameras write them, is taken, else
    // one whose values at least do not overlap it, else the usual one. A
    // TIFF header of the note's own leaves no doubt.
    QList<TReading> readings{first};
    if (!layout.OwnTiffHeader) {
      readings.append(readWith(usual.HeaderBased ? TBase{false, noteStart, 0} : TBase{}));
      // A few count each offset from its own entry (Casio-made Pentax
      // notes).
      readings.append(readWith(TBase{false, 0, 0, true}));
    }
    const TReading* chosen = moved ? &*moved : nullptr;
    for (const TReading& r : readings)
      if (!chosen && r.Snug && !r.Broken) chosen = &r;
    for (const TReading& r : readings)
      if (!chosen && r.Plausible && !r.Broken) chosen = &r;
    if (!chosen && !first.Broken) chosen = &readings.front();
    info.NoteBigEndian = big;
    if (!chosen) {
      info.CountsFromTiffHeader = usual.HeaderBased;
      info.Broken = true;
      info.Problem = first.Problem;
      return scan;
    }
    info.CountsFromTiffHeader = chosen->Base.HeaderBased && !chosen->Base.EntryBased;
    if (!chosen->Unkept.isEmpty()) {
      // A pointer that leads where the note cannot go would be left untrue.
      info.Broken = true;
      info.Problem = chosen->Unkept;
      return scan;
    }
    info.Parsed = true;
    scan.End = std::max(scan.End, chosen->End);
    if (scan.End - noteStart > maxSpan) {
      info.Parsed = false;
      info.Broken = true;
      info.Problem = QStringLiteral("the values it points to take more than %1 bytes").arg(maxSpan);
      scan.End = noteStart + declaredSize;
      return scan;
    }
    for (qint64 field : chosen->Fields) info.HeaderOffsets.append(quint32(field - noteStart));
    for (qint64 field : chosen->FileFields) info.FileOffsets.append(quint32(field - noteStart));
    if (info.CountsFromTiffHeader && footerField >= 0) info.HeaderOffsets.append(quint32(footerField - noteStart));
    scan.Shift = chosen->Base.Shift;
    return scan;
  }
  return scan;
}

bool ShiftMakerNoteOffsets(QByteArray& value, const TMakerNoteInfo& info, qint64 delta, qint64 fileDelta) {
  if (!info.Parsed) return true;
  QByteArray moved = value;
  const auto shift = [&](const QList<quint32>& fields, qint64 by) {
    if (by == 0) return true;
    for (quint32 at : fields) {
      if (qint64(at) + 4 > moved.size()) return false;
      char* p = moved.data() + at;
      const qint64 v = qint64(info.NoteBigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p)) + by;
      if (v < 0 || v > 0xFFFFFFFFll) return false;
      if (info.NoteBigEndian) qToBigEndian(quint32(v), p);
      else qToLittleEndian(quint32(v), p);
    }
    return true;
  };
  if (!shift(info.CountsFromTiffHeader ? info.HeaderOffsets : QList<quint32>{}, delta) ||
      !shift(info.FileOffsets, fileDelta))
    return false;
  value = std::move(moved);
  return true;
}
