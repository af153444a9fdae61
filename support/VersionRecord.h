#pragma once
// The version record that the build embeds in every deliverable (see
// cmake/PtvVersion.cmake), and how it is read back from a file: by parsing
// the ELF headers with every offset and size checked against the file,
// never by loading the file.
//
// The record is the whole content of the ELF section ".qel_version", in the
// byte order of the ELF file:
//
//   offset size
//     0     8   magic "QELVERSN"
//     8     4   length: bytes of the record, header included
//    12     2   layout number, 1
//    14     2   number of translation pairs N
//    16    52   fixed information, 13 words: signature 0xFEEF04BD, layout
//               0x00010000, file version high and low word, product version
//               high and low word (high word = major << 16 | minor, low word =
//               release << 16 | build), flags mask, flags, operating system,
//               file type (1 program, 2 library), subtype, date high and low
//    68   4*N   translation pairs: language identifier, code page (16 bits
//               each); the strings belong to the first pair
//  68+4N  ...   strings up to `length`: pairs of zero-terminated UTF-8 texts,
//               name then value, ended by an empty name
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <optional>

inline constexpr char kVersionSectionName[] = ".qel_version";
inline constexpr char kVersionRecordMagic[8] = {'Q', 'E', 'L', 'V', 'E', 'R', 'S', 'N'};
inline constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
inline constexpr int kVersionRecordHeaderSize = 68;

struct VersionRecord {
  std::uint32_t signature = 0;
  std::uint32_t strucVersion = 0;
  std::uint32_t fileVersionMS = 0;
  std::uint32_t fileVersionLS = 0;
  std::uint32_t productVersionMS = 0;
  std::uint32_t productVersionLS = 0;
  std::uint32_t fileFlagsMask = 0;
  std::uint32_t fileFlags = 0;
  std::uint32_t fileOS = 0;
  std::uint32_t fileType = 0;
  std::uint32_t fileSubtype = 0;
  std::uint32_t fileDateMS = 0;
  std::uint32_t fileDateLS = 0;
  QList<QPair<std::uint16_t, std::uint16_t>> translations;  // language, code page
  QList<QPair<QString, QString>> strings;                   // name, value

  // The value of a string by name (case-insensitive); nullopt when absent.
  std::optional<QString> String(const QString& name) const;
};

// Parses a record from the bytes of its section. nullopt when the bytes are
// not a well-formed record (bad magic, a length beyond the bytes, a
// translation table or a string running past the end).
std::optional<VersionRecord> ParseVersionRecord(const QByteArray& bytes, bool bigEndian = false);

// The contents of the named section of an ELF file (32 or 64 bits, either
// byte order). nullopt when the file cannot be read, is not ELF, is
// malformed, lacks the section, or the section is larger than maxSize.
// *bigEndian tells the file's byte order.
std::optional<QByteArray> ReadElfSection(const QString& path, const char* name, qint64 maxSize,
                                         bool* bigEndian = nullptr);

// ReadElfSection of ".qel_version" followed by ParseVersionRecord.
std::optional<VersionRecord> ReadVersionRecord(const QString& path);
