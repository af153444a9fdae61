/*
 * Exercises TStorefile against record files built byte by byte with the packbytes helpers, either
 * on disk in a fresh temporary folder or in a QBuffer. A file is a signature, a 32-bit
 * little-endian record count, and then records, each framed as a length word (data size + 8), an
 * identifier, the data and a trailer (data size + 12). The tests pin down how reading moves over
 * the records, that damage ends the readable records, that a read-only open never writes, that
 * appends happen only at the end, and that the count word is written on close but not believed on
 * reading.
 */
#include "support/RecordFile.h"

#include "tests/support/PackBytes.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace packbytes;

// Three bytes long, so the count word sits at offset 3; the tests overwrite bytes 3 to 6 to plant
// a wrong count.
const QByteArray kSig = QByteArrayLiteral("SIG");

class RecordFile : public ::testing::Test {
 protected:
  // QTemporaryDir gives each test its own new folder and removes it with the fixture, so no test
  // sees another test's files.
  QString Path(const QString& name) const { return dir_.path() + u'/' + name; }
  QTemporaryDir dir_;
};

// Three records: an integer, a text, an empty one.
QByteArray ThreeRecords() {
  // 52 bytes in all: 3 of signature, 4 of count, then records of 16, 17 and 12 bytes.
  return File(kSig, 3, {IntRec(7, 0x11223344), Rec(9, "hello"), Rec(0)});
}

TEST_F(RecordFile, ReadsAHandWrittenFileBothWays) {
  // Every byte spelled out: "SIG", count 2, a record of 2 data bytes, an empty record.
  const QByteArray bytes = QByteArray::fromHex(
      "534947" "02000000"
      "0a000000" "05000000" "abcd" "0e000000"
      "08000000" "00000000" "0c000000");
  ASSERT_TRUE(Save(Path("a.rec"), bytes));
  TStorefile f(kSig, Path("a.rec"));
  f.SetReadOnly(true);
  ASSERT_TRUE(f.SetOpen(true));
  EXPECT_FALSE(f.Damaged());
  EXPECT_EQ(f.RecordCount(), 2);
  EXPECT_EQ(f.DataSize(), 2);

  // A 2-byte record fills the low half of the integer only.
  std::int32_t v = 0x7F000000;
  // Returns the identifier, 5, and copies data bytes AB CD little-endian into the low 16 bits,
  // keeping the high half: 0x7F000000 becomes 0x7F00CDAB.
  EXPECT_EQ(f.ReadInteger(&v, false), 5);
  EXPECT_EQ(v, 0x7F00CDAB);
  EXPECT_EQ(f.RecordIndex(), 0);  // no advance: the same record again
  std::int64_t max = -1;           // negative: the whole record
  char buf[8] = {};
  EXPECT_EQ(f.ReadBuffer(buf, &max, true), 5);
  EXPECT_EQ(max, 2);
  EXPECT_EQ(f.DataSize(), 0);
  // The end is the position after the last record, index 2 for two records; Next fails there, and
  // a read there copies nothing and returns 0.
  EXPECT_TRUE(f.Next());
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(f.RecordIndex(), 2);
  EXPECT_FALSE(f.Next());
  max = 4;
  EXPECT_EQ(f.ReadBuffer(buf, &max, true), 0);
  EXPECT_EQ(max, 0);
  EXPECT_TRUE(f.Prior());  // back to the last record
  EXPECT_EQ(f.RecordIndex(), 1);
  EXPECT_TRUE(f.Last());
  EXPECT_EQ(f.RecordIndex(), 1);
  EXPECT_TRUE(f.First());
  EXPECT_FALSE(f.Prior());
}

