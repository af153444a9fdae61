/*
 * Reads the version record back from an ELF file without loading the whole file. ReadElfSection
 * reads the identification, the ELF header, the section header table and the section-name table
 * one piece at a time through ReadAt, each offset and size checked against the file size, and
 * returns the bytes of the first section with the wanted name. ParseVersionRecord decodes those
 * bytes through Bytes, which reads integers in the byte order the ELF identification reported, and
 * ReadVersionRecord chains the two.
 */
#include "support/VersionRecord.h"

#include <QFile>

#include <cstring>

namespace {

// The ELF section type that occupies no bytes in the file, so its offset and size name nothing to
// read; it is refused both as the name table and as the found section.
constexpr std::uint32_t kShtNobits = 8;
// The header's name-table index value that means the real index is in section 0's link field.
constexpr std::uint32_t kShnXindex = 0xFFFF;
// These caps bound the count of section headers and the size of the name table, so header fields
// cannot ask for huge reads.
constexpr quint64 kMaxSections = 1u << 20;
constexpr quint64 kMaxNameTable = 16u << 20;

class Bytes {
 public:
  Bytes(const QByteArray& b, bool big) : p_(reinterpret_cast<const unsigned char*>(b.constData())), n_(b.size()), big_(big) {}
  quint64 Size() const { return static_cast<quint64>(n_); }
  // Checking off first and then comparing len with Size() - off keeps off + len from overflowing:
  // with size 10, off 8 and len 4 it fails because 4 > 2.
  bool Has(quint64 off, quint64 len) const { return off <= Size() && len <= Size() - off; }
  // Callers check Has() first.
  quint64 U(quint64 off, int len) const {
    quint64 v = 0;
    for (int i = 0; i < len; ++i) {
      // Builds the number most significant byte first: big-endian takes bytes in memory order,
      // little-endian from the last to the first, so bytes 01 02 read little-endian give 0x0201.
      const quint64 byte = p_[off + static_cast<quint64>(big_ ? i : len - 1 - i)];
      v = (v << 8) | byte;
    }
    return v;
  }
  std::uint16_t U16(quint64 off) const { return static_cast<std::uint16_t>(U(off, 2)); }
  std::uint32_t U32(quint64 off) const { return static_cast<std::uint32_t>(U(off, 4)); }
  const unsigned char* At(quint64 off) const { return p_ + off; }

 private:
  const unsigned char* p_;
  qsizetype n_;
  bool big_;
};

bool ReadAt(QFile& f, quint64 fileSize, quint64 off, quint64 len, QByteArray* out) {
  // Same overflow-free bounds test as Bytes::Has; the length is also capped at INT32_MAX, and a
  // short read gives false.
  if (off > fileSize || len > fileSize - off) return false;
  if (len > static_cast<quint64>(INT32_MAX)) return false;
  if (!f.seek(static_cast<qint64>(off))) return false;
  *out = f.read(static_cast<qint64>(len));
  return static_cast<quint64>(out->size()) == len;
}

struct SectionHeader {
  std::uint32_t name = 0;
  std::uint32_t type = 0;
  quint64 offset = 0;
  quint64 size = 0;
  std::uint32_t link = 0;
};

SectionHeader ParseSectionHeader(const Bytes& b, quint64 at, bool is64) {
  SectionHeader h;
  h.name = b.U32(at);
  h.type = b.U32(at + 4);
  // ELF64 keeps offset, size and link at 24, 32 and 40; ELF32 keeps them at 16, 20 and 24.
  if (is64) {
    h.offset = b.U(at + 24, 8);
    h.size = b.U(at + 32, 8);
    h.link = b.U32(at + 40);
  } else {
    h.offset = b.U32(at + 16);
    h.size = b.U32(at + 20);
    h.link = b.U32(at + 24);
  }
  return h;
}

}  // namespace

std::optional<QString> VersionRecord::String(const QString& name) const {
  for (const auto& s : strings) {
    if (s.first.compare(name, Qt::CaseInsensitive) == 0) return s.second;
  }
  return std::nullopt;
}

