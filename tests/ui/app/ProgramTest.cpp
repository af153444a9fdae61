// The program from its start to its end: in-process through TProgram, and
// once as the real executable.
#include "tests/ui/app/ProgramFixture.h"
#include "tests/ui/dialogs/DialogTestSupport.h"

#include "ImageLoader/loaders/IJL2.h"
#include "ipp/resize/ipp_resize.h"
#include "platform/registry.h"
#include "ui/app/Program.h"
#include "ui/batch/BatchRunner.h"
#include "ui/dialogs/BorderDialog.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/FileVersionsDialog.h"
#include "ui/dialogs/SettingsDialog.h"
#include "ui/main/ColorSelector.h"

#include <QCheckBox>
#include <QDir>
#include <algorithm>
#include <QLabel>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <sys/resource.h>

namespace {

TEST_F(Program, RunProcessesTheFolderAndEnds) {
  WritePicture(Path("pics/a.jpg"), 640, 480);
  WritePicture(Path("pics/b.png"), 300, 500);
  WritePicture(Path("pics/sub/c.jpg"), 800, 600);
  QDir().mkpath(Path("out"));
  const int code = Run({"-run", "-w=320", "-h=240", "-mask=%F_small", "-dest=" + Path("out"), "-autoclose",
                        "-details", Path("pics")});
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(ui_.messages.empty()) << ui_.MessageTexts().join(" | ").toStdString();
  EXPECT_EQ(PictureSize(Path("out/a_small.jpg")), QSize(320, 240));
  EXPECT_EQ(PictureSize(Path("out/b_small.png")), QSize(144, 240));
  // Sub-folders only when asked for.
  EXPECT_FALSE(QFile::exists(Path("out/c_small.jpg")));
  EXPECT_TRUE(program_->Main()->isHidden());
  EXPECT_TRUE(program_->Progress()->DetailsShown());

  // The session log is written at the end and holds the whole batch.
  program_.reset();
  const QStringList log = SessionLog();
  EXPECT_TRUE(log.contains("ParamStr 1 = \"-run\""));
  EXPECT_TRUE(log.contains("Resolution: 320 x 240"));
  EXPECT_TRUE(log.contains("2 images processed in 00:00:01."));
  EXPECT_EQ(log.value(log.size() - 1), QString::fromUtf16(kSessionClosedBanner));
  // "run" left the saved defaults alone.
  EXPECT_FALSE(plat::Registry::ValueExists(plat::RegRoot::CurrentUser, kSettingsKey, "DefaultSettings"));
}

// A relative destination on the command line is the folder below the
// current one that the option was checked against, wherever the pictures
// are; no folder appears beside them.
TEST_F(Program, RelativeDestinationIsBelowTheCurrentFolder) {
  WritePicture(Path("pics/a.jpg"), 640, 480);
  QDir().mkpath(Path("work/out"));
  const QString old = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(Path("work")));
  const int code = Run({Path("pics/a.jpg"), "-run", "-w=320", "-h=240", "-mask=%F_small", "-dest", "./out",
                        "-autoclose"});
  QDir::setCurrent(old);
  EXPECT_EQ(code, 0) << ui_.MessageTexts().join(" | ").toStdString();
  EXPECT_EQ(PictureSize(Path("work/out/a_small.jpg")), QSize(320, 240));
  EXPECT_FALSE(QFileInfo::exists(Path("pics/out")));
}

