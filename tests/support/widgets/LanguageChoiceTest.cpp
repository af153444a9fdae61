#include "support/widgets/LanguageChoice.h"

#include "platform/registry.h"
#include "support/LangList.h"
#include "support/widgets/NameTable.h"
#include "tests/support/PackBytes.h"
#include "tests/support/widgets/WidgetApp.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace packbytes;

QByteArray Bmp(const QColor& color) {
  QImage flag(38, 26, QImage::Format_RGB32);
  flag.fill(color);
  QByteArray bytes;
  QBuffer b(&bytes);
  b.open(QIODevice::WriteOnly);
  flag.save(&b, "BMP");
  return bytes;
}

// A revision 4 pack that sets the caption of frmMain.lbProfile.
QByteArray PackOf(std::uint16_t lang, const QByteArray& native, const QByteArray& caption, const QByteArray& flag) {
  return kPackSignature + Le32(0) + IntRec(0, 4 << 16 | lang) + Rec(1, "Name") + Rec(2, native) + Rec(3, "detail") +
         Rec(4) + Rec(5, flag) + IntRec(512, 0x01000001) + IntRec(516, 0) + Rec(517) + Rec(518) + Rec(513) +
         Rec(514) + IntRec(515, 0) + IntRec(516, 8) + Rec(529, "frmMain.lbProfile") + IntRec(768, 0) +
         Rec(33, caption) + Rec(0) + Rec(0);
}

class LanguageChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    WidgetApp();
    ASSERT_TRUE(dir_.isValid());
    plat::Registry::SetRootFolderForTests(dir_.path() + QStringLiteral("/registry"));
    QDir().mkpath(dir_.path() + QStringLiteral("/Lang"));
    form_ = std::make_unique<QWidget>();
    label_ = new QLabel(QStringLiteral("Profile:"), form_.get());
    auto* names = new TNameTable(QStringLiteral("frmMain"), form_.get());
    names->Add(QStringLiteral("lbProfile"), label_);
    list_ = std::make_unique<TLangList>();
    list_->FilePrefix = QStringLiteral("PTV_");
    list_->RegKey = QStringLiteral("Software\\Qel\\Pictavo");
    list_->SetProgramFolder(dir_.path());
    list_->SetTranslationRoot(&ApplicationForms());
    list_->AfterLanguageSwitch = [this] { ++mainHandler_; };
    list_->OnProblem = [](const QString&) {};
  }
  void TearDown() override { plat::Registry::SetRootFolderForTests(QString()); }
  void Put(const QString& file, const QByteArray& bytes) {
    ASSERT_TRUE(Save(dir_.path() + QStringLiteral("/Lang/") + file, bytes));
  }
  void PutBoth() {
    Put(QStringLiteral("PTV_00000407.SPK"), PackOf(0x0407, "Deutsch", "Profil:", Bmp(Qt::red)));
    Put(QStringLiteral("PTV_0000040C.SPK"), PackOf(0x040C, "Fran\xE7" "ais", "Profil :", Bmp(Qt::blue)));
  }

  QTemporaryDir dir_;
  std::unique_ptr<QWidget> form_;
  QLabel* label_;
  std::unique_ptr<TLangList> list_;
  int mainHandler_ = 0;
};

TEST_F(LanguageChoice, WithoutPacksTheListAndCaptionAreEmpty) {
  TLanguageChoice picker;
  picker.SetLanguageList(list_.get());
  EXPECT_EQ(picker.List->count(), 0);
  EXPECT_TRUE(picker.CaptionLabel->text().isEmpty());
  picker.SetLanguageList(nullptr);
  EXPECT_EQ(picker.LanguageList(), nullptr);
}

