// The version information list over a folder of libraries with and without
// a version record.
#include "tests/ui/main/UiTestSupport.h"
#include "ui/dialogs/FileVersionsDialog.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QTreeWidget>

namespace {

class FileVersions : public UiTest {
 protected:
  // Creates the target's parent folder first, since QFile::copy does not create folders and would
  // fail; the path is printed if the copy fails.
  void Copy(const char* from, const QString& to) {
    QDir().mkpath(QFileInfo(to).path());
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(from), to)) << to.toStdString();
  }
};

TEST_F(FileVersions, VersionTexts) {
  struct Case {
    const char* version;
    const char* listed;
  };
  // Each pair is a raw version record and its listed text: an empty record lists as N/A, commas
  // turn into dots and spaces are dropped, so " 3 ,1" becomes "3.1" and "2.0 beta" becomes
  // "2.0beta".
  const Case cases[] = {
      {"", "N/A"}, {"1.2.0.5", "1.2.0.5"}, {"1, 2, 0, 5", "1.2.0.5"}, {" 3 ,1", "3.1"}, {"2.0 beta", "2.0beta"},
  };
  for (const Case& c : cases) EXPECT_EQ(ListedVersionText(c.version), c.listed) << c.version;
}

TEST_F(FileVersions, ListsTheProgramAndTheLibrariesWithTheirRecords) {
  const QString folder = Path("bin");
  // Only the .so and .so.1 names and the program end up listed; notes.txt and profiles.ini never
  // appear, while a lib name holding text or nothing still gets a row with N/A.
  Copy(PTV_VERSIONED_LIB, folder + "/libwith.so");
  Copy(PTV_PLAIN_LIB, folder + "/libwithout.so.1");
  Copy(PTV_VERSIONED_LIB, folder + "/Resize");
  WriteFile(folder + "/libtext.so", "not a library");
  WriteFile(folder + "/notes.txt", "ignored");
  WriteFile(folder + "/profiles.ini", "ignored");
  Touch(folder + "/libempty.so");

  TfrmFileVersions dlg(nullptr, folder, folder + "/Resize");
  // The expected rows follow the byte order of the names, in which "Resize" comes before every
  // "lib" name.
  const QList<TFileVersionRow>& rows = dlg.Rows();
  QStringList listed;
  for (const TFileVersionRow& r : rows) listed << r.File + "=" + r.Version;
  EXPECT_EQ(listed, QStringList({"Resize=4.2.0.17", "libempty.so=N/A", "libtext.so=N/A", "libwith.so=4.2.0.17",
                                 "libwithout.so.1=N/A"}));
  ASSERT_EQ(dlg.lvVersions->topLevelItemCount(), 5);
  EXPECT_EQ(dlg.lvVersions->headerItem()->text(0), "File");
  EXPECT_EQ(dlg.lvVersions->headerItem()->text(1), "Version");
  EXPECT_EQ(dlg.lvVersions->topLevelItem(3)->text(0), "libwith.so");
  EXPECT_EQ(dlg.lvVersions->topLevelItem(3)->text(1), "4.2.0.17");

  // The copy button puts one "name, version" line per row on the clipboard, in row order, each
  // ending in CRLF.
  dlg.Button1->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            "Resize, 4.2.0.17\r\nlibempty.so, N/A\r\nlibtext.so, N/A\r\nlibwith.so, 4.2.0.17\r\n"
            "libwithout.so.1, N/A\r\n");
}

TEST_F(FileVersions, AFolderWithoutLibraries) {
  WriteFile(Path("empty/readme.txt"), "x");
  TfrmFileVersions dlg(nullptr, Path("empty"), Path("missing-program"));
  // A program file that cannot be read is still named.
  ASSERT_EQ(dlg.Rows().size(), 1);
  EXPECT_EQ(dlg.Rows()[0].Version, "N/A");
  // Filling with an empty program path lists the folder alone; readme.txt is not a library, so no
  // row remains.
  dlg.Fill(Path("empty"), QString());
  EXPECT_TRUE(dlg.Rows().isEmpty());
  EXPECT_EQ(dlg.lvVersions->topLevelItemCount(), 0);
  // The clipboard is seeded so the check proves the click overwrites it with an empty text rather
  // than leaving it untouched.
  QGuiApplication::clipboard()->setText("before");
  dlg.Button1Click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
}

}  // namespace