TEST_F(RecordFile, GotoRecordStaysInsideTheRecords) {
  ASSERT_TRUE(Save(Path("a.rec"), ThreeRecords()));
  TStorefile f(kSig, Path("a.rec"));
  f.SetReadOnly(true);
  ASSERT_TRUE(f.SetOpen(true));
  f.GotoRecord(1);
  QByteArray text;
  EXPECT_EQ(f.ReadString(&text, false), 9);
  EXPECT_EQ(text, "hello");
  // Each index outside 0 to 2 leaves the position where it was, so 3, the count itself, shows
  // GotoRecord cannot reach the end position.
  for (int n : {-1, 3, 99}) {
    f.GotoRecord(n);
    EXPECT_EQ(f.RecordIndex(), 1) << n;
  }
  // An empty record is still a record, so its position is not Eof.
  f.GotoRecord(2);
  EXPECT_EQ(f.DataSize(), 0);
  EXPECT_EQ(f.Identifier(), 0);
  EXPECT_FALSE(f.Eof());
}

TEST_F(RecordFile, TheCountWordIsNotTrustedForReading) {
  // A writer that never closed leaves the count stale; a hostile one lies.
  for (std::int32_t count : {0, 1, 99, -5}) {
    QByteArray bytes = ThreeRecords();
    // Only the count word changes and the records stay sound, so the expected 3 must come from the
    // records themselves for every planted value.
    bytes.replace(3, 4, Le32(count));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TStorefile f(kSig);
    ASSERT_TRUE(f.OpenDevice(&buffer));
    EXPECT_EQ(f.RecordCount(), 3) << count;
    EXPECT_FALSE(f.Damaged());
  }
}

struct DamageCase {
  const char* name;
  QByteArray tail;  // after two sound records
  // True where the damage runs to the end of the bytes, because a record appended there would be
  // swallowed into the damaged one.
  bool last = false;  // nothing follows it
};

TEST_F(RecordFile, DamageEndsTheRecordsWithAMessageAndNoHang) {
  const QByteArray sound = IntRec(1, 10) + Rec(2, "ab");
  const DamageCase cases[] = {
      {"length word cut short", QByteArray("\x10\x00", 2), true},
      {"record cut short", Le32(20) + Le32(3), true},
      {"length 0", Le32(0) + Le32(3) + Le32(4)},
      {"length 7, below the header", Le32(7) + Le32(3) + Le32(11)},
      {"negative length", Le32(-8) + Le32(3) + Le32(4)},
      {"record past the end", Le32(100) + Le32(3) + QByteArray("xyz") + Le32(104)},
      {"largest length", Le32(0x7FFFFFFF) + Le32(3) + Le32(0)},
      {"trailer does not match", Le32(9) + Le32(3) + QByteArray("x") + Le32(12)},
      {"trailer zero", Le32(8) + Le32(3) + Le32(0)},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A sound record after the damage must stay unreachable.
    QByteArray bytes = File(kSig, 4, {sound + c.tail + (c.last ? QByteArray() : Rec(4, "after"))});
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TStorefile f(kSig);
    ASSERT_TRUE(f.OpenDevice(&buffer));
    EXPECT_TRUE(f.Damaged());
    EXPECT_FALSE(f.Problem().isEmpty());
    EXPECT_TRUE(f.Problem().contains(QStringLiteral("record 2"))) << f.Problem().toStdString();
    EXPECT_EQ(f.RecordCount(), 2);
    int steps = 0;
    // The step bound keeps a reader that never reaches Eof from hanging the test; two steps go
    // from record 0 past record 1 to the end.
    while (!f.Eof() && steps < 10) {
      f.Next();
      ++steps;
    }
    EXPECT_EQ(steps, 2);
    f.Last();
    QByteArray text;
    // Last lands on the final sound record; reading it with advance returns identifier 2 and moves
    // to the end, not into the damage.
    EXPECT_EQ(f.ReadString(&text, true), 2);
    EXPECT_EQ(text, "ab");
    EXPECT_TRUE(f.Eof());
  }
}

