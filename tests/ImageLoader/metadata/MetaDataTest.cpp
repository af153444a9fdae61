// The metadata object, its XML form of rating and comment, and the side
// stream that keeps them in an extended attribute beside the picture.
#include "ImageLoader/metadata/MetaData.h"
#include "ImageLoader/metadata/SideStream.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/xattr.h>

namespace {

// Clear empties the rating, comment, Exif fields, tag list and XMP packet. It leaves the facts
// about the file itself alone: width, height, file size, last write time and read flags.
// StreamName has exactly 29 characters, the same length that the backup record layout test below
// depends on.
TEST(MetaData, ClearKeepsFileFactsAndSize) {
  TQELMetaData meta;
  EXPECT_EQ(meta.StreamName.size(), 29);
  EXPECT_EQ(meta.StreamName, QString(":") + QChar(5) + "QelSummaryInformation:$DATA");
  meta.Interest = 3;
  meta.Comment = "c";
  meta.HasExif = true;
  meta.Exif.Orientation = 6;
  meta.Exif.Model = "m";
  meta.ExifTags.Add().Tag = 274;
  meta.Xmp = {true, "<x/>"};
  meta.Width = 10;
  meta.Height = 20;
  meta.FileSize = 99;
  meta.LastWriteTime = 45000.5;
  meta.ReadFlags = miExif;
  meta.Clear();
  EXPECT_EQ(meta.Interest, 0);
  EXPECT_TRUE(meta.Comment.isEmpty());
  EXPECT_FALSE(meta.HasExif);
  EXPECT_EQ(meta.Exif.Orientation, 0);
  EXPECT_TRUE(meta.Exif.Model.isEmpty());
  EXPECT_EQ(meta.ExifTags.Count(), 0);
  EXPECT_FALSE(meta.Xmp.Present);
  EXPECT_TRUE(meta.Xmp.Packet.isEmpty());
  EXPECT_EQ(meta.Width, 10);
  EXPECT_EQ(meta.Height, 20);
  EXPECT_EQ(meta.FileSize, 99);
  EXPECT_EQ(meta.LastWriteTime, 45000.5);
  EXPECT_EQ(meta.ReadFlags, miExif);
}

// FindTag answers the last matching entry: tag 274 is added with 6 and later with 8, so the lookup
// yields 8. A tag that was never added yields nullptr.
TEST(MetaData, FindTagAnswersTheLastOfRepeatedTags) {
  TExifList list;
  TExifTag& first = list.Add();
  first = TExifTag{274, ekShort, 2, TExifIntegers{6}};
  list.Add() = TExifTag{272, ekAscii, 2, QByteArray("m")};
  list.Add() = TExifTag{274, ekShort, 2, TExifIntegers{8}};
  ASSERT_NE(list.FindTag(274), nullptr);
  EXPECT_EQ(list.FindTag(274)->Integers()->front(), 8);
  EXPECT_EQ(first.Integers()->front(), 6);  // references stay valid as the list grows
  EXPECT_EQ(list.FindTag(1), nullptr);
}

// The expected bytes show the encoding rules. Named entities stand in for & " < > and '. é, being
// inside Latin-1, is kept as the single raw byte 0xE9 to match the declared encoding. Tab becomes
// a decimal character reference. 中 (U+4E2D), which is outside Latin-1, becomes a hex reference.
// Lines end in CRLF.
TEST(SideStreamXml, WrittenForm) {
  TQELMetaData meta;
  meta.Interest = 4;
  meta.Comment = QString::fromUtf8("Tom & \"Jerry\" <x> it's é\t中");
  EXPECT_EQ(meta.SideStreamXml(),
            QByteArray("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"
                       "<QELMetaData Interest=\"4\" Comment=\"Tom &amp; &quot;Jerry&quot; &lt;x&gt; "
                       "it&apos;s \xE9&#9;&#x4E2D;\"/>\r\n"));
}

// A negative interest, an embedded newline and a character outside the Basic Multilingual Plane
// must all survive the write and read round trip unchanged.
TEST(SideStreamXml, RoundTripAndRefusals) {
  TQELMetaData written;
  written.Interest = -2;
  written.Comment = QString::fromUtf8("Line one\nLine \"two\" & é 中 😀");
  TQELMetaData read;
  read.ReadSideStreamXml(written.SideStreamXml());
  EXPECT_EQ(read.Interest, -2);
  EXPECT_EQ(read.Comment, written.Comment);

  // Every case starts from Interest 7 and Comment "keep". A refused input leaves both untouched,
  // while an accepted one overwrites both, and an absent attribute becomes 0 or empty.
  struct Case { const char* xml; int interest; const char* comment; };
  const Case cases[] = {
      {"<qelmetadata Interest=\"5\" Comment=\"x\"/>", 7, "keep"},        // root name differs in case
      {"<QELMetaData Interest=\"abc\" Comment=\"x\"/>", 7, "keep"},      // not an integer
      {"not xml at all", 7, "keep"},
      {"<QELMetaData Comment=\"only\"/>", 0, "only"},                    // Interest absent counts as 0
      {"<QELMetaData Interest=\"3\"/>", 3, ""},
      {"<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><QELMetaData Interest=\"1\" Comment=\"\xE9\"/>", 1, "é"},
      {"<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><QELMetaData Interest=\"1\" Comment=\"&e;\"/>",
       1, "&e;"},                                                          // no entity is ever resolved
  };
  for (const Case& c : cases) {
    TQELMetaData meta;
    meta.Interest = 7;
    meta.Comment = "keep";
    meta.ReadSideStreamXml(QByteArray(c.xml));
    EXPECT_EQ(meta.Interest, c.interest) << c.xml;
    EXPECT_EQ(meta.Comment, QString::fromUtf8(c.comment)) << c.xml;
  }
}

// The record starts out holding "stale" and is checked for exact total size, so BuildSideStream
// must replace it rather than append. All three header fields are little-endian: a 32-bit 4 at
// offset 0, the 64-bit XML length at offset 8 and the 32-bit name byte length at offset 16. The
// UTF-16 stream name follows at offset 20 (29 code units × 2 = 58 bytes), and the XML starts at 20
// + 58 = 78.
TEST(SideStreamXml, BackupRecordLayout) {
  TQELMetaData meta;
  meta.Interest = 1;
  QByteArray record = "stale";
  meta.BuildSideStream(record);
  const QByteArray xml = meta.SideStreamXml();
  ASSERT_EQ(record.size(), 20 + 58 + xml.size());
  EXPECT_EQ(qFromLittleEndian<quint32>(record.constData()), 4u);
  EXPECT_EQ(qFromLittleEndian<quint64>(record.constData() + 8), quint64(xml.size()));
  EXPECT_EQ(qFromLittleEndian<quint32>(record.constData() + 16), 58u);
  EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(record.constData() + 20), 29),
            meta.StreamName);
  EXPECT_EQ(record.mid(78), xml);
}

