// The desktop-integration files: exactly which ones registration writes and
// removal takes away, the user's own files left alone, valid desktop
// entries, and every file manager's way of running the launcher delivering
// the selected paths unchanged.
#include "shell64/ptvshell64/DesktopFiles.h"
#include "shell64/ptvshell64/DesktopIntegration.h"
#include "shell64/ptvshell64/ThunarActions.h"
#include "platform/files.h"

#include "tests/shell64/ShellTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <pugixml.hpp>

namespace {

using namespace ptvshell;

// What Thunar itself writes (its layout and escapes), with one action.
const QByteArray kThunarFile =
    "<?xml encoding=\"UTF-8\" version=\"1.0\"?>\n"
    "<actions>\n"
    "<action>\n"
    "\t<icon>utilities-terminal</icon>\n"
    "\t<name>Open Terminal Here</name>\n"
    "\t<unique-id>1597422223520426-1</unique-id>\n"
    "\t<command>exo-open --working-directory %f --launch TerminalEmulator &apos;x&apos; &amp;&amp; true</command>\n"
    "\t<description>Example for a custom action</description>\n"
    "\t<patterns>*</patterns>\n"
    "\t<startup-notify/>\n"
    "\t<directories/>\n"
    "</action>\n"
    "</actions>\n";

class Integration : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    launcherSource_ = Path("app/ptvshell64-launch");
    WriteRecordingProgram(launcherSource_, Path("calls"));
  }
  QMap<QString, QByteArray> Homes() const { return Snapshot(Root(), {"registry", "app", "calls"}); }
  QString launcherSource_;
};

TEST_F(Integration, RegistrationWritesItsFilesAndRemovalRestoresTheFoldersExactly) {
  const auto before = Homes();
  const IntegrationTarget t = IntegrationTarget::CurrentUser();
  ASSERT_EQ(InstallIntegration(t, launcherSource_), ptvcom::S_OK);

  const QString d = Path("data"), c = Path("config");
  EXPECT_EQ(t.LauncherPath(), d + "/Qel/shell/ptvshell64-launch");
  QStringList added;
  const auto after = Homes();
  for (auto it = after.begin(); it != after.end(); ++it)
    if (!before.contains(it.key())) added << it.key();
  EXPECT_EQ(added, QStringList({"config/Thunar", "config/Thunar/uca.xml", "data/Qel", "data/Qel/shell",
                                "data/Qel/shell/ptvshell64-launch", "data/Qel/shell/ptvshell64.manifest",
                                "data/applications", "data/applications/qel-pictavo.desktop", "data/kio",
                                "data/kio/servicemenus", "data/kio/servicemenus/qel-pictavo-resize.desktop",
                                "data/nautilus", "data/nautilus/scripts", "data/nautilus/scripts/QEL Pictavo",
                                "data/nemo", "data/nemo/actions", "data/nemo/actions/qel-pictavo.nemo_action"}));
  EXPECT_EQ(ReadFile(t.LauncherPath()), ReadFile(launcherSource_));
  EXPECT_TRUE(QFileInfo(t.LauncherPath()).isExecutable());
  EXPECT_TRUE(QFileInfo(t.ServiceMenuPath()).isExecutable()) << "Dolphin runs a user's menus only when executable";
  EXPECT_EQ(QFileInfo(t.NautilusScriptPath()).symLinkTarget(), t.LauncherPath());
  // No one else had actions: the new file holds ours alone, for the user only.
  EXPECT_EQ(ReadFile(c + "/Thunar/uca.xml"), EmptyThunarActions().replace("</actions>", ThunarAction(t.LauncherPath()).toUtf8() + "</actions>"));
  EXPECT_EQ(QFileInfo(c + "/Thunar/uca.xml").permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);

  // Again: nothing doubles.
  ASSERT_EQ(InstallIntegration(t, launcherSource_), ptvcom::S_OK);
  EXPECT_EQ(Homes(), after);

  ASSERT_EQ(RemoveIntegration(t), ptvcom::S_OK);
  EXPECT_EQ(Homes(), before);
  // Nothing left to remove.
  EXPECT_EQ(RemoveIntegration(t), ptvcom::S_OK);
  EXPECT_EQ(Homes(), before);
}