TEST_F(RecordFile, ReadersNeverCreateOrRewriteAFile) {
  // A missing file stays missing.
  TStorefile missing(kSig, Path("sub/none.rec"));
  missing.SetReadOnly(true);
  EXPECT_FALSE(missing.SetOpen(true));
  EXPECT_FALSE(QFileInfo::exists(Path("sub/none.rec")));
  EXPECT_FALSE(QFileInfo::exists(Path("sub")));

  // A file of another kind is left as it was, and closed.
  ASSERT_TRUE(Save(Path("other.rec"), "NOT A RECORD FILE"));
  TStorefile other(kSig, Path("other.rec"));
  // Opened for writing, but the signature does not match, so the open fails and leaves the file
  // closed and its bytes unchanged.
  EXPECT_FALSE(other.SetOpen(true));
  EXPECT_FALSE(other.IsOpen());
  EXPECT_EQ(Load(Path("other.rec")), "NOT A RECORD FILE");

  // Opening and closing for reading writes nothing, not even the count
  // (the file here carries a stale count of 1 for its 3 records).
  QByteArray stale = ThreeRecords();
  stale.replace(3, 4, Le32(1));
  ASSERT_TRUE(Save(Path("a.rec"), stale));
  // Writable rights, so a write on close would succeed; the byte comparison afterwards shows that
  // none happened.
  ASSERT_EQ(chmod(QFile::encodeName(Path("a.rec")).constData(), 0644), 0);
  {
    TStorefile f(kSig, Path("a.rec"));
    f.SetReadOnly(true);
    ASSERT_TRUE(f.SetOpen(true));
    EXPECT_EQ(f.WriteString(1, "x"), 0);
    EXPECT_EQ(f.LastError(), TStorefile::ReadOnlyWriteError());
    EXPECT_FALSE(f.Clear());
    EXPECT_TRUE(f.SetOpen(false));
  }
  EXPECT_EQ(Load(Path("a.rec")), stale);
}

TEST_F(RecordFile, AFileThatMayNotBeWrittenOpensForReading) {
  ASSERT_TRUE(Save(Path("a.rec"), ThreeRecords()));
  ASSERT_EQ(chmod(QFile::encodeName(Path("a.rec")).constData(), 0444), 0);
  // A process that can still open a 0444 file for writing, such as one running as superuser,
  // cannot test the fallback.
  if (QFile(Path("a.rec")).open(QIODevice::ReadWrite)) GTEST_SKIP() << "running with rights over every file";
  TStorefile f(kSig, Path("a.rec"));
  ASSERT_TRUE(f.SetOpen(true));
  EXPECT_TRUE(f.ReadOnly());
  f.GotoRecord(2);
  // GotoRecord(2) then Next reaches the end, where appends are allowed, so the refusal comes from
  // read-only and not from position.
  f.Next();
  EXPECT_EQ(f.WriteInteger(1, 1), 0);
  EXPECT_EQ(f.LastError(), TStorefile::ReadOnlyWriteError());
}

TEST_F(RecordFile, WriterCreatesAppendsAndWritesTheCountOnClose) {
  const QString path = Path("new/folder/a.rec");
  {
    TStorefile f(kSig, path);
    ASSERT_TRUE(f.SetOpen(true));
    // Opening for writing creates the missing folders and at once writes the signature with a
    // count of 0.
    EXPECT_EQ(Load(path), kSig + Le32(0));
    // Each write returns the new record's one-based number, which is the count after it.
    EXPECT_EQ(f.WriteInteger(7, 0x11223344), 1);
    EXPECT_EQ(f.WriteString(9, "hello"), 2);
    EXPECT_EQ(f.WriteBuffer(0, nullptr, 0), 3);
    EXPECT_TRUE(f.SetOpen(false));
  }
  EXPECT_EQ(Load(path), ThreeRecords());

  // Reopened: the position is the first record, so nothing may be appended
  // before walking to the end.
  TStorefile f(kSig, path);
  ASSERT_TRUE(f.SetOpen(true));
  EXPECT_EQ(f.WriteString(1, "x"), 0);
  f.Last();
  // Last sits on record 2; only Next past it reaches the end, where the write becomes record 4.
  EXPECT_EQ(f.WriteString(1, "x"), 0);  // Last is not the end
  f.Next();
  EXPECT_EQ(f.WriteString(1, "x"), 4);
  EXPECT_TRUE(f.SetOpen(false));
  EXPECT_EQ(Load(path), File(kSig, 4, {IntRec(7, 0x11223344), Rec(9, "hello"), Rec(0), Rec(1, "x")}));
}

