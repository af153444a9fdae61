/*
 * Tests the profile INI reader and writer, the merge of the shipped profile file into the user's
 * copy, and two helpers for profile sizes and names. TProfileIni is loaded from files in four text
 * encodings or from lines, edited with WriteString and EraseSection, and saved as UTF-16LE.
 * ProfileSync tests run SyncUserProfiles against a shipped file written in SetUp and check the
 * result code, the user file's bytes and the last log entry.
 */
#include "core/settings/ProfileIni.h"
#include "core/settings/Profiles.h"

#include "core/common/unicode_text.h"
#include "support/Logger.h"
#include "support/TextStorage.h"
#include "tests/ui/main/UiTestSupport.h"
#include "ui/main/MainTexts.h"

#include <QFile>

namespace {

// Returns an empty array when the file cannot be opened.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ProfileFile : public UiTest {};

TEST_F(ProfileFile, ReadsEveryEncoding) {
  // The text covers a comment line, spaces around '=', values that are not plain numbers, a
  // non-ASCII section name, a section with no keys and a repeated section name that differs only
  // in case.
  const QString text = QStringLiteral(
      "; shipped\r\n[Web 800]\r\nWidth = 800\r\nHeight=600px\r\nQuality=0x50\r\nFlag=$1F\r\n\r\n"
      "[Größe ✓]\r\nWidth=50%\r\n[Empty]\r\n; nothing\r\n[web 800]\r\nWidth=1\r\n");
  for (const char* enc : {"utf16le", "utf16be", "utf8bom", "utf8"}) {
    SCOPED_TRACE(enc);
    WriteFile(Path("p.ini"), Encode(text, enc));
    TProfileIni ini;
    ASSERT_TRUE(ini.LoadFromFile(Path("p.ini")));
    // A section without keys does not count; a repeated name reads the first.
    EXPECT_EQ(ini.SectionNames(), QStringList({"Web 800", "Größe ✓"}));
    // Section and key names are matched without regard to case, and the spaces around '=' are
    // trimmed.
    EXPECT_EQ(ini.ReadString("WEB 800", "width", ""), "800");
    EXPECT_EQ(ini.ReadString("Web 800", "Height", ""), "600px");
    // ReadString returns the raw text; "0x50" and "$1F" are only turned into numbers by
    // ParseInteger.
    EXPECT_EQ(ini.ReadString("Web 800", "Quality", ""), "0x50");
    EXPECT_EQ(ini.ReadString("Web 800", "Flag", ""), "$1F");
    EXPECT_EQ(ini.ReadString("Größe ✓", "Width", ""), "50%");
    EXPECT_FALSE(ini.SectionExists("Empty"));
  }
}

TEST_F(ProfileFile, Numbers) {
  struct Case {
    const char* text;
    bool number;
    int value;
  } const cases[] = {
      {"-5", true, -5},         {"0x50", true, 0x50}, {"$1F", true, 0x1F}, {"0xFFFFFFFF", true, -1},
      {"true", false, 0},       {"600px", false, 0},  {"1x", false, 0},    {"0x", false, 0},
      {"0x100000000", false, 0}, {"", false, 0},
  };
  for (const Case& c : cases) {
    // The value starts at 7 and is only checked when the text is accepted.
    int value = 7;
    EXPECT_EQ(TProfileIni::ParseInteger(QString::fromUtf8(c.text), &value), c.number) << c.text;
    if (c.number) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST_F(ProfileFile, WritesUtf16LeAndReadsItBack) {
  TProfileIni ini;
  ini.LoadFromLines({"; comment", "[B]", "x=1", "", "[A]", "y=2"});
  ini.WriteString("a", "Y", "3");          // replaces, keeps the stored names
  ini.WriteString("Neu ✓", "Width", "50%");
  ini.WriteString("B", "Flag", "1");
  ASSERT_TRUE(ini.SaveToFile(Path("out.ini")));
  const QByteArray bytes = ReadAll(Path("out.ini"));
  ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
  // The comment line is not written back. A new key goes to the end of its section, a new section
  // goes to the end of the file, and sections are separated by a blank line with CRLF line ends.
  EXPECT_EQ(DecodeUnicodeText(bytes),
            "[B]\r\nx=1\r\nFlag=1\r\n\r\n[A]\r\ny=3\r\n\r\n[Neu ✓]\r\nWidth=50%\r\n");
  TProfileIni back;
  ASSERT_TRUE(back.LoadFromFile(Path("out.ini")));
  EXPECT_EQ(back.SectionNames(), QStringList({"B", "A", "Neu ✓"}));
  EXPECT_EQ(back.ReadString("Neu ✓", "Width", ""), "50%");
}

TEST_F(ProfileFile, LineBreakInAValueCannotStartASection) {
  TProfileIni ini;
  ini.WriteString("Mine", "WatermarkText", "line one\r\n[Evil]\nWidth=1");
  ini.WriteString("Mine", "Width", "800");
  ASSERT_TRUE(ini.SaveToFile(Path("out.ini")));
  TProfileIni back;
  ASSERT_TRUE(back.LoadFromFile(Path("out.ini")));
  EXPECT_EQ(back.SectionNames(), QStringList({"Mine"}));
  EXPECT_EQ(back.ReadString("Mine", "Width", ""), "800");
  // Each CR and each LF becomes one space, so "\r\n" leaves two spaces and "[Evil]" can never
  // start its own section.
  EXPECT_EQ(back.ReadString("Mine", "WatermarkText", ""), "line one  [Evil] Width=1");
}

TEST_F(ProfileFile, EraseSection) {
  TProfileIni ini;
  ini.LoadFromLines({"[A]", "x=1", "[B]", "y=2"});
  // The name is matched without regard to case.
  ini.EraseSection("a");
  EXPECT_EQ(ini.SectionNames(), QStringList({"B"}));
}

class ProfileSync : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    shipped_ = Path("prog/profiles.ini");
    user_ = Path("data/Qel/resizer_profiles.ini");
    // The shipped file has two sections, "Web" and "Mail", with CRLF line ends.
    WriteFile(shipped_, "[Web]\r\nWidth=800\r\nHeight=600\r\n\r\n[Mail]\r\nWidth=640\r\n");
  }
  TTextStorage ts_{nullptr, MainTsTexts()};
  QString shipped_, user_;
};

TEST_F(ProfileSync, FirstStartCopiesTheShippedFile) {
  TLog log;
  // With no user file yet, the shipped file is copied byte for byte.
  EXPECT_EQ(SyncUserProfiles(shipped_, user_, ts_, &log), TProfileSync::Copied);
  EXPECT_EQ(ReadAll(user_), ReadAll(shipped_));
  EXPECT_EQ(log.LastLogEntry(), "Profiles copied to \"" + user_ + "\"");
}

TEST_F(ProfileSync, NoShippedFileAndNoUserFile) {
  TLog log;
  EXPECT_EQ(SyncUserProfiles(Path("prog/none.ini"), user_, ts_, &log), TProfileSync::CopyFailed);
  EXPECT_FALSE(QFile::exists(user_));
  EXPECT_EQ(log.LastLogEntry(), "Unable to copy profiles to \"" + user_ + "\"");
}

TEST_F(ProfileSync, MissingProfilesAreAppendedTheUsersOwnAreLeftAlone) {
  // UTF-8 with its mark, the user's own values for "web" and a comment.
  WriteFile(user_, Encode("; mine\n[web]\nWidth=1024\n[Own]\nWidth=5", "utf8bom"));
  TLog log;
  // "web" counts as the shipped "Web", so only "Mail" is missing. It is appended after a blank
  // line, the user's comment and values are kept, and the file is rewritten as UTF-16LE with CRLF.
  EXPECT_EQ(SyncUserProfiles(shipped_, user_, ts_, &log), TProfileSync::Merged);
  EXPECT_EQ(log.LastLogEntry(), "User profiles synchronized");
  const QByteArray bytes = ReadAll(user_);
  ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
  EXPECT_EQ(DecodeUnicodeText(bytes), "; mine\r\n[web]\r\nWidth=1024\r\n[Own]\r\nWidth=5\r\n\r\n[Mail]\r\nWidth=640");

  // Up to date now: nothing written, nothing logged.
  const QByteArray before = ReadAll(user_);
  TLog log2;
  const QString last = log2.LastLogEntry();
  // A second run finds nothing missing and leaves both the file and the log untouched.
  EXPECT_EQ(SyncUserProfiles(shipped_, user_, ts_, &log2), TProfileSync::UpToDate);
  EXPECT_EQ(ReadAll(user_), before);
  EXPECT_EQ(log2.LastLogEntry(), last);
}

TEST_F(ProfileSync, EmptyUserFileGetsNoLeadingBlankLine) {
  WriteFile(user_, "");
  EXPECT_EQ(SyncUserProfiles(shipped_, user_, ts_, nullptr), TProfileSync::Merged);
  // Nothing comes before the appended sections when the user file was empty.
  EXPECT_EQ(DecodeUnicodeText(ReadAll(user_)), "[Web]\r\nWidth=800\r\nHeight=600\r\n\r\n[Mail]\r\nWidth=640");
}

TEST_F(ProfileSync, UnreadableUserFileIsNeverReplaced) {
  WriteFile(user_, "[Own]\nWidth=5\n");
  // The file is made write-only, so reading it fails.
  QFile::setPermissions(user_, QFileDevice::WriteOwner);
  // Some accounts can read the file anyway, so the test is skipped for them.
  if (QFile(user_).open(QIODevice::ReadOnly)) GTEST_SKIP() << "running with rights that read any file";
  EXPECT_EQ(SyncUserProfiles(shipped_, user_, ts_, nullptr), TProfileSync::MergeFailed);
  // Read access is restored only so that the test can check the content.
  QFile::setPermissions(user_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  EXPECT_EQ(ReadAll(user_), "[Own]\nWidth=5\n");
}

TEST(ProfileNames, ParseProfileSize) {
  struct Case {
    const char* text;
    const char* digits;
    bool percent;
  } const cases[] = {{"1024px", "1024", false}, {"50%", "50", true}, {"", "", false},
                     {"1 0 2 4", "1024", false}, {"%50", "50", false}, {"abc%", "", true}};
  for (const Case& c : cases) {
    // The flag starts as the opposite of the expected value, so every case shows that the call
    // writes it.
    bool percent = !c.percent;
    // Only digits are kept, so "1 0 2 4" gives "1024". A trailing '%' sets the flag; a leading one
    // does not.
    EXPECT_EQ(ParseProfileSize(c.text, &percent), c.digits) << c.text;
    EXPECT_EQ(percent, c.percent) << c.text;
  }
}

TEST(ProfileNames, SanitizeProfileName) {
  EXPECT_EQ(SanitizeProfileName("<Desktop Resolution>"), "Desktop Resolution");
  EXPECT_EQ(SanitizeProfileName("a\\b/c:d*e?f\"g|h<i>"), "a_b_c_d_e_f_g_hi");
  EXPECT_EQ(SanitizeProfileName("Größe 1"), "Größe 1");
}

}  // namespace