TEST_F(Integration, EveryDesktopEntryInstalledIsValid) {
  const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
  ASSERT_FALSE(validate.isEmpty()) << "desktop-file-validate (desktop-file-utils) is not installed";
  // A data folder whose path needs every kind of quoting.
  const QString data = Path("da ta 'q' \"dq\" $HOME `x` 100% back\\slash");
  qputenv("XDG_DATA_HOME", data.toUtf8());
  const IntegrationTarget t = IntegrationTarget::CurrentUser();
  ASSERT_EQ(InstallIntegration(t, launcherSource_), ptvcom::S_OK);
  QStringList entries;
  for (const QString& folder : {t.applicationsFolder, t.serviceMenuFolder})
    for (const QString& name : QDir(folder).entryList({"*.desktop"}, QDir::Files)) entries << folder + u'/' + name;
  ASSERT_EQ(entries.size(), 2);
  for (const QString& e : entries) {
    SCOPED_TRACE(e.toStdString());
    QProcess p;
    p.start(validate, {e});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString() << p.readAllStandardError().toStdString();
  }
  ASSERT_EQ(RemoveIntegration(t), ptvcom::S_OK);
}

// Each file manager runs the launcher in its own way; odd paths (in the
// launcher's own place and in the selection) arrive as they are.
TEST_F(Integration, EachFileManagerHandsTheSelectionOverUnchanged) {
  const QString data = Path("da ta 'q' \"dq\" $HOME `x` 100%F back\\slash");
  qputenv("XDG_DATA_HOME", data.toUtf8());
  const IntegrationTarget t = IntegrationTarget::CurrentUser();
  ASSERT_EQ(InstallIntegration(t, launcherSource_), ptvcom::S_OK);
  const QStringList picked = {Path("pics/plain.jpg"), Path("pics/-dash 'single' \"double\".jpg"),
                              Path("pics/$(touch pwned) `x` %F %% ;|&.png"), Path("pics/new\nline\tand\\back.jpg"),
                              Path("pics/юникод ✓.tif")};
  for (const QString& p : picked) WriteFile(p, "x");
  const QString calls = Path("calls");

  struct Run {
    const char* manager;
    std::function<bool()> start;
  };
  const Run runs[] = {
      {"Dolphin",
       [&] {
         const QString exec = ReadKeyFile(t.ServiceMenuPath())["Desktop Action PictavoResize"]["Exec"];
         QStringList argv = ExpandDesktopExec(exec, picked);
         return QProcess::execute(argv.takeFirst(), argv) == 0;
       }},
      {"Open with",
       [&] {
         const QString exec = ReadKeyFile(t.ProgramEntryPath())["Desktop Entry"]["Exec"];
         QStringList argv = ExpandDesktopExec(exec, picked);
         return QProcess::execute(argv.takeFirst(), argv) == 0;
       }},
      {"Nemo",
       [&] {
         // Quote=single: each path in single quotes, a quote inside as '\'';
         // then %% becomes %, and the line is split like a shell's words.
         QString exec = ReadKeyFile(t.NemoActionPath())["Nemo Action"]["Exec"];
         QStringList quoted;
         for (QString p : picked) quoted << u'\'' + p.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
         const qsizetype at = exec.indexOf(QStringLiteral(" %F"));
         exec = exec.left(at).replace(QStringLiteral("%%"), QStringLiteral("%")) + u' ' + quoted.join(u' ');
         return RunShell(exec);
       }},
      {"Thunar",
       [&] {
         pugi::xml_document doc;
         const QByteArray xml = ReadFile(Path("config/Thunar/uca.xml"));
         doc.load_buffer(xml.constData(), size_t(xml.size()));
         QString command;
         for (const pugi::xml_node a : doc.child("actions").children("action"))
           if (QString::fromUtf8(a.child_value("unique-id")) == QString::fromUtf16(kThunarActionId))
             command = QString::fromUtf8(a.child_value("command"));
         // %F: every path quoted for the shell; %% a plain %; run by sh -c.
         QStringList quoted;
         for (const QString& p : picked) quoted << ShQuote(p);
         QString line;
         for (qsizetype i = 0; i < command.size(); ++i) {
           if (command[i] == u'%' && i + 1 < command.size()) {
             const QChar code = command[++i];
             if (code == u'F') line += quoted.join(u' ');
             else if (code == u'%') line += u'%';
           } else {
             line += command[i];
           }
         }
         return RunShell(line);
       }},
      {"Nautilus",
       [&] {
         // The script runs in the shown folder with the selected names.
         QProcess p;
         p.setWorkingDirectory(Path("pics"));
         QStringList names;
         for (const QString& f : picked) names << QFileInfo(f).fileName();
         p.start(t.NautilusScriptPath(), names);
         return p.waitForFinished(30000) && p.exitCode() == 0;
       }},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.manager);
    QDir(calls).removeRecursively();
    QDir().mkpath(calls);
    ASSERT_TRUE(r.start());
    const QList<QStringList> got = RecordedCalls(calls, 1);
    ASSERT_EQ(got.size(), 1);
    if (std::string_view(r.manager) == "Nautilus") {
      QStringList names;
      for (const QString& f : picked) names << QFileInfo(f).fileName();
      EXPECT_EQ(got[0], names) << "relative to the shown folder, as Nautilus passes them";
    } else {
      EXPECT_EQ(got[0], picked);
    }
  }
  EXPECT_FALSE(QFileInfo::exists(Path("pics/pwned")));
  EXPECT_FALSE(QFileInfo::exists("pwned"));
  ASSERT_EQ(RemoveIntegration(t), ptvcom::S_OK);
}

