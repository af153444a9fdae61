// The folder browser: preselection, the hooks, the OK-enable hook, New
// folder, the typed name with and without validation, Cancel.
#include "support/widgets/BrowseFolder.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include "tests/platform/qt_print.h"

#include <functional>

namespace {

// One QApplication serves every test. The static argc and argv outlive it, as Qt requires, and it
// is never deleted.
QApplication* App() {
  static int argc = 1;
  static char name[] = "browse_folder_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

// Each test gets a fresh temporary tree with the folders a, b, locked and a/inner, and its own
// TBrowseFolder.
class BrowseFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(dir_.isValid());
    for (const char* f : {"a", "b", "locked", "a/inner"}) QDir().mkpath(Path(f));
  }
  QString Path(const QString& relative) const { return dir_.path() + u'/' + relative; }
  // Runs Execute; `act` works on the open dialog and closes it.
  bool Run(std::function<void(TfrmBrowseFolder&)> act) {
    // The zero-delay timer fires only once Execute's modal loop is running, so the callback finds
    // the dialog open; a failed ASSERT_NE there leaves only the callback.
    QTimer::singleShot(0, [this, act] {
      ASSERT_NE(browser_.Dialog(), nullptr);
      EXPECT_TRUE(browser_.DialogInitialised());
      act(*browser_.Dialog());
      // If act left the dialog open, rejecting it ends Execute, so Run always returns.
      if (browser_.Dialog() && browser_.Dialog()->isVisible()) browser_.Dialog()->reject();
    });
    const bool ok = browser_.Execute();
    EXPECT_EQ(browser_.Dialog(), nullptr);
    return ok;
  }

  QTemporaryDir dir_;
  TBrowseFolder browser_;
};

TEST_F(BrowseFolder, SelectionsUpdatePathAndTheHooksDecideOk) {
  browser_.Title = "Please select the destination folder:";
  browser_.SetStatus("Pick one");
  browser_.SetPath(Path("a"));
  QStringList changes;
  browser_.OnSelInit = [](TBrowseFolder&, QString& status) { status += " now"; };
  // OK is disabled whenever the current path ends in "/locked".
  browser_.OnEnableOk = [](TBrowseFolder& b, bool& enable) { enable = !b.Path().endsWith("/locked"); };
  browser_.OnSelChange = [&](TBrowseFolder& b, QString& status) {
    changes << b.Path();
    status = "At " + QDir(b.Path()).dirName();
  };
  EXPECT_FALSE(Run([&](TfrmBrowseFolder& d) {
    EXPECT_EQ(d.lbTitle->text(), "Please select the destination folder:");
    EXPECT_EQ(d.SelectedPath(), Path("a"));
    EXPECT_TRUE(d.btOK->isEnabled());
    // The preselection does not count as the user's: Path is unchanged,
    // but the hooks were asked.
    EXPECT_EQ(changes, QStringList({Path("a")}));
    // The label shows the status set by OnSelChange, not the " now" that OnSelInit appended.
    EXPECT_EQ(d.lbStatus->text(), "At a");

    d.SelectPath(Path("locked"));
    // Selecting in the dialog updates Path at once and runs the hooks again.
    EXPECT_EQ(browser_.Path(), Path("locked"));
    EXPECT_FALSE(d.btOK->isEnabled());
    EXPECT_EQ(d.lbStatus->text(), "At locked");
    EXPECT_EQ(browser_.Status(), "At locked");
    d.SelectPath(Path("b"));
    EXPECT_TRUE(d.btOK->isEnabled());
    // Setting the path while open selects it in the dialog.
    browser_.SetPath(Path("a/inner"));
    EXPECT_EQ(d.SelectedPath(), Path("a/inner"));
    browser_.SetCaption("Destination");
    EXPECT_EQ(d.windowTitle(), "Destination");
    // Cancel makes Execute, and so Run, return false.
    d.btCancel->click();
  }));
  // Cancelled: Path holds the folder last selected.
  EXPECT_EQ(browser_.Path(), Path("a/inner"));

  changes.clear();
  EXPECT_TRUE(Run([&](TfrmBrowseFolder& d) {
    d.SelectPath(Path("b"));
    d.btOK->click();
  }));
  // OK makes Execute return true, with the selected folder as Path.
  EXPECT_EQ(browser_.Path(), Path("b"));
}