// Files from different folders with "recreate folder structure": the root
// is the deepest folder common to all of them, so every file finds its
// place below the destination.
TEST_F(Program, RecreatedFolderStructureFromAListFile) {
  RegWriteBool(kSettingsKey, "RecreateFolderStruct", true);
  WritePicture(Path("pics/2023/summer/a.jpg"), 400, 300);
  WritePicture(Path("pics/2024/b.jpg"), 400, 300);
  WritePicture(Path("pics/c.jpg"), 400, 300);
  WriteFile(Path("list.fl"), Encode(Path("pics/2023/summer/a.jpg") + QChar(0x2028) + Path("pics/2024/b.jpg") +
                                        QChar(0x2028) + Path("pics/c.jpg") + QChar(0x2028),
                                    "utf16le"));
  QDir().mkpath(Path("out"));
  EXPECT_EQ(Run({"-fl", Path("list.fl"), "-run", "-w=100", "-h=100", "-mask=%F", "-dest=" + Path("out"),
                 "-autoclose"}),
            0);
  EXPECT_TRUE(QFile::exists(Path("out/2023/summer/a.jpg")));
  EXPECT_TRUE(QFile::exists(Path("out/2024/b.jpg")));
  EXPECT_TRUE(QFile::exists(Path("out/c.jpg")));
  EXPECT_EQ(program_->Batch()->Resizer()->ErrorCount(), 0);
}

TEST_F(Program, StartUpEnds) {
  WritePicture(Path("pics/a.jpg"), 40, 30);
  QDir().mkpath(Path("empty"));
  struct Case {
    QStringList args;
    QStringList messages;
    int code;
  } const cases[] = {
      {{Path("empty")}, {"No images to process."}, 1},
      {{"-fl", Path("nothing.fl")}, {"Filelist not found \"" + Path("nothing.fl") + "\""}, 1},
      // Arguments, none of which names anything: no message of its own.
      {{"-w=5", Path("gone.jpg")}, {"File or folder \"" + Path("gone.jpg") + "\" not found."}, 1},
      {{"-run", "-filter=sharp", Path("pics")}, {"Invalid parameter or value:\r\nfilter=sharp"}, 1},
      // Nothing at all: the open dialog, cancelled.
      {{}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    ui_.messages.clear();
    EXPECT_EQ(Run(c.args), c.code);
    EXPECT_EQ(ui_.MessageTexts(), c.messages);
    EXPECT_FALSE(program_->Batch()->Started());
    program_.reset();
  }
  EXPECT_EQ(ui_.openRequests.size(), 1u);
}

// Every button of the main window opens what it stands for; the settings
// dialog's "Version Info..." lists the program's libraries with the
// versions their records carry.
TEST_F(Program, TheDialogsArePluggedIn) {
  WritePicture(Path("pics/a.jpg"), 40, 30);
  QStringList versions;
  bool checked = false;
  // The window's first activation has run when the checks begin.
  StartActivated({Path("pics")});
  QTimer::singleShot(0, [&] {
    TfrmMain* w = program_->Main();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(program_->Dialogs(), nullptr);
    EXPECT_TRUE(w->btSettings->isEnabled());
    EXPECT_TRUE(w->ProfileEditingEnabled());
    w->ckWatermark->setChecked(true);
    w->ckAddBorder->setChecked(true);
    EXPECT_TRUE(w->btWatermark->isEnabled());
    EXPECT_TRUE(w->btBorder->isEnabled());
    TfrmMain::SetComboText(w->cbProfile, "Mine");
    w->cbProfileChange();
    EXPECT_TRUE(w->btSaveProfile->isEnabled());
    // The colour selectors' last item after the first activation.
    EXPECT_EQ(program_->Dialogs()->Border()->clColor->itemText(program_->Dialogs()->Border()->clColor->OtherIndex()),
              "Other...");

    WhenDialogShows([&](QDialog* settings) {
      EXPECT_EQ(settings, program_->Dialogs()->Settings());
      WhenDialogShows(
          [&](QDialog* list) {
            for (const TFileVersionRow& r : program_->Dialogs()->FileVersions()->Rows())
              versions << r.File + "=" + r.Version;
            list->accept();
          },
          settings);
      program_->Dialogs()->Settings()->btFileVersions->click();
      program_->Dialogs()->Settings()->btCancel->click();
    });
    w->btSettings->click();
    checked = true;
    w->close();
  });
  EXPECT_EQ(ExecUntilEnd(*program_), 0);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(versions.contains("libqelptv.so=" PTV_PROJECT_VERSION)) << versions.join(", ").toStdString();
  // The program file itself heads the list.
  ASSERT_FALSE(versions.isEmpty());
  EXPECT_TRUE(versions[0].startsWith("ui_app_test="));
}

TEST_F(Program, WithoutTheResamplingLibrary) {
  WritePicture(Path("pics/a.jpg"), 40, 30);
  QDir().mkpath(Path("nolib"));
  ipp::UnloadResizeEngine();
  EXPECT_EQ(Run({"-run", Path("pics")}, Path("nolib")), 1);
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, "ERROR: Loading of libqelptv.so failed. Application will close.");
  EXPECT_EQ(ui_.messages[0].icon, TMsgIcon::Error);
  EXPECT_EQ(ui_.messages[0].title, "QEL Pictavo");
  // Nothing else of the start-up ran.
  EXPECT_FALSE(QFile::exists(Path("data/Qel/resizer_profiles.ini")));
  EXPECT_FALSE(program_->Batch()->Started());
}

