// Profile files read and looked up by section: names compare without regard
// to case, the first occurrence of a name or key wins, and a file of very
// many sections reads in one pass.
#include "core/settings/ProfileIni.h"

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
  constexpr int kSections = 300000;
  QStringList lines;
  lines.reserve(kSections * 3 + 2);
  for (int i = 0; i < kSections; ++i) {
    lines << QStringLiteral("[Profile %1]").arg(i) << QStringLiteral("Width=%1").arg(i)
          << QStringLiteral("WIDTH=%1").arg(-i);
  }
  lines << "[profile 7]" << "Height=70";
  TProfileIni ini;
  ini.LoadFromLines(lines);
  EXPECT_FALSE(ini.Damaged());
  ASSERT_EQ(ini.SectionNames().size(), kSections);
  for (int i : {0, 7, kSections / 2, kSections - 1})
    EXPECT_EQ(ini.ReadString(QStringLiteral("PROFILE %1").arg(i), "width", ""), QString::number(i));
  EXPECT_EQ(ini.ReadString("Profile 7", "Height", ""), "70");
  ini.EraseSection("profile 0");
  EXPECT_FALSE(ini.SectionExists("Profile 0"));
  EXPECT_EQ(ini.ReadString("Profile 299999", "Width", ""), QString::number(kSections - 1));
}

}  // namespace
