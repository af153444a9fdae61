// The main window on a real X server (an Xvfb of the test's own), with the
// pointer moved and pressed through the server: what the offscreen platform
// of the other tests cannot show, as there every click is handed to the
// widget it is meant for and no window system decides which window gets it.
// The screen size comes from PTV_XVFB_SCREEN (default 800x600x24), the
// scale from QT_SCALE_FACTOR; without Xvfb the tests are skipped.
#include "tests/ui/main/MainWindowFixture.h"

#include "ui/main/BalloonHint.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <functional>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 10000;

// Starts Xvfb on a free display, which ends with the test program, and
// points the program's Qt at it. False when there is no Xvfb.
bool StartOwnXServer() {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  if (xvfb.isEmpty()) return false;
  const QByteArray screen = qEnvironmentVariableIsSet("PTV_XVFB_SCREEN") ? qgetenv("PTV_XVFB_SCREEN")
                                                                         : QByteArray("800x600x24");
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The server goes with the test program, however that ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
    ::dup2(fds[1], 3);  // -displayfd names the display there once it listens
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    const QByteArray path = xvfb.toLocal8Bit();
    ::execl(path.constData(), "Xvfb", "-displayfd", "3", "-screen", "0", screen.constData(), "-nolisten", "tcp",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  QByteArray display;
  char c = 0;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') display += c;
  ::close(fds[0]);
  if (display.isEmpty()) return false;
  ::setenv("DISPLAY", (":" + display).constData(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  ::unsetenv("WAYLAND_DISPLAY");
  return true;
}

bool g_server = false;

class RealDisplay : public MainWindowTest {
 protected:
  static void SetUpTestSuite() { g_server = StartOwnXServer(); }

  void SetUp() override {
    if (!g_server) GTEST_SKIP() << "no Xvfb to run a real display";
    MainWindowTest::SetUp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    pointer_ = XOpenDisplay(nullptr);
    ASSERT_NE(pointer_, nullptr);
  }
  void TearDown() override {
    if (pointer_) XCloseDisplay(pointer_);
    MainWindowTest::TearDown();
  }

  // Every request the program has made of the server is carried out: what
  // it shows, and how, is what the next click meets.
  static void SyncProgram() {
    QCoreApplication::processEvents();
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  }

  // A click of the real pointer at `local` in `widget`, through the server,
  // which sends it to whatever window it finds there.
  void Click(QWidget* widget, QPoint local) {
    SyncProgram();
    const QPoint global = widget->mapToGlobal(local);
    const qreal ratio = widget->devicePixelRatioF();
    XTestFakeMotionEvent(pointer_, -1, qRound(global.x() * ratio), qRound(global.y() * ratio), CurrentTime);
    XTestFakeButtonEvent(pointer_, 1, True, CurrentTime);
    XTestFakeButtonEvent(pointer_, 1, False, CurrentTime);
    XSync(pointer_, False);
  }
  void Click(QWidget* widget) { Click(widget, widget->rect().center()); }

  // The main window in the middle of the screen, its option pages open.
  TfrmMain& Shown() {
    TfrmMain& w = Start();
    if (!w.OptionsExpanded()) w.lbMoreClick();
    w.pcOptions->setCurrentWidget(w.tsGeneral);
    w.show();
    w.move(w.screen()->availableGeometry().center() - w.rect().center());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    return w;
  }

  // The mask help, shown as the user shows it: a click into the mask
  // field, entered from another field.
  void ShowMaskHelp(TfrmMain& w) {
    w.edWidth->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Balloon()->IsShown(); }, kWaitMs));
    Click(w.cbFilenameMask->lineEdit(), QPoint(8, w.cbFilenameMask->lineEdit()->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Balloon()->IsShown(); }, kWaitMs));
  }

  Display* pointer_ = nullptr;
};

// Where the screen has no room beside the window, the mask help lies over
// some of its controls. A click there went to the balloon, which hid, and
// the control never got it: the balloon's window is made anew each time it
// is shown, and only the first one let clicks through. Each control under
// it takes its click, every time the help is shown.
TEST_F(RealDisplay, ControlsUnderTheMaskHelpTakeTheirClicks) {
  TfrmMain& w = Shown();
  int closed = 0;
  QObject::connect(&w, &TfrmMain::Closed, [&] { ++closed; });
  struct Target {
    const char* name;
    QWidget* widget;
    QPoint at;
    std::function<bool()> reached;
    std::function<void()> undo;
  };
  QComboBox* folder = w.cbFolder;
  const Target browse{"browse button", w.btBrowse, w.btBrowse->rect().center(), [&] { return ui_.browses > 0; },
                      [&] { ui_.browses = 0; }};
  const Target targets[] = {
      browse,
      {"destination arrow", folder, QPoint(folder->width() - 6, folder->height() / 2),
       [&] { return folder->view()->isVisible(); }, [&] { folder->hidePopup(); }},
      {"OK", w.btOk, w.btOk->rect().center(), [&] { return starts_ > 0; }, [&] { starts_ = 0; }},
      browse,
      {"Cancel", w.btCancel, w.btCancel->rect().center(), [&] { return closed > 0; }, [] {}},
  };
  int covered = 0;
  for (const Target& t : targets) {
    SCOPED_TRACE(t.name);
    ASSERT_TRUE(w.isVisible());
    ShowMaskHelp(w);
    const QRect balloon = w.Balloon()->frameGeometry();
    if (!balloon.contains(t.widget->mapToGlobal(t.at))) continue;
    ++covered;
    Click(t.widget, t.at);
    EXPECT_TRUE(QTest::qWaitFor(t.reached, kWaitMs));
    EXPECT_FALSE(w.Balloon()->IsShown());
    t.undo();
  }
  // The screens this runs on leave the help no room beside the window.
  EXPECT_GE(covered, 3);
}

}  // namespace