class SideStreamFile : public ::testing::Test {
 protected:
  // The probe writes and removes a throwaway user attribute, so that each test using this fixture
  // is skipped on file systems that refuse user attributes rather than failing.
  void SetUp() override {
    // The build tree: a file system with extended attributes.
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.filePath("photo.jpg");
    QFile f(path_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xFF\xD8\xFF\xD9");
    f.close();
    const QByteArray native = QFile::encodeName(path_);
    if (setxattr(native.constData(), "user.probe", "1", 1, 0) != 0)
      GTEST_SKIP() << "the build tree's file system keeps no user attributes";
    removexattr(native.constData(), "user.probe");
  }
  // Created under the current directory, so the probe exercises that directory's file system and
  // not the system temp location.
  QTemporaryDir dir_{QDir::currentPath() + "/sidestream-XXXXXX"};
  QString path_;
};

TEST_F(SideStreamFile, RoundTripLeavesTheFileBytesAlone) {
  TQELMetaData meta;
  meta.Interest = 4;
  meta.Comment = QString::fromUtf8("Sunset, Åre");
  // Write must store the data only in the attribute; the four picture bytes are read back
  // afterwards to confirm they did not change.
  ASSERT_TRUE(TQELMetaStream(path_).Write(meta));
  QFile f(path_);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("\xFF\xD8\xFF\xD9"));