TEST_F(BrowseFolder, CancelRightAwayKeepsThePreselectedPath) {
  // The trailing '/' is kept, because after Cancel Path is returned exactly as it was set.
  browser_.SetPath(Path("a") + "/");
  QString initStatus;
  browser_.SetStatus("Status");
  browser_.OnSelInit = [&](TBrowseFolder&, QString& status) { initStatus = status; };
  EXPECT_FALSE(Run([](TfrmBrowseFolder& d) { d.btCancel->click(); }));
  EXPECT_EQ(browser_.Path(), Path("a") + "/");
  // OnSelInit receives the status that was set before Execute.
  EXPECT_EQ(initStatus, "Status");

  // Nothing preselected: nothing selected, OK waits for a choice.
  browser_.SetPath(QString());
  EXPECT_FALSE(Run([](TfrmBrowseFolder& d) {
    EXPECT_TRUE(d.SelectedPath().isEmpty());
    EXPECT_FALSE(d.btOK->isEnabled());
  }));
  // Run's reject closed the dialog, and Path stays empty.
  EXPECT_TRUE(browser_.Path().isEmpty()) << browser_.Path().toStdString();
}

TEST_F(BrowseFolder, AHookThatThrowsIsIgnored) {
  browser_.SetPath(Path("b"));
  // The hook sets enable to false and then throws, yet OK stays enabled, so a throwing hook's
  // changes are not used.
  browser_.OnEnableOk = [](TBrowseFolder&, bool& enable) {
    enable = false;
    throw std::runtime_error("hook failed");
  };
  // An exception that is not a standard one is swallowed as well.
  browser_.OnSelChange = [](TBrowseFolder&, QString&) { throw 1; };
  EXPECT_TRUE(Run([](TfrmBrowseFolder& d) {
    EXPECT_TRUE(d.btOK->isEnabled());
    d.btOK->click();
  }));
  EXPECT_EQ(browser_.Path(), Path("b"));
}

TEST_F(BrowseFolder, NewFolder) {
  // The New folder button needs the new dialog style; the status text flag is set too.
  browser_.Flags = BF_NEWDIALOGSTYLE | BF_RETURNONLYFSDIRS | BF_STATUSTEXT;
  browser_.SetPath(Path("a"));
  EXPECT_TRUE(Run([&](TfrmBrowseFolder& d) {
    ASSERT_FALSE(d.btNewFolder->isHidden());
    d.btNewFolder->click();
    // The new folder is created under the selection and then selected, which also sets Path.
    EXPECT_TRUE(QFileInfo(Path("a/New folder")).isDir());
    EXPECT_EQ(d.SelectedPath(), Path("a/New folder"));
    EXPECT_EQ(browser_.Path(), Path("a/New folder"));
    // The next one beside it gets a number.
    d.SelectPath(Path("a"));
    // NewFolder returns the path it created, and a name already taken gets " (2)".
    EXPECT_EQ(d.NewFolder(), Path("a/New folder (2)"));
    EXPECT_TRUE(QFileInfo(Path("a/New folder (2)")).isDir());
    d.btOK->click();
  }));
  EXPECT_EQ(browser_.Path(), Path("a/New folder (2)"));

  // Without the new dialog style, or with the flag that hides it, there is
  // no button.
  browser_.Flags = BF_RETURNONLYFSDIRS;
  // Run's result is ignored here; only the button's visibility matters.
  Run([](TfrmBrowseFolder& d) { EXPECT_TRUE(d.btNewFolder->isHidden()); });
  browser_.Flags = BF_NEWDIALOGSTYLE | BF_NONEWFOLDERBUTTON;
  Run([](TfrmBrowseFolder& d) { EXPECT_TRUE(d.btNewFolder->isHidden()); });
}