TEST_F(RecordFile, EmptySignatureAndEmptyRecords) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadWrite);
  TStorefile f;
  ASSERT_TRUE(f.OpenDevice(&buffer));
  f.WriteBuffer(5, nullptr, 0);
  f.SetOpen(false);
  // Count at offset 0, the first record at offset 4, 12 bytes long.
  EXPECT_EQ(bytes, Le32(1) + Le32(8) + Le32(5) + Le32(12));
}

TEST_F(RecordFile, WritingIntoDamageIsRefused) {
  // Appending after damage would bury the damaged bytes under new records.
  ASSERT_TRUE(Save(Path("a.rec"), File(kSig, 1, {Rec(1, "ok") + Le32(3)})));
  TStorefile f(kSig, Path("a.rec"));
  ASSERT_TRUE(f.SetOpen(true));
  ASSERT_TRUE(f.Damaged());
  f.Next();
  EXPECT_EQ(f.WriteString(2, "new"), 0);
  f.SetOpen(false);
  EXPECT_EQ(Load(Path("a.rec")), File(kSig, 1, {Rec(1, "ok") + Le32(3)}));
}

TEST_F(RecordFile, ATextAboveTheLimitIsRefused) {
  QByteArray big(int(TStorefile::kMaxTextRecord) + 1, 'x');
  QByteArray bytes = File(kSig, 2, {Rec(1, big), Rec(2, "next")});
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  TStorefile f(kSig);
  ASSERT_TRUE(f.OpenDevice(&buffer));
  QByteArray text = "old";
  bool ok = true;
  // The read fails, empties `text`, which held "old", and despite the advance flag the position
  // stays on record 0.
  EXPECT_EQ(f.ReadString(&text, true, &ok), 0);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(text.isEmpty());
  EXPECT_FALSE(f.Problem().isEmpty());
  EXPECT_EQ(f.RecordIndex(), 0);
  // Exactly at the limit reads.
  QByteArray edge = File(kSig, 1, {Rec(1, QByteArray(int(TStorefile::kMaxTextRecord), 'y'))});
  QBuffer edgeBuffer(&edge);
  edgeBuffer.open(QIODevice::ReadOnly);
  TStorefile g(kSig);
  ASSERT_TRUE(g.OpenDevice(&edgeBuffer));
  EXPECT_EQ(g.ReadString(&text, true, &ok), 1);
  EXPECT_TRUE(ok);
  EXPECT_EQ(text.size(), TStorefile::kMaxTextRecord);
}

TEST_F(RecordFile, ClearStartsTheFileAnew) {
  ASSERT_TRUE(Save(Path("a.rec"), ThreeRecords()));
  TStorefile f(kSig, Path("a.rec"));
  ASSERT_TRUE(f.SetOpen(true));
  // Clear truncates to an empty file that stays open; the next write is record 1, and close writes
  // a count of 1.
  EXPECT_TRUE(f.Clear());
  EXPECT_TRUE(f.IsOpen());
  EXPECT_EQ(f.RecordCount(), 0);
  EXPECT_EQ(f.WriteString(3, "z"), 1);
  f.SetOpen(false);
  EXPECT_EQ(Load(Path("a.rec")), File(kSig, 1, {Rec(3, "z")}));
}

TEST_F(RecordFile, ANameWithoutAFolderIsMadeAbsolute) {
  const QString old = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir_.path()));
  TStorefile f(kSig, QStringLiteral("rel.rec"));
  EXPECT_TRUE(f.SetOpen(true));
  EXPECT_EQ(f.FileName(), QFileInfo(Path("rel.rec")).absoluteFilePath());
  f.SetOpen(false);
  // Restore the working folder before the fixture removes the folder it points into.
  QDir::setCurrent(old);
  EXPECT_TRUE(QFileInfo::exists(Path("rel.rec")));
}

}  // namespace