// Thunar's file is shared: ours goes in and out, every other byte stays.
TEST_F(Integration, ThunarActionsOfTheUserSurviveRegistrationAndRemoval) {
  const QString uca = Path("config/Thunar/uca.xml");
  WriteFile(uca, kThunarFile);
  const IntegrationTarget t = IntegrationTarget::CurrentUser();
  ASSERT_EQ(InstallIntegration(t, launcherSource_), ptvcom::S_OK);
  QByteArray with = ReadFile(uca);
  EXPECT_TRUE(with.startsWith(kThunarFile.left(kThunarFile.indexOf("</actions>"))));
  EXPECT_TRUE(HasThunarAction(with));
  ASSERT_EQ(RemoveIntegration(t), ptvcom::S_OK);
  EXPECT_EQ(ReadFile(uca), kThunarFile);

  // A file we created, then changed by the user: only our action goes.
  QFile::remove(uca);
  ASSERT_EQ(InstallIntegration(t, launcherSource_), ptvcom::S_OK);
  with = ReadFile(uca);
  const QByteArray theirs = "<action>\n\t<name>Theirs</name>\n\t<unique-id>2-2</unique-id>\n\t<command>x</command>\n</action>\n";
  with.insert(with.indexOf("</actions>"), theirs);
  WriteFile(uca, with);
  ASSERT_EQ(RemoveIntegration(t), ptvcom::S_OK);
  EXPECT_EQ(ReadFile(uca), EmptyThunarActions().replace("</actions>", theirs + "</actions>"));
  QFile::remove(uca);

  // Without a file of their own, users see the system's default actions;
  // registration keeps them, and removal removes the file it created.
  WriteFile(Path("etc-xdg/Thunar/uca.xml"), kThunarFile);
  ASSERT_EQ(InstallIntegration(t, launcherSource_), ptvcom::S_OK);
  EXPECT_TRUE(ReadFile(uca).startsWith(kThunarFile.left(kThunarFile.indexOf("</actions>"))));
  ASSERT_EQ(RemoveIntegration(t), ptvcom::S_OK);
  EXPECT_FALSE(QFileInfo::exists(uca));

  // A file that is not an actions document is not touched, and says so; the
  // other file managers get their entries all the same.
  WriteFile(uca, "<actions><action>");
  QStringList problems;
  ASSERT_EQ(InstallIntegration(t, launcherSource_, &problems), ptvcom::S_OK);
  EXPECT_EQ(ReadFile(uca), "<actions><action>");
  ASSERT_EQ(problems.size(), 1);
  EXPECT_TRUE(problems[0].startsWith(uca + ": not a Thunar actions file")) << problems[0].toStdString();
  for (const QString& f : {t.ProgramEntryPath(), t.ServiceMenuPath(), t.NemoActionPath(), t.NautilusScriptPath()})
    EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
  ASSERT_EQ(RemoveIntegration(t), ptvcom::S_OK);
  EXPECT_EQ(ReadFile(uca), "<actions><action>");
  EXPECT_FALSE(QFileInfo::exists(t.NemoActionPath()));
}