TEST_F(BrowseFolder, NewFolderWhereNoneCanBeMade) {
  browser_.Flags = BF_NEWDIALOGSTYLE | BF_STATUSTEXT;
  browser_.SetPath(Path("a/inner"));
  Run([&](TfrmBrowseFolder& d) {
    // The selected folder went away after it was listed.
    ASSERT_TRUE(QDir(Path("a/inner")).removeRecursively());
    // NewFolder gives an empty path, reports the failure in the status label and leaves the dialog
    // open.
    EXPECT_TRUE(d.NewFolder().isEmpty());
    EXPECT_TRUE(d.lbStatus->text().startsWith("Unable to create \"" + Path("a/inner/New folder") + "\": "))
        << d.lbStatus->text().toStdString();
    EXPECT_TRUE(d.isVisible());
  });
  // The failed attempt did not bring the removed folder back.
  EXPECT_FALSE(QFileInfo::exists(Path("a/inner")));
}

TEST_F(BrowseFolder, TypedNamesAndValidation) {
  browser_.Flags = BF_EDITBOX | BF_VALIDATE | BF_RETURNONLYFSDIRS;
  browser_.SetPath(Path("a"));
  QStringList wrong;
  bool keep = true;
  // keepDialog arrives true each time, and the hook's answer decides whether the dialog stays.
  browser_.OnValidateFailed = [&](TBrowseFolder&, const QString& text, bool& keepDialog) {
    wrong << text;
    EXPECT_TRUE(keepDialog);
    keepDialog = keep;
  };
  // A name below the selection, or an absolute path, is the folder chosen.
  EXPECT_TRUE(Run([&](TfrmBrowseFolder& d) {
    // The edit box starts with the full preselected path.
    EXPECT_EQ(d.edFolder->text(), Path("a"));
    // A relative name is resolved under the selected folder "a".
    d.edFolder->setText("inner");
    d.btOK->click();
  }));
  EXPECT_EQ(browser_.Path(), Path("a/inner"));
  EXPECT_TRUE(Run([&](TfrmBrowseFolder& d) {
    d.edFolder->setText(Path("b"));
    d.btOK->click();
  }));
  EXPECT_EQ(browser_.Path(), Path("b"));

  // A name that is no folder: the hook decides; by default the dialog stays.
  EXPECT_FALSE(Run([&](TfrmBrowseFolder& d) {
    d.edFolder->setText("nothere");
    // On the first click the hook keeps the dialog open.
    d.btOK->click();
    EXPECT_TRUE(d.isVisible());
    keep = false;
    // With keep false the dialog closes, and Run returns false, as it does for Cancel.
    d.btOK->click();
    EXPECT_FALSE(d.isVisible());
  }));
  EXPECT_EQ(wrong, QStringList({"nothere", "nothere"}));

  // Without validation a wrong name falls back to the selection.
  browser_.Flags = BF_EDITBOX;
  browser_.SetPath(Path("a"));
  EXPECT_TRUE(Run([&](TfrmBrowseFolder& d) {
    d.edFolder->setText("nothere");
    d.btOK->click();
  }));
  EXPECT_EQ(browser_.Path(), Path("a"));
  EXPECT_EQ(wrong.size(), 2);
}

TEST_F(BrowseFolder, HiddenFoldersOnlyWhenAskedFor) {
  QDir().mkpath(Path(".secret"));
  // Lists the names under the current index. The model may add rows later, so it processes events
  // until it has `expected` rows or 10 seconds have passed.
  auto names = [&](TfrmBrowseFolder& d, int expected) {
    QAbstractItemModel* m = d.tvFolders->model();
    const QModelIndex parent = d.tvFolders->currentIndex();
    if (m->canFetchMore(parent)) m->fetchMore(parent);
    QDeadlineTimer deadline(10000);
    while (m->rowCount(parent) < expected && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QStringList listed;
    for (int r = 0; r < m->rowCount(parent); ++r) listed << m->index(r, 0, parent).data().toString();
    listed.sort();
    return listed;
  };
  browser_.SetPath(dir_.path());
  // ".secret" starts with a dot and is hidden, so only three folders show.
  Run([&](TfrmBrowseFolder& d) { EXPECT_EQ(names(d, 3), QStringList({"a", "b", "locked"})); });
  browser_.ShowHidden = true;
  Run([&](TfrmBrowseFolder& d) { EXPECT_EQ(names(d, 4), QStringList({".secret", "a", "b", "locked"})); });
}

}  // namespace