TEST_F(LanguageChoice, ASwitchMadeElsewhereSelectsTheRowAndReachesTheMainWindow) {
  PutBoth();
  TLanguageChoice picker;
  picker.SetLanguageList(list_.get());  // binds before the saved language is applied, as at start-up
  ASSERT_EQ(picker.List->count(), 2);
  EXPECT_EQ(picker.List->item(0)->text(), QStringLiteral("Name [1.0.0.1] - detail"));
  ASSERT_TRUE(plat::Registry::WriteDWord(plat::RegRoot::CurrentUser, list_->RegKey, QStringLiteral("LngLanguage"),
                                         0x0407));
  list_->Activate(false);
  EXPECT_EQ(picker.List->currentRow(), 1);
  EXPECT_EQ(picker.CaptionLabel->text(), QStringLiteral("  Deutsch"));
  EXPECT_EQ(mainHandler_, 1);
  EXPECT_EQ(label_->text(), QStringLiteral("Profil:"));

  // Binding the same list again keeps one hook.
  picker.SetLanguageList(list_.get());
  list_->SetLanguageIndex(0);
  EXPECT_EQ(mainHandler_, 2);
  EXPECT_EQ(picker.CaptionLabel->text(), QStringLiteral("  Français"));
}

TEST_F(LanguageChoice, AClickSwitchesAtOnceAlsoOnTheSelectedRow) {
  PutBoth();
  TLanguageChoice picker;
  picker.SetLanguageList(list_.get());
  int clicks = 0;
  QObject::connect(&picker, &TLanguageChoice::Clicked, [&] { ++clicks; });
  picker.List->setCurrentRow(1);
  picker.ListClick();
  EXPECT_EQ(label_->text(), QStringLiteral("Profil:"));
  EXPECT_EQ(picker.CaptionLabel->text(), QStringLiteral("Deutsch"));  // no indent after a click
  EXPECT_EQ(clicks, 1);
  label_->setText(QStringLiteral("changed meanwhile"));
  picker.ListClick();  // the selected row again applies its pack again
  EXPECT_EQ(label_->text(), QStringLiteral("Profil:"));
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(mainHandler_, 2);

  // A pack that can no longer be read: the row stays, the caption empties.
  QFile::remove(dir_.path() + QStringLiteral("/Lang/PTV_0000040C.SPK"));
  picker.List->setCurrentRow(0);
  picker.ListClick();
  EXPECT_EQ(picker.List->currentRow(), 0);
  EXPECT_TRUE(picker.CaptionLabel->text().isEmpty());
  EXPECT_EQ(clicks, 3);
  EXPECT_EQ(mainHandler_, 2);
}

// The arrows moved the selection without switching, while a click switches
// at once: a row reached by a key is switched to as a clicked one is.
TEST_F(LanguageChoice, TheKeyboardSwitchesAsTheMouseDoes) {
  PutBoth();
  TLanguageChoice picker;
  picker.SetLanguageList(list_.get());
  int clicks = 0;
  QObject::connect(&picker, &TLanguageChoice::Clicked, [&] { ++clicks; });
  picker.show();
  QApplication::setActiveWindow(&picker);
  picker.List->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return picker.List->hasFocus(); }));
  picker.List->setCurrentRow(0);
  picker.ListClick();
  ASSERT_EQ(label_->text(), QStringLiteral("Profil :"));
  struct Step {
    Qt::Key key;
    int row;
    const char* caption;
    const char* label;
  } const steps[] = {
      {Qt::Key_Down, 1, "Deutsch", "Profil:"},
      {Qt::Key_Home, 0, "Français", "Profil :"},
      {Qt::Key_End, 1, "Deutsch", "Profil:"},
      {Qt::Key_Up, 0, "Français", "Profil :"},
  };
  int expectedClicks = 1;
  for (const Step& s : steps) {
    QTest::keyClick(picker.List, s.key);
    SCOPED_TRACE(s.row);
    EXPECT_EQ(picker.List->currentRow(), s.row);
    EXPECT_EQ(picker.CaptionLabel->text(), QString::fromUtf8(s.caption));
    EXPECT_EQ(label_->text(), QString::fromUtf8(s.label));
    EXPECT_EQ(clicks, ++expectedClicks);
  }
  // A key that moves nothing switches nothing; Enter applies the row again.
  QTest::keyClick(picker.List, Qt::Key_Up);
  EXPECT_EQ(clicks, expectedClicks);
  label_->setText(QStringLiteral("changed meanwhile"));
  QTest::keyClick(picker.List, Qt::Key_Return);
  EXPECT_EQ(label_->text(), QStringLiteral("Profil :"));
  EXPECT_EQ(clicks, expectedClicks + 1);
}

