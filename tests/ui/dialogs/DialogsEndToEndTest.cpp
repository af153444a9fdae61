// Each dialog through the real main window: set from its button, then a
// batch whose output shows the setting.
#include "tests/ui/batch/BatchFixture.h"
#include "tests/ui/dialogs/DialogTestSupport.h"

#include "core/common/registry_access.h"
#include "support/widgets/BrowseFolder.h"
#include "ui/dialogs/BorderDialog.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/FolderCompletion.h"
#include "ui/dialogs/FontDialog.h"
#include "ui/dialogs/SettingsDialog.h"
#include "ui/dialogs/WatermarkDialog.h"
#include "ui/main/SpinEdit.h"

#include <QAbstractItemView>
#include <QDir>
#include <QImage>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTreeView>

namespace {

// The folder browser is the real one; everything else is answered as in
// the other tests.
class TRealBrowserUi : public TFakeUi {
 public:
  // Counts each call in browses, then passes the request to TQtUiServices so that the real folder
  // browser opens and the test can drive it through WhenDialogShows.
  std::optional<QString> BrowseForFolder(QWidget* owner, const QString& title, const QString& start) override {
    ++browses;
    return TQtUiServices().BrowseForFolder(owner, title, start);
  }
};

// The fixture adds a TDialogs built on the main window that Ready opens. TearDown destroys it
// before the base fixture's teardown runs, which is the reverse of the order they were created.
class DialogsEndToEnd : public BatchTest {
 protected:
  void TearDown() override {
    dialogs_.reset();
    BatchTest::TearDown();
  }
  // Pictures of 400 x 300 in one colour, as PNG (no compression noise).
  QStringList Pictures(int n, const QString& folder = "pics") {
    // Writes n pictures named p0.png … p(n-1).png under folder, creating the folder first. A
    // failed save is reported through EXPECT, but its path is still returned.
    QStringList files;
    for (int i = 0; i < n; ++i) {
      const QString f = Path(QString("%1/p%2.png").arg(folder).arg(i));
      QDir().mkpath(QFileInfo(f).path());
      QImage image(400, 300, QImage::Format_RGB32);
      image.fill(QColor(200, 120, 40));
      EXPECT_TRUE(image.save(f));
      files << f;
    }
    return files;
  }
  // TDialogs is built only after Ready has opened the window. FolderBrowserAndCompletion creates
  // it by hand instead, because it first has to swap the window's UI services.
  TfrmMain& ReadyWithDialogs(const QStringList& pictures) {
    TfrmMain& w = Ready(pictures);
    dialogs_ = std::make_unique<TDialogs>(w);
    return w;
  }
  // If the batch did not start, the assertion prints every message the fake UI received, joined
  // with " | ", to show why. The ASSERTs return from this helper early, and the calling test goes
  // on.
  void RunBatch(TfrmMain& w) {
    w.btOk->click();
    ASSERT_TRUE(runner_->Started()) << ui_.MessageTexts().join(" | ").toStdString();
    ASSERT_TRUE(WaitUntil([&] { return runner_->Finished(); }));
  }
  // Converting to RGB32 lets pixel() be compared the same way whether the file was written as PNG
  // or BMP.
  static QImage Output(const QString& path) { return QImage(path).convertToFormat(QImage::Format_RGB32); }

