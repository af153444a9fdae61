// Profile files read and looked up by section: names compare without regard
// to case, the first occurrence of a name or key wins, and a file of very
// many sections reads in one pass.
#include "core/settings/ProfileIni.h"

#include <QFile>
#include <QTemporaryDir>

#include <QStringList>

#include <gtest/gtest.h>

#include "tests/platform/qt_print.h"

namespace {

TEST(ProfileIni, FirstOccurrenceWinsWhateverTheCase) {
  TProfileIni ini;
  ini.LoadFromLines({"[Web]", "Width=800", "width=1", "[Mail]", "Width=640", "[WEB]", "Height=600", "[Empty]"});
  EXPECT_EQ(ini.SectionNames(), QStringList({"Web", "Mail"}));
  EXPECT_EQ(ini.ReadString("web", "WIDTH", ""), "800");
  EXPECT_EQ(ini.ReadString("wEb", "height", ""), "600");
  EXPECT_FALSE(ini.SectionExists("Empty"));

  ini.EraseSection("WEB");
  EXPECT_FALSE(ini.SectionExists("Web"));
  EXPECT_EQ(ini.ReadString("MAIL", "width", ""), "640");
  ini.WriteString("web", "Width", "1024");
  ini.WriteString("Mail", "Height", "480");
  EXPECT_EQ(ini.ToLines(), QStringList({"[Mail]", "Width=640", "Height=480", "", "[web]", "Width=1024", ""}));
}

// Each section looked up among all before it made a start with such a file
// take hours; every one of them must still be found.
TEST(ProfileIni, VeryManySectionsAreEachFound) {
  constexpr int kSections = kMaxProfileSections;
  QStringList lines;
  lines.reserve(kSections * 3 + 2);
  for (int i = 0; i < kSections; ++i) {
    lines << QStringLiteral("[Profile %1]").arg(i) << QStringLiteral("Width=%1").arg(i)
          << QStringLiteral("WIDTH=%1").arg(-i);
  }
  lines << "[profile 7]" << "Height=70";
  TProfileIni ini;
  ASSERT_TRUE(ini.LoadFromLines(lines));
  EXPECT_FALSE(ini.TooLarge());
  EXPECT_FALSE(ini.Damaged());
  ASSERT_EQ(ini.SectionNames().size(), kSections);
  for (int i : {0, 7, kSections / 2, kSections - 1})
    EXPECT_EQ(ini.ReadString(QStringLiteral("PROFILE %1").arg(i), "width", ""), QString::number(i));
  EXPECT_EQ(ini.ReadString("Profile 7", "Height", ""), "70");
  ini.EraseSection("profile 0");
  EXPECT_FALSE(ini.SectionExists("Profile 0"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("Profile %1").arg(kSections - 1), "Width", ""),
            QString::number(kSections - 1));
}

// A file of millions of sections is no profile file: it is refused whole
// instead of holding up the start, by its sections and by its size, as
// language packs are bounded.
TEST(ProfileIni, FileOverItsBoundsIsRefusedWhole) {
  QStringList lines;
  for (int i = 0; i <= kMaxProfileSections; ++i) lines << QStringLiteral("[P%1]").arg(i) << "Width=1";
  TProfileIni ini;
  EXPECT_FALSE(ini.LoadFromLines(lines));
  EXPECT_TRUE(ini.TooLarge());
  EXPECT_TRUE(ini.SectionNames().isEmpty());

  QTemporaryDir dir;
  const QString big = dir.filePath("big.ini");
  QFile f(big);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[A]\nWidth=1\n");
  f.close();
  // Sparse: the bound is tested without writing what it bounds.
  ASSERT_TRUE(QFile::resize(big, kMaxProfileFileBytes + 1));
  EXPECT_FALSE(ini.LoadFromFile(big));
  EXPECT_TRUE(ini.TooLarge());
  EXPECT_TRUE(ini.SectionNames().isEmpty());
}

}  // namespace