// The row with the keyboard's focus shows it, in a dotted frame.
TEST_F(LanguageChoice, TheFocusedRowShowsAFocusMark) {
  PutBoth();
  TLanguageChoice picker;
  picker.SetLanguageList(list_.get());
  picker.List->setCurrentRow(1);
  picker.show();
  QApplication::setActiveWindow(&picker);
  const QRect row = picker.List->visualItemRect(picker.List->item(1));
  // Black pixels along the row's top edge right of the flag, where the row
  // is otherwise cream.
  auto marks = [&] {
    const QImage image = picker.List->viewport()->grab().toImage();
    int black = 0;
    for (int x = 50; x < row.right(); ++x) black += image.pixelColor(x, row.top()) == QColor(Qt::black);
    return black;
  };
  picker.List->clearFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !picker.List->hasFocus(); }));
  EXPECT_EQ(marks(), 0);
  picker.List->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return picker.List->hasFocus(); }));
  EXPECT_GT(marks(), 4);
}

TEST_F(LanguageChoice, RowsAreDrawnWithTheirFlags) {
  PutBoth();
  TLanguageChoice picker;
  picker.SetLanguageList(list_.get());
  const QRect frame = TLanguageChoice::FlagFrame(QRect(0, 0, 300, 32));
  EXPECT_EQ(frame, QRect(3, 1, 40, 28));  // the inside spans rows 2 to 27
  const QImage row = picker.DrawItem(0, QSize(300, 32), false);
  EXPECT_EQ(row.pixelColor(1, 1), QColor(255, 251, 240));  // cream
  EXPECT_EQ(row.pixelColor(3, 1), QColor(Qt::white));       // the frame
  EXPECT_EQ(row.pixelColor(42, 28), QColor(Qt::white));
  EXPECT_EQ(row.pixelColor(4, 2), QColor(Qt::blue));        // French comes first in the table
  EXPECT_EQ(row.pixelColor(41, 27), QColor(Qt::blue));
  EXPECT_EQ(row.pixelColor(4, 28), QColor(Qt::white));
  // Some text in black right of the flag.
  bool text = false;
  for (int x = 50; x < 150 && !text; ++x)
    for (int y = 8; y < 24 && !text; ++y) text = row.pixelColor(x, y) == QColor(Qt::black);
  EXPECT_TRUE(text);

  // Selected: the highlight blended over the row, the flag drawn on top.
  const QImage selected = picker.DrawItem(1, QSize(300, 32), true);
  EXPECT_NE(selected.pixelColor(1, 1), QColor(255, 251, 240));
  EXPECT_NE(selected.pixelColor(3, 1), QColor(Qt::white));
  EXPECT_EQ(selected.pixelColor(4, 2), QColor(Qt::red));

  // A pack without a flag leaves the frame empty.
  Put(QStringLiteral("PTV_00000407.SPK"), PackOf(0x0407, "Deutsch", "Profil:", "not a picture"));
  EXPECT_EQ(picker.DrawItem(1, QSize(300, 32), false).pixelColor(10, 10), QColor(255, 251, 240));
}

TEST_F(LanguageChoice, EitherSideMayGoFirst) {
  PutBoth();
  {
    TLanguageChoice picker;
    picker.SetLanguageList(list_.get());
  }
  // The picker is gone: switches still reach the handler it found.
  list_->ScanLanguagePacks();
  EXPECT_TRUE(list_->SetLanguageIndex(1));
  EXPECT_EQ(mainHandler_, 1);

  TLanguageChoice picker;
  picker.SetLanguageList(list_.get());
  picker.List->setCurrentRow(0);
  list_.reset();
  picker.ListClick();  // the list is gone: nothing happens
  EXPECT_EQ(picker.LanguageList(), nullptr);
  EXPECT_TRUE(picker.DrawItem(0, QSize(100, 32), false).pixelColor(50, 10) == QColor(255, 251, 240));
}

}  // namespace
