/*
 * Checks the version-record parser and the reader that finds a record inside a built library file.
 * MakeRecord builds a little-endian record in memory: a header starting with the magic, one
 * translation pair, then zero-terminated key and value strings closed by an extra zero, with the
 * total length at offset 8. The parser must refuse any record whose length, translation count or
 * strings run past its bytes, and it must return on every truncation. The CorruptElf tests feed
 * ReadVersionRecord damaged copies of the probe library. Cut files must yield nothing; for the
 * other damage, the test only requires that the read returns.
 */
#include "support/VersionRecord.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <random>

namespace {

// Gives an empty array when the file cannot be opened, which SetUp then catches through its size
// check.
QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// Writes v little-endian at `at`; the array must already hold those four bytes.
void Put32(QByteArray& b, qsizetype at, quint32 v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A well-formed little-endian record with the given strings.
QByteArray MakeRecord(const QList<QPair<QByteArray, QByteArray>>& strings) {
  QByteArray b(kVersionRecordHeaderSize, '\0');
  std::memcpy(b.data(), kVersionRecordMagic, 8);
  b[12] = 1;
  b[14] = 1;
  // The fixed-info signature at offset 16 and the file version's high word at offset 24 are what
  // the parse test reads back.
  Put32(b, 16, kFixedInfoSignature);
  Put32(b, 24, 0x00010002);
  // One translation pair as two little-endian 16-bit values, which the parse test reads as 0x0409
  // and 1200.
  b.append("\x09\x04\xB0\x04", 4);
  for (const auto& s : strings) {
    b.append(s.first).append('\0').append(s.second).append('\0');
  }
  // The extra zero ends the string list.
  b.append('\0');
  // The length is written last so that it covers every byte appended above.
  Put32(b, 8, static_cast<quint32>(b.size()));
  return b;
}

TEST(VersionRecord, ParsesAWellFormedRecord) {
  const QByteArray b = MakeRecord({{"CompanyName", "Qel"}, {"Comments", ""}, {"FileDescription", "Ä test"}});
  const auto r = ParseVersionRecord(b);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->signature, kFixedInfoSignature);
  EXPECT_EQ(r->fileVersionMS, 0x00010002u);
  ASSERT_EQ(r->translations.size(), 1);
  EXPECT_EQ(r->translations.first().first, 0x0409);
  EXPECT_EQ(r->translations.first().second, 1200);
  // The key lookup ignores case.
  EXPECT_EQ(r->String(QStringLiteral("companyname")), QStringLiteral("Qel"));
  EXPECT_EQ(r->String(QStringLiteral("Comments")), QString());
  EXPECT_EQ(r->String(QStringLiteral("FileDescription")), QString::fromUtf8("Ä test"));
  // A missing key tests false, unlike "Comments", which is present with an empty value.
  EXPECT_FALSE(r->String(QStringLiteral("ProductName")));
}

TEST(VersionRecord, RejectsMalformedRecordsAndSurvivesEveryTruncation) {
  const QByteArray good = MakeRecord({{"CompanyName", "Qel"}, {"ProductName", "Pictavo"}});
  for (qsizetype n = 0; n < good.size(); ++n) {
    QByteArray cut = good.left(n);
    // Each prefix still claims the full length, or below 12 bytes has no complete length field, so
    // every one must be refused.
    EXPECT_FALSE(ParseVersionRecord(cut)) << n;  // the length field points past the end
    if (n >= 12) {
      // With the length rewritten to n, the record claims only what is there, and the parser must
      // stop at the true end.
      Put32(cut, 8, static_cast<quint32>(n));  // claims exactly what is there
      ParseVersionRecord(cut);                  // may parse or not; must not read past it
    }
  }
  QByteArray bad = good;
  bad[0] = 'X';
  EXPECT_FALSE(ParseVersionRecord(bad));
  bad = good;
  bad[14] = '\xFF';  // 255 translation pairs: more than the record holds
  bad[15] = '\xFF';
  EXPECT_FALSE(ParseVersionRecord(bad));
  bad = good;
  // The largest length claims far more than the array holds.
  Put32(bad, 8, 0xFFFFFFFFu);
  EXPECT_FALSE(ParseVersionRecord(bad));
  bad = good;
  // A length of 10 is shorter than the header fields written above.
  Put32(bad, 8, 10);
  EXPECT_FALSE(ParseVersionRecord(bad));
  // A string without its zero before the end of the record.
  bad = good.left(good.size() - 2);
  Put32(bad, 8, static_cast<quint32>(bad.size()));
  EXPECT_FALSE(ParseVersionRecord(bad));
}

TEST(VersionRecord, ReadsTheRecordOfABuiltLibrary) {
  const auto r = ReadVersionRecord(QStringLiteral(PTV_PROBE_LIB));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->String(QStringLiteral("CompanyName")), QStringLiteral("Qel"));
  EXPECT_EQ(r->fileType, 2u);
}