  TQELMetaData read;
  // Width and Orientation are preset before reading to show that Read touches only Interest and
  // Comment.
  read.Width = 5;
  read.Exif.Orientation = 6;
  TQELMetaStream(path_).Read(read);
  EXPECT_EQ(read.Interest, 4);
  EXPECT_EQ(read.Comment, meta.Comment);
  EXPECT_EQ(read.Width, 5);
  EXPECT_EQ(read.Exif.Orientation, 6);
}

// The attribute name is matched case-sensitively: the lowercase variant and the unrelated
// attribute are both ignored, so the defaults stay.
TEST_F(SideStreamFile, OnlyTheExactAttributeNameCounts) {
  const QByteArray native = QFile::encodeName(path_);
  const QByteArray xml = "<QELMetaData Interest=\"9\" Comment=\"other\"/>";
  ASSERT_EQ(setxattr(native.constData(), "user.qelsummaryinformation", xml.constData(), size_t(xml.size()), 0), 0);
  ASSERT_EQ(setxattr(native.constData(), "user.Other", "x", 1, 0), 0);
  TQELMetaData meta;
  TQELMetaStream(path_).Read(meta);
  EXPECT_EQ(meta.Interest, 0);
  EXPECT_TRUE(meta.Comment.isEmpty());
}

// Side streams are capped: an attribute larger than the cap is not read.
TEST_F(SideStreamFile, OversizedStreamIsNotRead) {
  const QByteArray native = QFile::encodeName(path_);
  const QByteArray xml = "<QELMetaData Interest=\"9\" Comment=\"abc\"/>";
  ASSERT_EQ(setxattr(native.constData(), kSideStreamAttribute, xml.constData(), size_t(xml.size()), 0), 0);
  const TXattrAccess& system = TXattrAccess::System();
  // A limit one byte below the attribute's size gives nullopt rather than a truncated value; a
  // limit equal to the size returns the whole attribute.
  EXPECT_FALSE(system.Get(path_, kSideStreamAttribute, int(xml.size()) - 1).has_value());
  EXPECT_EQ(system.Get(path_, kSideStreamAttribute, int(xml.size())).value_or(""), xml);

  // The reader asks for no more than 64 KiB.
  struct Recording final : TXattrAccess {
    std::optional<QByteArray> Get(const QString&, const char*, int max) const override {
      asked = max;
      return std::nullopt;
    }
    mutable int asked = 0;
  } recording;
  TQELMetaData meta;
  TQELMetaStream(path_, recording).Read(meta);
  EXPECT_EQ(recording.asked, 64 * 1024);
}

// A file system without extended attributes, played by an access layer that
// refuses them (as FAT, or NFS mounts without user attributes do).
class NoXattrs final : public TXattrAccess {
 public:
  // Every read finds nothing and every write reports failure.
  std::optional<QByteArray> Get(const QString&, const char*, int) const override { return std::nullopt; }
  bool Set(const QString&, const char*, const QByteArray&) const override { return false; }
};

// The fault: writing the side stream reported success when nothing was
// written.
TEST(SideStreamNoXattrs, NothingIsReadAndWritingFails) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("photo.jpg");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  const NoXattrs none;
  TQELMetaData meta;
  meta.Interest = 2;
  meta.Comment = "c";
  // With the refusing layer, Write must return false. Read must leave the preset Interest of 1
  // unchanged, and Comment keeps its empty default.
  EXPECT_FALSE(TQELMetaStream(path, none).Write(meta));
  TQELMetaData read;
  read.Interest = 1;
  TQELMetaStream(path, none).Read(read);
  EXPECT_EQ(read.Interest, 1);
  EXPECT_EQ(read.Comment, "");

  // Even with the system layer, a file that does not exist and an empty path both make Write fail.
  EXPECT_FALSE(TQELMetaStream(dir.filePath("missing.jpg")).Write(meta));
  EXPECT_FALSE(TQELMetaStream(QString()).Write(meta));
}

}  // namespace
