// The user's profile file is never lost to a rewrite: a damaged one is kept
// aside first (and that is told), a link keeps leading to it, a FIFO at its
// path is refused without waiting on it, and no write makes it one that its
// reader refuses.
#include "core/settings/ProfileIni.h"
#include "core/settings/Profiles.h"
#include "platform/set_aside.h"
#include "support/Logger.h"
#include "support/TextStorage.h"
#include "tests/support/QtApp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

#include "tests/platform/qt_print.h"

namespace {

class ProfileFileSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    plat::SetSetAsideListener([](const QString&, const QString&) {});  // copies of earlier tests
    plat::SetSetAsideListener([this](const QString& file, const QString& copy) { told_ << file + " -> " + copy; });
  }
  void TearDown() override { plat::SetSetAsideListener({}); }
  QString Path(const QString& name) const { return dir_.filePath(name); }
  static void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  static QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  QTemporaryDir dir_;
  QStringList told_;
};

// A profile saved into a file that holds what the reader skipped: the old
// file is kept aside, byte for byte, before it is written anew.
TEST_F(ProfileFileSafety, SavingOverADamagedFileKeepsItAside) {
  QByteArray damaged = "[Mine]\r\nWidth=640\r\n";
  for (int i = 0; i < 5000; ++i) damaged += "\x01\x02 not a profile line \xc3\x28\r\n";
  const QString file = Path("resizer_profiles.ini");
  Write(file, damaged);
  TProfileIni ini;
  ASSERT_TRUE(ini.LoadFromFile(file));
  EXPECT_TRUE(ini.Damaged());
  ini.WriteString("New", "Width", "800");
  ASSERT_TRUE(ini.SaveToFile(file));
  EXPECT_EQ(Read(file + ".damaged"), damaged);
  EXPECT_EQ(told_, QStringList{file + " -> " + file + ".damaged"});
  // The new file is clean: the next save keeps nothing more aside.
  ini.WriteString("New", "Height", "600");
  ASSERT_TRUE(ini.SaveToFile(file));
  EXPECT_FALSE(QFile::exists(file + ".damaged.2"));
  TProfileIni again;
  ASSERT_TRUE(again.LoadFromFile(file));
  EXPECT_FALSE(again.Damaged());
  EXPECT_EQ(again.ReadString("Mine", "Width", {}), "640");

  // A clean file is simply rewritten.
  told_.clear();
  ASSERT_TRUE(again.SaveToFile(file));
  EXPECT_TRUE(told_.isEmpty());
}

// The merge of the shipped profiles rewrote a file whose text ended at a
// NUL as the little that came before it (200 KB became 2 KB).
TEST_F(ProfileFileSafety, MergingIntoADamagedFileKeepsItAside) {
  const QString shipped = Path("profiles.ini");
  Write(shipped, "[Web]\r\nWidth=800\r\n");
  QByteArray damaged = "[Mine]\r\nWidth=640\r\n";
  damaged += QByteArray(1, '\0');
  while (damaged.size() < 200000) damaged += "[Lost]\r\nWidth=1\r\n";
  const QString user = Path("resizer_profiles.ini");
  Write(user, damaged);
  const TTextStorage ts;
  EXPECT_EQ(SyncUserProfiles(shipped, user, ts, nullptr), TProfileSync::Merged);
  EXPECT_EQ(Read(user + ".damaged"), damaged);
  EXPECT_EQ(told_, QStringList{user + " -> " + user + ".damaged"});
  TProfileIni merged;
  ASSERT_TRUE(merged.LoadFromFile(user));
  EXPECT_EQ(merged.SectionNames(), QStringList({"Mine", "Web"}));
}

// A profile file kept elsewhere and linked into place stays linked.
TEST_F(ProfileFileSafety, AProfileFileThatIsALinkIsWrittenThroughIt) {
  QDir().mkpath(Path("dotfiles"));
  Write(Path("dotfiles/profiles.ini"), "[Mine]\r\nWidth=640\r\n");
  const QString user = Path("resizer_profiles.ini");
  ASSERT_TRUE(QFile::link("dotfiles/profiles.ini", user));
  TProfileIni ini;
  ASSERT_TRUE(ini.LoadFromFile(user));
  ini.WriteString("New", "Width", "800");
  ASSERT_TRUE(ini.SaveToFile(user));
  EXPECT_TRUE(QFileInfo(user).isSymLink());
  TProfileIni back;
  ASSERT_TRUE(back.LoadFromFile(Path("dotfiles/profiles.ini")));
  EXPECT_EQ(back.SectionNames(), QStringList({"Mine", "New"}));
}

