// The main window as a user meets it: a layout that stays put, icons that
// say what they do, a balloon that is not hidden by the list it explains,
// the palette as a grid, a focus that can be seen and boxes that carry the
// program's name.
#include "tests/ui/main/MainWindowFixture.h"

#include "ui/main/BalloonHint.h"
#include "ui/main/FocusStyle.h"
#include "ui/main/Icons.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionToolButton>
#include <QTimer>

namespace {

class Look : public MainWindowTest {};

QImage Picture(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }
QImage Picture(const QLabel* label) { return label->pixmap().toImage(); }

// A window of fixed size offers no maximise button.
TEST_F(Look, NoMaximiseButton) {
  TfrmMain& w = Start();
  EXPECT_TRUE(w.windowFlags() & Qt::CustomizeWindowHint);
  EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(w.windowFlags() & Qt::WindowCloseButtonHint);
}

// Choosing PNG or the pad policy moves and widens nothing, and nothing
// stays wider afterwards.
TEST_F(Look, ShownAndHiddenFieldsKeepTheLayout) {
  TfrmMain& w = Start();
  if (!w.OptionsExpanded()) w.lbMoreClick();
  w.show();
  QCoreApplication::processEvents();
  const QSize window = w.size();
  const QRect format = w.cbFormat->geometry();
  const QRect filtering = w.cbFiltering->geometry();
  w.cbFormat->setCurrentIndex(ofPng);
  w.cbFormatChange();
  QCoreApplication::processEvents();
  EXPECT_TRUE(w.sedQuality->isHidden());
  EXPECT_EQ(w.cbFormat->geometry(), format);
  EXPECT_EQ(w.cbFiltering->geometry(), filtering);
  EXPECT_EQ(w.size(), window);

  w.pcOptions->setCurrentWidget(w.tsMisc);
  const QRect policy = w.cbResizeMode->geometry();
  w.cbResizeMode->setCurrentIndex(rpPadSmaller);
  w.cbResizeModeChange();
  QCoreApplication::processEvents();
  EXPECT_FALSE(w.clPadColor->isHidden());
  EXPECT_EQ(w.cbResizeMode->geometry(), policy);
  EXPECT_EQ(w.size(), window);
  w.cbResizeMode->setCurrentIndex(rpAlways);
  w.cbResizeModeChange();
  QCoreApplication::processEvents();
  EXPECT_EQ(w.size(), window);
}

// The policies' descriptions stand beside the open list, not under it.
TEST_F(Look, PolicyBalloonBesideTheOpenList) {
  TfrmMain& w = Start();
  if (!w.OptionsExpanded()) w.lbMoreClick();
  w.pcOptions->setCurrentWidget(w.tsMisc);
  w.show();
  QCoreApplication::processEvents();
  w.cbResizeMode->showPopup();
  QCoreApplication::processEvents();
  QWidget* list = w.cbResizeMode->view()->window();
  ASSERT_TRUE(list->isVisible());
  ASSERT_TRUE(w.Balloon()->IsShown());
  EXPECT_EQ(w.Balloon()->Header(), "Resize policy:");
  EXPECT_FALSE(w.Balloon()->frameGeometry().intersects(list->frameGeometry()))
      << "balloon " << w.Balloon()->frameGeometry().x() << "," << w.Balloon()->frameGeometry().y() << " list "
      << list->frameGeometry().x() << "," << list->frameGeometry().y();
  w.cbResizeMode->hidePopup();
  EXPECT_FALSE(w.Balloon()->IsShown());
}

TEST_F(Look, BalloonBesideGoesWhereThereIsRoom) {
  TfrmMain& w = Start();
  const QRect screen = w.screen()->availableGeometry();
  const QSize size(200, 100);
  // Room on the right.
  const QRect left(screen.left() + 10, screen.top() + 10, 100, 300);
  EXPECT_EQ(BalloonPositionBeside(&w, left, size), QPoint(left.right() + 5, left.top()));
  // None on the right: on the left.
  const QRect right(screen.right() - 110, screen.top() + 10, 100, 300);
  EXPECT_EQ(BalloonPositionBeside(&w, right, size), QPoint(right.left() - 4 - 200, right.top()));
  // The whole width taken: below.
  const QRect wide(screen.left(), screen.top() + 10, screen.width(), 100);
  EXPECT_EQ(BalloonPositionBeside(&w, wide, size).y(), wide.bottom() + 5);
}

// The palette opens as a grid of eight columns, "More Colors..." below it.
TEST_F(Look, PaletteIsAGrid) {
  TfrmMain& w = Start();
  TColorSelector& c = *w.clPadColor;
  c.SetColor(0x0000FF);  // red, palette entry 16
  w.show();
  c.setVisible(true);
  c.showPopup();
  QWidget* grid = c.PaletteGrid();
  ASSERT_NE(grid, nullptr);
  ASSERT_TRUE(grid->isVisible());
  const QList<QToolButton*> buttons = grid->findChildren<QToolButton*>();
  ASSERT_EQ(buttons.size(), 41);
  // Five rows of swatches: far wider than tall per swatch, and no taller
  // than a few items of the old one-column list.
  EXPECT_LT(grid->height(), 12 * buttons[0]->height());
  EXPECT_GT(grid->width(), 6 * buttons[0]->width());
  int checked = 0;
  for (QToolButton* b : buttons) checked += b->isChecked();
  EXPECT_EQ(checked, 1);
  // A swatch picks its colour and closes the grid.
  std::vector<int> selects;
  QObject::connect(&c, &TColorSelector::Select, [&](int i) { selects.push_back(i); });
  QToolButton* lime = nullptr;
  for (QToolButton* b : buttons)
    if (b->toolTip() == "#00FF00") lime = b;
  ASSERT_NE(lime, nullptr);
  const int swatchWidth = lime->width();
  lime->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(c.Color(), 0x00FF00u);
  EXPECT_EQ(selects, std::vector<int>({27}));
  EXPECT_EQ(c.PaletteGrid(), nullptr);
  // The last, wide button asks for another colour.
  c.showPopup();
  QToolButton* other = nullptr;
  for (QToolButton* b : c.PaletteGrid()->findChildren<QToolButton*>())
    if (b->text() == c.itemText(c.OtherIndex())) other = b;
  ASSERT_NE(other, nullptr);
  EXPECT_GT(other->width(), 4 * swatchWidth);
  ui_.color = QColor(1, 2, 3);
  other->click();
  EXPECT_EQ(selects.back(), c.OtherIndex());
  EXPECT_EQ(c.Color(), 0x030201u);
}

// Icons say what they do: a gear for the settings, a question mark for the
// mask help, arrows that point their way for More and Less.
TEST_F(Look, IconsSayWhatTheyDo) {
  TfrmMain& w = Start();
  EXPECT_EQ(Picture(w.btSettings->icon()), Picture(AppIcon(TAppIcon::Settings, &w)));
  EXPECT_EQ(Picture(w.btMaskHelp->icon()), Picture(AppIcon(TAppIcon::Help, &w)));
  if (w.OptionsExpanded()) w.lbMoreClick();
  const QImage more = Picture(w.imArrows);
  w.lbMoreClick();
  const QImage less = Picture(w.imArrows);
  EXPECT_FALSE(more.isNull());
  EXPECT_NE(more, less);
  // A disabled button looks disabled.
  const QIcon settings = w.btSettings->icon();
  EXPECT_NE(settings.pixmap(16, 16, QIcon::Disabled).toImage(), settings.pixmap(16, 16, QIcon::Normal).toImage());
}

// A focused flat tool button and a focused default button show a frame
// that the unfocused ones do not.
TEST_F(Look, FocusCanBeSeen) {
  TFocusFrameStyle style;
  QToolButton tool;
  tool.setAutoRaise(true);
  tool.setIcon(AppIcon(TAppIcon::Browse));
  tool.resize(24, 24);
  auto render = [&](bool focused) {
    QStyleOptionToolButton o;
    o.initFrom(&tool);
    o.rect = QRect(0, 0, 24, 24);
    o.icon = tool.icon();
    o.iconSize = QSize(16, 16);
    o.subControls = QStyle::SC_ToolButton;
    o.state = QStyle::State_Enabled | QStyle::State_AutoRaise;
    if (focused) o.state |= QStyle::State_HasFocus;
    QImage image(24, 24, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    style.drawComplexControl(QStyle::CC_ToolButton, &o, &p, nullptr);
    return image;
  };
  EXPECT_NE(render(true), render(false));

  QPushButton ok("OK");
  ok.setDefault(true);
  ok.resize(80, 26);
  auto renderButton = [&](bool focused) {
    QStyleOptionButton o;
    o.initFrom(&ok);
    o.rect = QRect(0, 0, 80, 26);
    o.text = "OK";
    o.features = QStyleOptionButton::DefaultButton;
    o.state = QStyle::State_Enabled | QStyle::State_Raised;
    if (focused) o.state |= QStyle::State_HasFocus;
    QImage image(80, 26, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    style.drawControl(QStyle::CE_PushButton, &o, &p, nullptr);
    return image;
  };
  EXPECT_NE(renderButton(true), renderButton(false));
}

// A box that the program leaves untitled carries the program's name, not
// the executable's.
TEST_F(Look, UntitledBoxesCarryTheProgramsName) {
  TQtUiServices real;
  QString title;
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      title = box->windowTitle();
      box->accept();
    }
  });
  TMessageBox box;
  box.text = "Please enter a valid resolution.";
  box.icon = TMsgIcon::Warning;
  real.ShowMessage(box);
  EXPECT_EQ(title, "QEL Pictavo");
}

// The desktop's resolution is counted in the screen's own pixels.
TEST_F(Look, DesktopResolutionInTheScreensPixels) {
  const QScreen* s = QGuiApplication::primaryScreen();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(TfrmMain::DesktopResolution(), s->size() * s->devicePixelRatio());
}

}  // namespace