  std::unique_ptr<TDialogs> dialogs_;
};

// Compares each channel separately. For example, qRgb(205,115,40) against QColor(200,120,40)
// differs by 5, 5 and 0, so it passes with the default tolerance of 12.
bool Near(QRgb a, QColor b, int tolerance = 12) {
  return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
         std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// The warning icon stays visible until a watermark picture is chosen. ui_.files is what the fake
// UI returns when btBrowse asks for a file.
TEST_F(DialogsEndToEnd, ImageWatermark) {
  QImage mark(20, 20, QImage::Format_RGB32);
  mark.fill(QColor(0, 0, 255));
  ASSERT_TRUE(mark.save(Path("wm.png")));
  TfrmMain& w = ReadyWithDialogs(Pictures(1));
  w.ckWatermark->setChecked(true);
  ASSERT_TRUE(w.btWatermark->isEnabled());
  EXPECT_FALSE(w.imWmWarning->isHidden());  // no picture chosen yet

  ui_.files = {Path("wm.png")};
  WhenDialogShows([&](QDialog* d) {
    TfrmWatermark& wm = *dialogs_->Watermark();
    ASSERT_EQ(d, &wm);
    wm.rbImage->click();
    wm.btBrowse->click();
    wm.sbTopLeft->click();
    wm.seSpaceX->setValue(30);
    wm.seSpaceY->setValue(10);
    wm.tbOpacity->setValue(100);
    wm.btOK->click();
  });
  w.btWatermark->click();
  EXPECT_TRUE(w.imWmWarning->isHidden());
  EXPECT_EQ(w.WatermarkInfo().FileName, Path("wm.png"));

  RunBatch(w);
  const QImage out = Output(Path("out/p0.png"));
  // The 400 x 300 picture comes out at 200 x 150, and the watermark expectations below are in
  // those output pixels.
  ASSERT_EQ(out.size(), QSize(200, 150));
  // Going by these expectations, the 20 x 20 mark placed at the top left with spacing 30 and 10
  // covers x 30..49 and y 10..29. So (40,20) lies on the blue mark, while (5,5) lies in the gap
  // and keeps the picture colour.
  EXPECT_TRUE(Near(out.pixel(40, 20), QColor(0, 0, 255))) << std::hex << out.pixel(40, 20);
  EXPECT_TRUE(Near(out.pixel(5, 5), QColor(200, 120, 40)));
  EXPECT_TRUE(Near(out.pixel(100, 100), QColor(200, 120, 40)));
  EXPECT_TRUE(Logged("Using watermark file \"" + Path("wm.png") + "\""));
}

// ui_.color is the answer to the colour dialog that "Other…" opens. The inner waiter passes &wm as
// the exception, so it skips the watermark dialog that is still open and acts only on the font
// dialog that btFont opens.
TEST_F(DialogsEndToEnd, TextWatermarkWithTheFontDialog) {
  TfrmMain& w = ReadyWithDialogs(Pictures(1));
  w.ckWatermark->setChecked(true);
  ui_.color = QColor(255, 0, 0);
  WhenDialogShows([&](QDialog*) {
    TfrmWatermark& wm = *dialogs_->Watermark();
    wm.rbText->click();
    wm.memText->setPlainText("MMMM");
    wm.sbTopLeft->click();
    WhenDialogShows(
        [&](QDialog* f) {
          TfrmFont& font = *dialogs_->Font();
          ASSERT_EQ(f, &font);
          font.CxBold->setChecked(true);
          font.cbSize->setEditText("20");
          font.cbSizeClick();
          font.clFontColor->Pick(font.clFontColor->OtherIndex());  // the colour dialog: red
          font.clBackground->Pick(1 + 26);                         // yellow
          font.btOK->click();
        },
        &wm);
    wm.btFont->click();
    wm.btOK->click();
  });
  w.btWatermark->click();
  EXPECT_EQ(w.WatermarkInfo().Mode, wmText);
  // Colours are stored with red in the low byte: red (255,0,0) is 0x0000FF and yellow is 0x00FFFF.
  EXPECT_EQ(w.WatermarkInfo().FontColor, 0x0000FFu);
  EXPECT_EQ(w.WatermarkInfo().Background, 0x00FFFFu);
  EXPECT_EQ(w.WatermarkInfo().Font.pointSize(), 20);

  RunBatch(w);
  const QImage out = Output(Path("out/p0.png"));
  ASSERT_EQ(out.size(), QSize(200, 150));
  // The text's layer at the top left: yellow behind red letters.
  EXPECT_TRUE(Near(out.pixel(1, 1), QColor(255, 255, 0))) << std::hex << out.pixel(1, 1);
  // Counts the pixels within 40 of red in the top-left 120 x 40 area. More than 30 shows that
  // letters were drawn, without depending on exact glyph shapes or font rendering.
  int red = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) red += Near(out.pixel(x, y), QColor(255, 0, 0), 40);
  EXPECT_GT(red, 30);
  EXPECT_TRUE(Near(out.pixel(150, 120), QColor(200, 120, 40)));
  EXPECT_TRUE(Logged("Using watermark text"));
}

// The widths are left 5, top 7, right 9 and bottom 11. On the 200 x 150 output this gives 200+5+9
// = 214 by 150+7+11 = 168. Pixel (4,100) is the last column of the left border, (5,7) is the
// picture's first pixel, and (213,167) is the bottom-right border corner. The log lists the widths
// in the order left, top, right, bottom.
TEST_F(DialogsEndToEnd, Border) {
  TfrmMain& w = ReadyWithDialogs(Pictures(1));
  w.ckAddBorder->setChecked(true);
  ASSERT_TRUE(w.btBorder->isEnabled());
  WhenDialogShows([&](QDialog*) {
    TfrmAddBorder& b = *dialogs_->Border();
    b.edLeft->setValue(5);
    b.edTop->setValue(7);
    b.edRight->setValue(9);
    b.edBottom->setValue(11);
    b.clColor->Pick(13);  // blue
    b.btOK->click();
  });
  w.btBorder->click();
  RunBatch(w);
  const QImage out = Output(Path("out/p0.png"));
  ASSERT_EQ(out.size(), QSize(214, 168));
  EXPECT_TRUE(Near(out.pixel(1, 1), QColor(0, 0, 255)));
  EXPECT_TRUE(Near(out.pixel(4, 100), QColor(0, 0, 255)));
  EXPECT_TRUE(Near(out.pixel(5, 7), QColor(200, 120, 40)));
  EXPECT_TRUE(Near(out.pixel(213, 167), QColor(0, 0, 255)));
  EXPECT_TRUE(Logged("[X] Add border (canvas size): 5,7,9,11"));
}

// RecreateFolderStruct keeps the a/ and b/ subfolders under out/. With BMP output, the transparent
// right half of the second picture comes out in the replacement colour. After halving, x 180 comes
// from the transparent half and x 20 from the opaque half.
TEST_F(DialogsEndToEnd, Settings) {
  // Two folders below the pictures' root; one picture has a transparent
  // half.
  QStringList pics = Pictures(1, "pics/a");
  pics << Pictures(1, "pics/b");
  QImage clear(400, 300, QImage::Format_ARGB32);
  clear.fill(Qt::transparent);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 200; ++x) clear.setPixelColor(x, y, QColor(200, 120, 40));
  // pics[1] is pics/b/p0.png; this overwrites it with the half-transparent version.
  ASSERT_TRUE(clear.save(pics[1]));
  TfrmMain& w = ReadyWithDialogs(pics);
  w.cbFormat->setCurrentIndex(ofBmp);
  w.cbFormatChange();
  ASSERT_TRUE(w.btSettings->isEnabled());
  WhenDialogShows([&](QDialog*) {
    TfrmSettings& s = *dialogs_->Settings();
    s.ckRecreateFolderStruct->setChecked(true);
    s.clbReplacementColor->Pick(16);  // red
    s.btOK->click();
  });
  w.btSettings->click();
  // The settings dialog's OK has already written the value to the registry before any batch runs.
  EXPECT_TRUE(RegReadBool(kSettingsKey, "RecreateFolderStruct", false));