// Thunar and Nemo show an action only when it matches every selected item:
// ours matches every item, so a picture with its sidecars shows it.
TEST_F(Integration, ThunarAndNemoMatchAnySelection) {
  const QString action = ThunarAction("/x/launch");
  for (const char* kind : {"<directories/>", "<audio-files/>", "<image-files/>", "<other-files/>", "<text-files/>",
                           "<video-files/>"})
    EXPECT_TRUE(action.contains(QLatin1String(kind))) << kind;
  EXPECT_TRUE(action.contains("<patterns>*</patterns>"));
  const QString nemo = NemoAction("/x/launch");
  EXPECT_TRUE(nemo.contains("\nExtensions=any;\n"));
  EXPECT_FALSE(nemo.contains("Mimetypes="));
}

// A file of the same name that is not ours keeps its entry out, and only
// that one; removal never takes a file someone else put there.
TEST_F(Integration, FilesOfOthersAreNeitherReplacedNorRemoved) {
  const IntegrationTarget t = IntegrationTarget::CurrentUser();
  WriteFile(t.ProgramEntryPath(), "[Desktop Entry]\nName=Someone's\n");
  QStringList problems;
  ASSERT_EQ(InstallIntegration(t, launcherSource_, &problems), ptvcom::S_OK);
  EXPECT_EQ(ReadFile(t.ProgramEntryPath()), "[Desktop Entry]\nName=Someone's\n");
  ASSERT_EQ(problems.size(), 1);
  EXPECT_TRUE(problems[0].startsWith(t.ProgramEntryPath() + ": another program's file")) << problems[0].toStdString();
  EXPECT_TRUE(problems[0].contains(plat::ErrorText(EEXIST))) << problems[0].toStdString();
  for (const QString& f : {t.ServiceMenuPath(), t.NemoActionPath(), t.NautilusScriptPath(), t.thunarActionsFile})
    EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
  ASSERT_EQ(RemoveIntegration(t), ptvcom::S_OK);
  EXPECT_EQ(ReadFile(t.ProgramEntryPath()), "[Desktop Entry]\nName=Someone's\n");
  EXPECT_FALSE(QFileInfo::exists(t.ServiceMenuPath()));
  QFile::remove(t.ProgramEntryPath());

  WriteFile(Path("data/applications/mine.desktop"), "[Desktop Entry]\n");
  const auto withMine = Homes();
  ASSERT_EQ(InstallIntegration(t, launcherSource_), ptvcom::S_OK);
  // Someone replaces our service menu with their own.
  WriteFile(t.ServiceMenuPath(), "[Desktop Entry]\nName=Replaced\n");
  ASSERT_EQ(RemoveIntegration(t), ptvcom::S_OK);
  // Theirs stays, and so do the folders that hold it; the rest of ours goes.
  auto expected = withMine;
  expected.insert("data/kio", "dir");
  expected.insert("data/kio/servicemenus", "dir");
  expected.insert("data/kio/servicemenus/qel-pictavo-resize.desktop", Homes().value("data/kio/servicemenus/qel-pictavo-resize.desktop"));
  EXPECT_EQ(ReadFile(t.ServiceMenuPath()), "[Desktop Entry]\nName=Replaced\n");
  EXPECT_EQ(Homes(), expected);
}

