// The format table: one row per extension, and the rules that read it.
#include "ImageLoader/formats/PictureFormats.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

// Each extension must be dotted, already lower-case and listed by no earlier row, and the lookup
// must return the address of this very row. A repeat is therefore caught twice: by `seen`, and by
// the lookup pointing at the other row.
TEST(FormatTable, EveryExtensionNamesOneRow) {
  QSet<QString> seen;
  for (const TFormatRow& row : FormatRows()) {
    EXPECT_FALSE(row.Extensions.empty()) << row.Name;
    for (const char* ext : row.Extensions) {
      const QString e = QString::fromLatin1(ext);
      // Lookups ignore case, as the mixed-case names further down show, so the table may only hold
      // the lowered spelling.
      EXPECT_TRUE(e.startsWith('.') && e == e.toLower()) << ext;
      EXPECT_FALSE(seen.contains(e)) << ext << " is named by two rows";
      seen.insert(e);
      EXPECT_EQ(FormatRowOfExtension(e), &row) << ext;
    }
  }
}

// One TPictureFormat can own several rows (CameraRaw covers .cr2, .crw and .3fr). Each row's four
// flags must equal those of the row FormatRow gives for its format, so asking by format or by
// extension yields the same answers.
TEST(FormatTable, RowsOfOneFormatShareTheirFlags) {
  for (const TFormatRow& row : FormatRows()) {
    const TFormatRow& first = FormatRow(row.Format);
    EXPECT_EQ(row.Decoded, first.Decoded) << row.Name;
    EXPECT_EQ(row.SeveralPictures, first.SeveralPictures) << row.Name;
    EXPECT_EQ(row.CarriesExif, first.CarriesExif) << row.Name;
    EXPECT_EQ(row.WrittenAsOriginal, first.WrittenAsOriginal) << row.Name;
  }
}

// Only the final extension of the final path part counts. "a.jpg.txt" ends in .txt, "/a.jpg/b" has
// no extension in its last part, and "jpg" and "a." give no usable extension. Letter case never
// matters, so "a.JfIf" is a JPEG.
TEST(FormatTable, NamesAreMatchedByTheirLastExtension) {
  struct Case {
    const char* name;
    TPictureFormat format;  // Unknown: no row
  } const cases[] = {
      {"a.jpg", TPictureFormat::Jpeg},        {"/x/B.JPE", TPictureFormat::Jpeg},
      {"a.JfIf", TPictureFormat::Jpeg},       {"a.tiff", TPictureFormat::Tiff},
      {"a.cr2", TPictureFormat::CameraRaw},   {"a.CRW", TPictureFormat::CameraRaw},
      {"a.3fr", TPictureFormat::CameraRaw},   {"a.cur", TPictureFormat::Icon},
      {"a.j2k", TPictureFormat::Jpeg2000},    {"a.emf", TPictureFormat::Emf},
      {"a.jpg.txt", TPictureFormat::Unknown}, {"/a.jpg/b", TPictureFormat::Unknown},
      {"jpg", TPictureFormat::Unknown},       {"a.", TPictureFormat::Unknown},
  };
  for (const Case& c : cases) {
    const TFormatRow* row = FormatRowOfFile(QString::fromLatin1(c.name));
    // A missing row is mapped to Unknown so that the table can say "no row" in one column.
    EXPECT_EQ(row ? row->Format : TPictureFormat::Unknown, c.format) << c.name;
  }
  // The loaders' rule lowers the ASCII letters only: a Kelvin sign is no 'k'.
  EXPECT_EQ(FormatRowOfFile(QString::fromUtf8("a.\u212Adc")), nullptr);
}

// Checked both ways for each extension: scanned if and only if the row is decoded and at least one
// of its readers is among kBatchReaders.
TEST(FormatTable, OnlyWhatTheBatchDecodesIsScanned) {
  const QStringList& scanned = ScanExtensions();
  for (const TFormatRow& row : FormatRows())
    for (const char* ext : row.Extensions)
      EXPECT_EQ(scanned.contains(QString::fromLatin1(ext)), row.Decoded && (row.Readers & kBatchReaders) != 0) << ext;
}

TEST(FormatTable, ReadersClaimTheirFormatsByName) {
  struct Case {
    TFormatReader reader;
    const char* name;
    bool claimed;
  } const cases[] = {
      {frJpegLibrary, "a.jpe", true}, {frJpegLibrary, "a.png", false}, {frGeneral, "a.wmf", true},
      {frGeneral, "a.tga", false},    {frCanon, "a.cr2", true},        {frCanon, "a.nef", false},
      {frPack, "a.jp2", true},        {frPack, "a.ico", false},        {frStandard, "a.sgi", true},
  };
  for (const Case& c : cases) EXPECT_EQ(ReaderClaims(c.reader, QString::fromLatin1(c.name)), c.claimed) << c.name;
}

}  // namespace