  RunBatch(w);
  EXPECT_EQ(PictureSize(Path("out/a/p0.bmp")), QSize(200, 150));
  const QImage b = Output(Path("out/b/p0.bmp"));
  ASSERT_EQ(b.size(), QSize(200, 150));
  EXPECT_TRUE(Near(b.pixel(20, 75), QColor(200, 120, 40)));
  EXPECT_TRUE(Near(b.pixel(180, 75), QColor(255, 0, 0))) << std::hex << b.pixel(180, 75);
}

// TRealBrowserUi is installed before TDialogs is created, so the click on btBrowse reaches the
// real browser. The new folder is created inside the selected one as "New folder", and the box
// receives it with a trailing slash.
TEST_F(DialogsEndToEnd, FolderBrowserAndCompletion) {
  TRealBrowserUi ui;
  QDir().mkpath(Path("dest"));
  QDir().mkpath(Path("completed/deeper"));
  TfrmMain& w = Ready(Pictures(2));
  w.SetUiServices(&ui);
  dialogs_ = std::make_unique<TDialogs>(w);

  // The browser: a new folder inside the chosen one becomes the
  // destination.
  WhenDialogShows([&](QDialog* d) {
    auto* browser = qobject_cast<TfrmBrowseFolder*>(d);
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->lbTitle->text(), "Please select the destination folder:");
    EXPECT_TRUE(browser->SelectPath(Path("dest")));
    browser->btNewFolder->click();
    browser->btOK->click();
  });
  w.btBrowse->click();
  EXPECT_EQ(ui.browses, 1);
  EXPECT_EQ(w.cbFolder->currentText(), Path("dest/New folder") + "/");
  RunBatch(w);
  EXPECT_EQ(PictureSize(Path("dest/New folder/p0.png")), QSize(200, 150));
}