// When no entry at all can be installed, the install failed: it takes back
// everything it wrote, and names each file with its reason.
TEST_F(Integration, AnInstallWithNoEntryTakesBackWhatItWrote) {
  const IntegrationTarget t = IntegrationTarget::CurrentUser();
  for (const QString& f : {t.ProgramEntryPath(), t.ServiceMenuPath(), t.NemoActionPath(), t.NautilusScriptPath()})
    WriteFile(f, "someone else's");
  WriteFile(t.thunarActionsFile, "<actions><action>");
  const auto before = Homes();
  QStringList problems;
  const ptvcom::HRESULT hr = InstallIntegration(t, launcherSource_, &problems);
  EXPECT_EQ(ptvcom::ErrnoFromHResult(hr), EEXIST);
  EXPECT_EQ(Homes(), before);
  EXPECT_EQ(problems.size(), 5);
  for (const QString& f : {t.ProgramEntryPath(), t.ServiceMenuPath(), t.NemoActionPath(), t.NautilusScriptPath(),
                           t.thunarActionsFile})
    EXPECT_EQ(problems.filter(f + ": ").size(), 1) << f.toStdString();

  // A launcher that is not there: named, and nothing written.
  QStringList missing;
  EXPECT_EQ(ptvcom::ErrnoFromHResult(InstallIntegration(t, Path("nowhere/launch"), &missing)), ENOENT);
  EXPECT_EQ(missing, QStringList{Path("nowhere/launch") + ": " + plat::ErrorText(ENOENT)});
  EXPECT_EQ(Homes(), before);
}

TEST_F(Integration, SystemWideUnderAPrefix) {
  const QString prefix = Path("prefix");
  WriteFile(prefix + "/share/applications/other.desktop", "[Desktop Entry]\n");
  const auto before = Snapshot(prefix);
  const IntegrationTarget t = IntegrationTarget::System(prefix + "/");
  ASSERT_EQ(InstallIntegration(t, launcherSource_), ptvcom::S_OK);
  QStringList files;
  const auto after = Snapshot(prefix);
  for (auto it = after.begin(); it != after.end(); ++it)
    if (!before.contains(it.key()) && it.value() != "dir") files << it.key();
  EXPECT_EQ(files, QStringList({"libexec/pictavo/ptvshell64-launch", "libexec/pictavo/ptvshell64.manifest",
                                "share/applications/qel-pictavo.desktop",
                                "share/kio/servicemenus/qel-pictavo-resize.desktop",
                                "share/nemo/actions/qel-pictavo.nemo_action"}));
  EXPECT_TRUE(ReadFile(t.ServiceMenuPath()).contains("Exec=\"" + (prefix + "/libexec/pictavo/ptvshell64-launch").toUtf8() + "\" %F"));
  ASSERT_EQ(RemoveIntegration(t), ptvcom::S_OK);
  EXPECT_EQ(Snapshot(prefix), before);
}

TEST(Quoting, EachSyntaxTakesTheTextBackWhole) {
  EXPECT_EQ(DesktopExecArg("/a b/\"q\" `c` $d \\e 5%"), "\"/a b/\\\"q\\\" \\`c\\` \\$d \\\\e 5%%\"");
  EXPECT_EQ(KeyFileEscape(" a\\b\nc\td\r"), "\\sa\\\\b\\nc\\td\\r");
  EXPECT_EQ(ShellQuote("it's"), "'it'\\''s'");
  EXPECT_EQ(XmlEscape("<a & 'b' \"c\">"), "&lt;a &amp; &apos;b&apos; &quot;c&quot;&gt;");
}

}  // namespace
