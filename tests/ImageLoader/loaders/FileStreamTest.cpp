// The wide file stream: opening and creating by name, its errors, 64-bit
// positions and sizes, deletion on close.
#include "ImageLoader/loaders/FileStream.h"
#include "support/fileutils/wide_files.h"
#include "tests/ImageLoader/loaders/LoaderFixtures.h"

#include <QFileInfo>

namespace {

// Reuses LoaderTest, whose SetUp checks the temporary folder and registers the standard loaders,
// so each test starts from an empty folder.
class WFileStreamTest : public lt::LoaderTest {};

TEST_F(WFileStreamTest, OpeningAMissingFileRaisesWithItsName) {
  const QString name = Path("missing file.jpg");
  try {
    TWFileStream s(name, fmOpenRead | fmShareDenyWrite);
    FAIL() << "opened a missing file";
  } catch (const EFOpenError& e) {
    // The message is "Cannot open file " followed by the name exactly as it was passed, spaces
    // included.
    EXPECT_EQ(std::string(e.what()), "Cannot open file " + name.toStdString());
  }
}

TEST_F(WFileStreamTest, CreatingAFileInAMissingFolderRaises) {
  // fmCreate does not make missing folders, and this failure raises EFCreateError rather than
  // EFOpenError.
  EXPECT_THROW(TWFileStream(Path("no/such/x.bin"), fmCreate), EFCreateError);
}

TEST_F(WFileStreamTest, RightsOtherThanZeroAreRefused) {
  try {
    // The third argument is the rights value; passing 1 raises EAssertionFailed with the text
    // "Wrong rights" before any read happens.
    TWFileStream s(Write("x.bin", "abc"), fmOpenRead, 1);
    FAIL();
  } catch (const EAssertionFailed& e) {
    EXPECT_STREQ(e.what(), "Wrong rights");
  }
}

TEST_F(WFileStreamTest, CreatingEmptiesAnExistingFileAndWritesThrough) {
  const QString name = Write("x.bin", "old content");
  {
    // fmCreate cuts the 11 bytes of old content to 0, and the stream can still be read back, as
    // the getChar after the seek shows.
    TWFileStream s(name, fmCreate);
    EXPECT_EQ(s.size(), 0);
    EXPECT_EQ(s.write("hello"), 5);
    EXPECT_EQ(s.Seek(1, soFromBeginning), 1);
    char c = 0;
    EXPECT_TRUE(s.getChar(&c));
    EXPECT_EQ(c, 'e');
  }
  // Once the stream is destroyed, the file holds exactly the five written bytes.
  EXPECT_EQ(lt::ReadBytes(name), QByteArray("hello"));
}

TEST_F(WFileStreamTest, ReadsFromItsPosition) {
  TWFileStream s(Write("x.bin", "0123456789"), fmOpenRead | fmShareDenyWrite);
  // Seek returns the new absolute position: 10 - 3 = 7.
  EXPECT_EQ(s.Seek(-3, soFromEnd), 7);
  EXPECT_EQ(s.readAll(), QByteArray("789"));
  EXPECT_EQ(s.Seek(2, soFromBeginning), 2);
  EXPECT_EQ(s.Seek(2, soFromCurrent), 4);
  EXPECT_EQ(s.read(2), QByteArray("45"));
  EXPECT_EQ(s.Seek32(0, soFromBeginning), 0);
  // A target before the start returns -1, and so does the unknown origin 3.
  EXPECT_EQ(s.Seek(-1, soFromBeginning), -1);
  EXPECT_EQ(s.Seek(0, 3), -1);
}

TEST_F(WFileStreamTest, SizesBeyond4GiBAreReportedWhole) {
  const QString name = Path("big.bin");
  // 5 << 30 = 5368709120 bytes, which is above 2^32, so a size kept in 32 bits would come back
  // truncated.
  const std::int64_t fiveGb = std::int64_t(5) << 30;
  {
    TWFileStream s(name, fmCreate);
    try {
      s.SetSize(fiveGb);  // sparse where the file system allows it
    } catch (const EOSError& e) {
      GTEST_SKIP() << "the file system refuses a 5 GiB file: " << e.what();
    }
  }
  TWFileStream s(name, fmOpenRead);
  EXPECT_EQ(s.Seek(0, soFromEnd), fiveGb);
  EXPECT_EQ(s.size(), fiveGb);
}

TEST_F(WFileStreamTest, SetSizeCutsAndExtends) {
  const QString name = Write("x.bin", "0123456789");
  TWFileStream s(name, fmOpenReadWrite);
  s.SetSize(4);
  EXPECT_EQ(s.size(), 4);
  // From position 0 at open, the position reads 4 after the cut, so it sits at the new end.
  EXPECT_EQ(s.pos(), 4);
  s.SetSize(6);
  // Extending pads with zero bytes, so the six bytes are "0123" and then two NULs.
  EXPECT_EQ(lt::ReadBytes(name), QByteArray("0123\0\0", 6));
}

TEST_F(WFileStreamTest, DeleteOnCloseRemovesTheFile) {
  const QString name = Write("x.bin", "abc");
  {
    TWFileStream s(name, fmOpenRead);
    s.DeleteOnClose = true;
  }
  // The file is gone as soon as the stream's scope ends, while a stream left at the default keeps
  // its file.
  EXPECT_FALSE(QFileInfo::exists(name));
  const QString kept = Write("y.bin", "abc");
  { TWFileStream s(kept, fmOpenRead); }
  EXPECT_TRUE(QFileInfo::exists(kept));
}

}  // namespace