// completed.txt shares the prefix but is a file, so the completer offers only the folder and
// completionCount must be exactly 1. The popup is polled with a longer limit of 10000.
TEST_F(DialogsEndToEnd, FolderCompletionOffersTheDestination) {
  QDir().mkpath(Path("completed"));
  Touch(Path("completed.txt"));
  TfrmMain& w = ReadyWithDialogs(Pictures(1));
  QLineEdit* edit = w.cbFolder->lineEdit();
  // The list drops down for the field that has the focus.
  QApplication::setActiveWindow(&w);
  edit->setFocus();
  // The prefix is set directly, then the last letter is typed key by key, so the edit receives
  // real key events.
  edit->setText(Path("co"));
  TypeText(edit, "m");
  TFolderCompleter* c = dialogs_->FolderCompleter();
  ASSERT_TRUE(WaitUntil([&] { return c->completionCount() == 1 && c->popup()->isVisible(); }, 10000));
  c->setCurrentRow(0);
  EXPECT_EQ(c->currentCompletion(), Path("completed"));
  // Picking the offered folder puts it into the box.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // The popup needs a current index before Return, otherwise the key has no row to accept.
  c->popup()->setCurrentIndex(c->completionModel()->index(0, 0));
  QApplication::sendEvent(c->popup(), &enter);
  EXPECT_EQ(w.cbFolder->currentText(), Path("completed"));
  RunBatch(w);
  EXPECT_EQ(PictureSize(Path("completed/p0.png")), QSize(200, 150));
}

// Cancelling any dialog leaves the window's settings as they were.
TEST_F(DialogsEndToEnd, CancelledDialogsChangeNothing) {
  // Copies of the watermark and border info are taken first. ui_ answers the colour and file
  // prompts, so each dialog actually changes values that its Cancel must discard. This includes
  // the font dialog's OK inside the cancelled watermark dialog. An AutoClose read of -1 means the
  // key was never written.
  TfrmMain& w = ReadyWithDialogs(Pictures(1));
  w.ckWatermark->setChecked(true);
  w.ckAddBorder->setChecked(true);
  w.WatermarkInfo().Mode = wmText;
  w.WatermarkInfo().Text = "Kept";
  w.BorderInfo().SetValues(1, 2, 3, 4, 0x112233);
  const TWatermarkInfo wm = w.WatermarkInfo();
  const TBorderInfo border = w.BorderInfo();
  ui_.color = QColor(9, 9, 9);
  ui_.files = {Path("pics/p0.png")};

  WhenDialogShows([&](QDialog*) {
    TfrmWatermark& d = *dialogs_->Watermark();
    d.rbImage->click();
    d.btBrowse->click();
    WhenDialogShows(
        [&](QDialog*) {
          dialogs_->Font()->CxBold->setChecked(true);
          dialogs_->Font()->clFontColor->Pick(dialogs_->Font()->clFontColor->OtherIndex());
          dialogs_->Font()->btOK->click();
        },
        &d);
    d.btFont->click();
    d.btCancel->click();
  });
  w.btWatermark->click();
  WhenDialogShows([&](QDialog*) {
    dialogs_->Border()->edTop->setValue(50);
    dialogs_->Border()->clColor->Pick(0);
    dialogs_->Border()->btCancel->click();
  });
  w.btBorder->click();
  WhenDialogShows([&](QDialog*) {
    dialogs_->Settings()->ckAutoClose->setChecked(true);
    dialogs_->Settings()->btCancel->click();
  });
  w.btSettings->click();

  const TWatermarkInfo& now = w.WatermarkInfo();
  EXPECT_EQ(now.Mode, wm.Mode);
  EXPECT_EQ(now.FileName, wm.FileName);
  EXPECT_EQ(now.Text, wm.Text);
  EXPECT_EQ(now.Font, wm.Font);
  EXPECT_EQ(now.FontColor, wm.FontColor);
  EXPECT_EQ(w.BorderInfo().Top, border.Top);
  EXPECT_EQ(w.BorderInfo().Color, border.Color);
  EXPECT_EQ(RegReadInteger(kSettingsKey, "AutoClose", -1), -1);
  EXPECT_FALSE(w.SettingsModified());
}

}  // namespace