std::optional<QByteArray> ReadElfSection(const QString& path, const char* name, qint64 maxSize, bool* bigEndian) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const qint64 rawSize = f.size();
  if (rawSize <= 0) return std::nullopt;
  const quint64 fileSize = static_cast<quint64>(rawSize);

  QByteArray ident;
  if (!ReadAt(f, fileSize, 0, 16, &ident)) return std::nullopt;
  if (std::memcmp(ident.constData(), "\x7F" "ELF", 4) != 0) return std::nullopt;
  const char cls = ident[4];
  const char data = ident[5];
  // Byte 4 is the class (1 for 32-bit, 2 for 64-bit) and byte 5 the data order (1 for
  // little-endian, 2 for big-endian); any other value is refused.
  if ((cls != 1 && cls != 2) || (data != 1 && data != 2)) return std::nullopt;
  const bool is64 = cls == 2;
  const bool big = data == 2;
  if (bigEndian) *bigEndian = big;

  QByteArray ehdr;
  if (!ReadAt(f, fileSize, 0, is64 ? 64 : 52, &ehdr)) return std::nullopt;
  const Bytes e(ehdr, big);
  const quint64 shoff = is64 ? e.U(40, 8) : e.U32(32);
  const quint64 shentsize = e.U16(is64 ? 58 : 46);
  quint64 shnum = e.U16(is64 ? 60 : 48);
  std::uint32_t shstrndx = e.U16(is64 ? 62 : 50);
  // Entries larger than the standard size are accepted and stepped over by shentsize; smaller ones
  // cannot hold the fields read.
  const quint64 minEntry = is64 ? 64 : 40;
  if (shoff == 0 || shentsize < minEntry) return std::nullopt;

  // Section 0 carries the real count and name-table index when they do not
  // fit the header's 16-bit fields.
  QByteArray first;
  if (!ReadAt(f, fileSize, shoff, shentsize, &first)) return std::nullopt;
  const SectionHeader zero = ParseSectionHeader(Bytes(first, big), 0, is64);
  if (shnum == 0) shnum = zero.size;
  if (shstrndx == kShnXindex) shstrndx = zero.link;
  if (shnum == 0 || shnum > kMaxSections || shstrndx >= shnum) return std::nullopt;
  // Dividing instead of multiplying checks that the whole table fits after shoff without overflow,
  // so the read below stays in bounds.
  if (shnum > (fileSize - shoff) / shentsize) return std::nullopt;

  QByteArray table;
  if (!ReadAt(f, fileSize, shoff, shnum * shentsize, &table)) return std::nullopt;
  const Bytes t(table, big);
  auto header = [&](quint64 i) { return ParseSectionHeader(t, i * shentsize, is64); };

  const SectionHeader names = header(shstrndx);
  // An empty name table, one over 16 MiB or one with no file bytes gives nullopt.
  if (names.type == kShtNobits || names.size == 0 || names.size > kMaxNameTable) return std::nullopt;
  QByteArray nameTable;
  if (!ReadAt(f, fileSize, names.offset, names.size, &nameTable)) return std::nullopt;

  const quint64 wantLen = std::strlen(name);
  // Starts at 1 because section 0 is the reserved null entry.
  for (quint64 i = 1; i < shnum; ++i) {
    const SectionHeader h = header(i);
    // The name must lie inside the table and end there with its zero.
    if (h.name > static_cast<quint64>(nameTable.size()) ||
        wantLen + 1 > static_cast<quint64>(nameTable.size()) - h.name)
      continue;
    const char* n = nameTable.constData() + h.name;
    // The zero check makes the match exact: a section named ".qel_versionX" fails at n[wantLen].
    if (std::memcmp(n, name, wantLen) != 0 || n[wantLen] != '\0') continue;
    // The first section with the name decides; when it is too large or has no file bytes, the
    // search does not go on to later sections.
    if (h.type == kShtNobits || h.size > static_cast<quint64>(maxSize)) return std::nullopt;
    QByteArray out;
    if (!ReadAt(f, fileSize, h.offset, h.size, &out)) return std::nullopt;
    return out;
  }
  return std::nullopt;
}

std::optional<VersionRecord> ParseVersionRecord(const QByteArray& bytes, bool bigEndian) {
  const Bytes b(bytes, bigEndian);
  if (!b.Has(0, kVersionRecordHeaderSize)) return std::nullopt;
  if (std::memcmp(b.At(0), kVersionRecordMagic, sizeof kVersionRecordMagic) != 0) return std::nullopt;
  const quint64 length = b.U32(8);
  // From here on, length bounds every read, and bytes past it are ignored.
  if (length < kVersionRecordHeaderSize || length > b.Size()) return std::nullopt;
  if (b.U16(12) != 1) return std::nullopt;
  const quint64 pairs = b.U16(14);

  VersionRecord r;
  std::uint32_t* fixed[] = {&r.signature,     &r.strucVersion, &r.fileVersionMS,    &r.fileVersionLS, &r.productVersionMS,
                            &r.productVersionLS, &r.fileFlagsMask, &r.fileFlags,      &r.fileOS,        &r.fileType,
                            &r.fileSubtype,   &r.fileDateMS,   &r.fileDateLS};
  quint64 at = 16;
  for (std::uint32_t* w : fixed) {
    *w = b.U32(at);
    at += 4;
  }
  // at is 68 here and length is at least 68, so the subtraction cannot wrap, and pairs of at most
  // 65535 keeps pairs * 4 small.
  if (pairs * 4 > length - at) return std::nullopt;
  for (quint64 i = 0; i < pairs; ++i, at += 4) r.translations.append({b.U16(at), b.U16(at + 2)});

  // Strings: name, value, name, value, ... up to an empty name or the end.
  auto readZ = [&](quint64& pos, QString* out) {
    // The loop keeps pos below length, so the search covers at least one byte; a text with no zero
    // before length fails the whole record.
    const void* z = std::memchr(b.At(pos), 0, static_cast<size_t>(length - pos));
    if (!z) return false;
    const quint64 len = static_cast<quint64>(static_cast<const unsigned char*>(z) - b.At(pos));
    *out = QString::fromUtf8(reinterpret_cast<const char*>(b.At(pos)), static_cast<qsizetype>(len));
    pos += len + 1;
    return true;
  };
  while (at < length) {
    QString name;
    QString value;
    if (!readZ(at, &name)) return std::nullopt;
    // An empty name ends the strings; reaching length without one also ends them normally.
    if (name.isEmpty()) break;
    // A name with no value after it makes the whole record malformed.
    if (at >= length || !readZ(at, &value)) return std::nullopt;
    r.strings.append({name, value});
  }
  return r;
}

std::optional<VersionRecord> ReadVersionRecord(const QString& path) {
  bool big = false;
  auto section = ReadElfSection(path, kVersionSectionName, 64 * 1024, &big);
  if (!section) return std::nullopt;
  return ParseVersionRecord(*section, big);
}
