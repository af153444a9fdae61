// Folder completion of the destination box: folders only, as typed.
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "tests/ui/main/UiTestSupport.h"
#include "core/common/registry_access.h"
#include "ui/dialogs/FolderCompletion.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>

namespace {

class FolderCompletion : public UiTest {
 protected:
  // The completions offered for `prefix` (full paths), once the folder has
  // been read.
  static QStringList Offered(TFolderCompleter* c, const QString& prefix, int expected) {
    // The folder's entries arrive after Prepare, so the loop pumps events for up to 10 seconds and
    // sets the prefix again each round to make the completer re-filter what has arrived, stopping
    // once `expected` completions are there.
    c->Prepare(prefix);
    c->setCompletionPrefix(prefix);
    QDeadlineTimer deadline(10000);
    while (c->completionCount() < expected && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      c->setCompletionPrefix(prefix);
    }
    QStringList offered;
    // setCurrentRow returns false past the last row, which ends the loop; the list is sorted
    // because the arrival order is not fixed.
    for (int i = 0; c->setCurrentRow(i); ++i) offered << c->currentCompletion();
    offered.sort();
    return offered;
  }
};

TEST_F(FolderCompletion, OffersFoldersOnly) {
  QDir().mkpath(Path("pick/alpha"));
  QDir().mkpath(Path("pick/alps/inner"));
  QDir().mkpath(Path("pick/.alhidden"));
  QDir().mkpath(Path("pick/beta"));
  Touch(Path("pick/alpine.txt"));
  // A file named exactly like the prefix, a file starting with it and a dot folder are all left
  // out of the completions for "pick/al", and beta does not match it.
  Touch(Path("pick/al"));

  QComboBox box;
  box.setEditable(true);
  box.addItems({"<Same Folder as Original>", "<Desktop>"});
  TFolderCompleter* c = BindFolderCompletion(&box);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(box.lineEdit()->completer(), c);
  EXPECT_EQ(Offered(c, Path("pick/al"), 2), QStringList({Path("pick/alpha"), Path("pick/alps")}));
  // With a trailing separator the prefix names the folder itself, so its subfolders are offered.
  EXPECT_EQ(Offered(c, Path("pick/alps/"), 1), QStringList({Path("pick/alps/inner")}));
  // The box's own entries are not completed.
  EXPECT_TRUE(Offered(c, "<S", 0).isEmpty());

  // As the user types, the list drops down with the folders.
  box.show();
  // The popup needs a focused line edit in an active window; the wait below ends only when the
  // popup shows and both folders are counted.
  QApplication::setActiveWindow(&box);
  box.lineEdit()->setFocus();
  box.lineEdit()->setText(Path("pick/"));
  TypeText(box.lineEdit(), "a");
  QDeadlineTimer deadline(10000);
  while (!(c->popup()->isVisible() && c->completionCount() == 2) && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(c->popup()->isVisible());
  EXPECT_EQ(c->completionCount(), 2);
  c->popup()->hide();
}

TEST_F(FolderCompletion, HiddenFoldersWhenTheUserWantsThem) {
  QDir().mkpath(Path("pick/.alhidden"));
  QDir().mkpath(Path("pick/.alpha"));
  // With the Explorer "Hidden" value set to 1, the dot folders are offered as well.
  RegWriteInteger(kExplorerAdvancedKey, "Hidden", 1);
  QComboBox box;
  box.setEditable(true);
  TFolderCompleter* c = BindFolderCompletion(&box);
  EXPECT_EQ(Offered(c, Path("pick/.al"), 2), QStringList({Path("pick/.alhidden"), Path("pick/.alpha")}));
}

}  // namespace