// A FIFO where the profile file belongs: nothing waits on it, nothing
// replaces it.
TEST_F(ProfileFileSafety, AFifoAtTheProfilePathIsRefusedWithoutWaiting) {
  const QString user = Path("resizer_profiles.ini");
  ASSERT_EQ(::mkfifo(QFile::encodeName(user).constData(), 0600), 0);
  TProfileIni ini;
  EXPECT_FALSE(ini.LoadFromFile(user));
  ini.WriteString("New", "Width", "800");
  EXPECT_FALSE(ini.SaveToFile(user));
  const QString shipped = Path("profiles.ini");
  Write(shipped, "[Web]\r\nWidth=800\r\n");
  const TTextStorage ts;
  EXPECT_EQ(SyncUserProfiles(shipped, user, ts, nullptr), TProfileSync::MergeFailed);
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(user).constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Profile files of `count` sections "[<prefix>N]" of one key each.
QByteArray Sections(const char* prefix, int count) {
  QByteArray text;
  for (int i = 0; i < count; ++i) text += "[" + QByteArray(prefix) + QByteArray::number(i) + "]\r\nWidth=1\r\n";
  return text;
}

// Keys of one section, `bytes` of them as UTF-8 lines (each line within
// the reader's bound on a line).
QByteArray Keys(int bytes) {
  QByteArray text;
  for (int i = 0; text.size() < bytes; ++i)
    text += "Key" + QByteArray::number(i) + "=" + QByteArray(60000, 'x') + "\r\n";
  return text;
}

// The merge of the shipped profiles wrote a user file of 4,996 sections
// past the reader's bound of 5,000 sections, and then the whole file was
// refused. The merge takes in what fits and says what it left out; a file
// that would pass the byte bound once written as UTF-16 takes nothing.
TEST_F(ProfileFileSafety, TheMergeNeverTakesTheFileOverItsBounds) {
  struct Case {
    const char* file;
    QByteArray user;
    int sectionsAfter;
    int leftOut;
    bool unchanged;
  } const cases[] = {
      {"4,996 sections", Sections("U", kMaxProfileSections - 4), kMaxProfileSections, 2, false},
      // 5 MB of UTF-8 are 10 MB as UTF-16.
      {"5 MB of text", "[Big]\r\n" + Keys(5 << 20), 1, 6, true},
  };
  const QString shipped = Path("profiles.ini");
  Write(shipped, Sections("Shipped", 6));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const QString user = Path("resizer_profiles.ini");
    Write(user, c.user);
    const TTextStorage ts;
    TestApp();  // the log's timers
    TLog log;
    EXPECT_EQ(SyncUserProfiles(shipped, user, ts, &log), TProfileSync::Full);
    EXPECT_EQ(log.LastLogEntry(), QStringLiteral("The profile file \"%1\" has no room for %2 shipped profiles: a "
                                                 "profile file holds at most 5000 profiles or 8 MB.")
                                      .arg(user)
                                      .arg(c.leftOut));
    TProfileIni back;
    ASSERT_TRUE(back.LoadFromFile(user));
    EXPECT_FALSE(back.TooLarge());
    EXPECT_EQ(back.SectionNames().size(), c.sectionsAfter);
    if (c.unchanged) {
      EXPECT_EQ(Read(user), c.user);
    } else {
      EXPECT_TRUE(back.SectionExists("Shipped3"));
      EXPECT_FALSE(back.SectionExists("Shipped4"));
    }
  }
}

// Saving a profile never writes what the reader would refuse: the file
// stays as it was and the save says why.
TEST_F(ProfileFileSafety, SavingNeverWritesAFileItsReaderRefuses) {
  struct Case {
    const char* file;
    std::function<void(TProfileIni&)> change;
    bool written;
  } const cases[] = {
      {"the last section that fits",
       [](TProfileIni& ini) {
         ini.EraseSection("P0");
         ini.WriteString("New", "Width", "1");
       },
       true},
      {"one section more", [](TProfileIni& ini) { ini.WriteString("New", "Width", "1"); }, false},
      // 4 M characters are 8 MB as UTF-16.
      {"keys of 4 M characters",
       [](TProfileIni& ini) {
         for (const QString& line : QString::fromLatin1(Keys(4 << 20)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
           ini.WriteString("P1", line.section(u'=', 0, 0), line.section(u'=', 1));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const QString file = Path("resizer_profiles.ini");
    const QByteArray before = Sections("P", kMaxProfileSections);
    Write(file, before);
    TProfileIni ini;
    ASSERT_TRUE(ini.LoadFromFile(file));
    c.change(ini);
    QString error;
    EXPECT_EQ(ini.SaveToFile(file, &error), c.written) << error.toStdString();
    TProfileIni back;
    ASSERT_TRUE(back.LoadFromFile(file));
    if (c.written) {
      EXPECT_TRUE(back.SectionExists("New"));
    } else {
      EXPECT_EQ(Read(file), before);
      EXPECT_TRUE(error.contains("more than 5000 profiles or 8 MB")) << error.toStdString();
    }
  }
}

}  // namespace