#ifdef QELPTV_PARTIAL_DIR
TEST_F(Program, ResamplingLibraryWithoutItsExports) {
  WritePicture(Path("pics/a.jpg"), 40, 30);
  ipp::UnloadResizeEngine();
  EXPECT_EQ(Run({"-run", Path("pics")}, QELPTV_PARTIAL_DIR), 1);
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_TRUE(ui_.messages[0].text.startsWith("ERROR: Loading of libqelptv.so failed. Application will close.\r\n"));
  EXPECT_EQ(program_->Main(), nullptr);  // no window was created
}
#endif

// The optional libraries: the auto-enhance option is offered only with the
// correction library; without the JPEG library binding the log says so and
// the start goes on.
TEST_F(Program, OptionalLibraries) {
  WritePicture(Path("pics/a.jpg"), 40, 30);
  struct Case {
    const char* correction;  // folder of the correction library to place beside the program
    bool offered;
    const char* message;
  } const cases[] = {
      {"", false, ""},
#ifdef PCC_STANDIN_DIR
      {PCC_STANDIN_DIR, true, ""},
      {PCC_STANDIN_INCOMPLETE_DIR, false, "Unable to import function _PerfectlyClearComprehensive in"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.correction);
    const QString folder = Path(QString("prog%1").arg(&c - cases));
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::copy(binDir_ + "/libqelptv.so", folder + "/libqelptv.so"));
    if (*c.correction) {
      ASSERT_TRUE(QFile::copy(QString(c.correction) + "/libPerfectlyClearComprehensive.so",
                              folder + "/libPerfectlyClearComprehensive.so"));
    }
    ui_.messages.clear();
    SetIjlAvailableForTests(false);
    StartActivated({Path("pics")}, folder);
    SetIjlAvailableForTests(true);
    ASSERT_FALSE(program_->Ended());
    EXPECT_EQ(!program_->Main()->ckAutoEnhance->isHidden(), c.offered);
    EXPECT_EQ(!program_->Main()->lbPcInfo->isHidden(), c.offered);
    if (*c.message) {
      ASSERT_EQ(ui_.messages.size(), 1u);
      EXPECT_TRUE(ui_.messages[0].text.startsWith(c.message)) << ui_.messages[0].text.toStdString();
      EXPECT_EQ(ui_.messages[0].title, "Error");
      EXPECT_EQ(ui_.messages[0].icon, TMsgIcon::Error);
    } else {
      EXPECT_TRUE(ui_.messages.empty());
    }
    const QList<TLoggedEvent> events = program_->Progress()->Log.Events();
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const TLoggedEvent& e) {
      return e.Severity == EVT_WARNING && e.Text == "Warning: Unable to load IJL2";
    }));
    program_->Main()->close();
    EXPECT_EQ(program_->Exec(), 0);
    program_.reset();
  }
}