class CorruptElf : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The probe library is read into memory once per test and copied before each piece of damage.
    elf_ = ReadFile(QStringLiteral(PTV_PROBE_LIB));
    // 64 bytes is the size of a 64-bit ELF header, whose fields the tests below overwrite.
    ASSERT_GT(elf_.size(), 64);
    path_ = dir_.path() + "/bad.so";
  }
  // Reads `bytes` as a file; whatever it holds, the reader returns.
  std::optional<VersionRecord> Read(const QByteArray& bytes) {
    // Each call overwrites the same file in the temporary folder.
    WriteFile(path_, bytes);
    return ReadVersionRecord(path_);
  }
  QTemporaryDir dir_;
  QByteArray elf_;
  QString path_;
};

TEST_F(CorruptElf, TruncatedFiles) {
  EXPECT_FALSE(Read(QByteArray()));
  EXPECT_FALSE(Read(elf_.left(4)));
  EXPECT_FALSE(Read(elf_.left(63)));
  // The section headers sit at the end: every cut loses them or the record.
  for (qsizetype n = 64; n < elf_.size(); n += qMax<qsizetype>(1, elf_.size() / 97)) EXPECT_FALSE(Read(elf_.left(n))) << n;
  EXPECT_TRUE(Read(elf_));
}

TEST_F(CorruptElf, GarbageAndHostileHeaders) {
  // Fixed seeds make the random bytes the same on every run, so a failure can be repeated.
  std::mt19937 rng(1234);
  QByteArray garbage(4096, '\0');
  for (char& c : garbage) c = static_cast<char>(rng());
  EXPECT_FALSE(Read(garbage));
  // The ELF magic, class 2 (64-bit) and data 1 (little-endian) send the garbage past the first
  // checks into the header parsing.
  garbage.replace(0, 4, "\x7F" "ELF");
  garbage[4] = 2;
  garbage[5] = 1;
  Read(garbage);

  const bool is64 = elf_[4] == 2;
  ASSERT_TRUE(is64);
  struct Field {
    int offset;
    int size;
  } fields[] = {{40, 8}, {58, 2}, {60, 2}, {62, 2}};  // shoff, shentsize, shnum, shstrndx
  // Each value is written in turn into each field, low byte first and cut to the field's size, so
  // that zero, just-too-large and overflowing counts and offsets all reach the reader.
  const quint64 hostile[] = {0, 1, 0x7FFF, 0xFFFF, 0xFFFFFFFFull, 0x7FFFFFFFFFFFFFFFull, ~0ull,
                             static_cast<quint64>(elf_.size()), static_cast<quint64>(elf_.size() - 1)};
  for (const Field& f : fields) {
    for (quint64 v : hostile) {
      QByteArray b = elf_;
      for (int i = 0; i < f.size; ++i) b[f.offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
      Read(b);
    }
  }
}

TEST_F(CorruptElf, RandomDamageToTheHeaderTables) {
  // Section header table: e_shoff of a little-endian 64-bit file.
  quint64 shoff = 0;
  // Assembles the little-endian 8-byte e_shoff at offset 40, starting from its highest byte.
  for (int i = 7; i >= 0; --i) shoff = (shoff << 8) | static_cast<unsigned char>(elf_[40 + i]);
  // The section header table must start inside the file, which also keeps the section-header
  // modulus below above zero.
  ASSERT_LT(shoff, static_cast<quint64>(elf_.size()));
  std::mt19937 rng(42);
  for (int round = 0; round < 300; ++round) {
    QByteArray b = elf_;
    // Each round damages one to eight bytes.
    const int hits = 1 + static_cast<int>(rng() % 8);
    for (int h = 0; h < hits; ++h) {
      qsizetype at;
      switch (rng() % 3) {
        case 0: at = rng() % 64; break;                                                        // ELF header
        case 1: at = static_cast<qsizetype>(shoff + rng() % (elf_.size() - shoff)); break;  // section headers
        default: at = rng() % elf_.size(); break;                                             // anywhere
      }
      b[at] = static_cast<char>(rng());
    }
    Read(b);
  }
  // Reaching the end without a crash is the pass; the reads' results are not checked.
  SUCCEED();
}

}  // namespace