// The deliverable itself, as a user runs it without a display.
TEST_F(Program, TheExecutableRunsABatch) {
  WritePicture(Path("pics/a.jpg"), 640, 480);
  WritePicture(Path("pics/b.jpg"), 480, 640);
  QDir().mkpath(Path("out"));
  QProcess p;
  PrepareProcess(p);
  p.start(binDir_ + "/Resize", {"-run", "-w=200", "-h=200", "-mask=%F_web", "-dest=out", "-autoclose", "pics"});
  ASSERT_TRUE(p.waitForFinished(120000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_EQ(PictureSize(Path("out/a_web.jpg")), QSize(200, 150));
  EXPECT_EQ(PictureSize(Path("out/b_web.jpg")), QSize(150, 200));
  EXPECT_TRUE(SessionLog().contains("2 images processed in 00:00:01."));
  // The ready-made profiles beside the program became the user's.
  QFile profiles(Path("data/Qel/resizer_profiles.ini"));
  ASSERT_TRUE(profiles.open(QIODevice::ReadOnly));
  EXPECT_TRUE(profiles.readAll().contains("[Web (800x600)]"));

  // Again: the outputs exist, and without a display nobody can be asked,
  // so the batch stops at the first conflict and says why.
  p.start(binDir_ + "/Resize", {"-run", "-w=200", "-h=200", "-mask=%F_web", "-dest=out", "-autoclose", "pics"});
  ASSERT_TRUE(p.waitForFinished(120000));
  EXPECT_EQ(p.exitCode(), 2);
  EXPECT_TRUE(p.readAllStandardError().contains("already exists"));

  // Without "autoclose" nobody is there to close the finished batch's
  // window: the program ends by itself. An output that cannot be written
  // (a folder in its place) is an error of the batch: exit code 2.
  QDir().mkpath(Path("out/a_more.jpg"));
  p.start(binDir_ + "/Resize", {"-run", "-w=100", "-h=100", "-mask=%F_more", "-dest=out", "pics"});
  ASSERT_TRUE(p.waitForFinished(120000));
  EXPECT_EQ(p.exitCode(), 2) << p.readAllStandardError().toStdString();
  EXPECT_EQ(PictureSize(Path("out/b_more.jpg")), QSize(75, 100));
  EXPECT_TRUE(SessionLog().contains("1 image processed (1 skipped) in 00:00:01."));

  // Without "run" there is nothing a program without a display can do.
  p.start(binDir_ + "/Resize", {"pics"});
  ASSERT_TRUE(p.waitForFinished(120000));
  EXPECT_EQ(p.exitCode(), 1);
  EXPECT_TRUE(p.readAllStandardError().contains("add -run"));
}

// Under a file size limit (ulimit -f) a write past it raises SIGXFSZ, which
// would end the program with a half-written copy beside the target.
TEST_F(Program, AFileSizeLimitIsAFailedWriteNotTheEndOfTheProgram) {
  WritePicture(Path("pics/a.jpg"), 640, 480);
  QDir().mkpath(Path("out"));
  const qint64 size = QFileInfo(Path("pics/a.jpg")).size();
  ASSERT_GT(size, 4096);
  QProcess p;
  PrepareProcess(p);
  const rlim_t limit = rlim_t(size / 2);
  p.setChildProcessModifier([limit] {
    const struct rlimit r {limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &r);
  });
  // Nothing to change on a JPEG without EXIF: the file is copied.
  p.start(binDir_ + "/Resize", {"-run", "-unit=percent", "-w=100", "-h=100", "-quality=100", "-mask=%F_copy",
                                "-dest=out", "-autoclose", "pics"});
  ASSERT_TRUE(p.waitForFinished(120000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 2) << p.readAllStandardError().toStdString();
  EXPECT_EQ(QDir(Path("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
  EXPECT_EQ(QFileInfo(Path("pics/a.jpg")).size(), size);
}

}  // namespace
