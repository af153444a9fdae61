// The overwrite question: its answers in both presentations, its texts and
// the own form's layout.
#include "support/TextStorage.h"
#include "tests/ui/main/UiTestSupport.h"
#include "ui/batch/OverwriteDialog.h"
#include "ui/main/MainTexts.h"
#include "ui/main/TaskDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextLayout>
#include <QTimer>

#include <functional>

namespace {

// Acts on the next modal dialog as soon as it is shown.
void WhenDialogShows(std::function<void(QDialog*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(dlg);
  });
  timer->start();
}

// A text as read: the name's blanks are no-break spaces and word joiners
// stand between its characters, so that it stays on one line.
QString AsRead(QString text) { return text.replace(QChar(0x00A0), u' ').remove(QChar(0x2060)); }

void PressEscape(QDialog* dlg) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(dlg, &press);
}

class OverwriteDialog : public ::testing::Test {
 protected:
  void SetUp() override { UiApp(); }
  TFakeUi ui_;
};

TEST_F(OverwriteDialog, CombineResult) {
  struct Case {
    int modal;
    bool all;
    int answer;
  } const cases[] = {
      {101, false, 101}, {102, false, 102}, {103, false, 103}, {101, true, 111}, {102, true, 112},
      {103, true, 113},  {2, false, 2},     {2, true, 2},      {7, false, 7},    {7, true, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TfrmOverwrite::CombineResult(c.modal, c.all), c.answer) << c.modal;
}

// How a user answers: which button, whether the box is ticked first.
struct Answer {
  int button;  // 1..3, or 0 for Escape, -1 for the close box
  bool all;
  int expected;
};
const Answer kAnswers[] = {
    {1, false, 101}, {2, false, 102}, {3, false, 103}, {1, true, 111}, {2, true, 112},
    {3, true, 113},  {0, false, 2},   {0, true, 2},     {-1, true, 2},
};

TEST_F(OverwriteDialog, TaskDialogAnswers) {
  TfrmOverwrite dlg;
  dlg.SetUiServices(&ui_);
  for (const Answer& a : kAnswers) {
    SCOPED_TRACE(a.button * 10 + a.all);
    QStringList seen;
    WhenDialogShows([&](QDialog* d) {
      EXPECT_EQ(d, dlg.TaskDlg());
      EXPECT_EQ(d->windowTitle(), "Pictavo - Conflict");
      auto* verify = d->findChild<QCheckBox*>("verification");
      ASSERT_NE(verify, nullptr);
      EXPECT_FALSE(verify->isChecked());
      seen << d->findChild<QLabel*>("title")->text() << d->findChild<QLabel*>("content")->text();
      for (int i = 1; i <= 3; ++i) {
        auto* link = d->findChild<QCommandLinkButton*>(QString("link%1").arg(i));
        seen << link->text() + " | " + AsRead(link->description());
      }
      seen << verify->text();
      if (a.all) verify->setChecked(true);
      if (a.button > 0) d->findChild<QCommandLinkButton*>(QString("link%1").arg(a.button))->click();
      else if (a.button == 0) PressEscape(d);
      else d->close();
    });
    EXPECT_EQ(dlg.AskOverwrite("/photos/out/x [Web].jpg", "x [Web] (2).jpg"), a.expected);
    EXPECT_EQ(seen, QStringList({"There is already a file with the same name in this location.",
                                 "/photos/out/x [Web].jpg",
                                 "Overwrite | Replace the existing image by the processed one",
                                 "Skip | Do not save the processed image and keep the existing one",
                                 "Rename | Save the processed image as \"x [Web] (2).jpg\"",
                                 "Apply to all current conflicts"}));
    EXPECT_EQ(dlg.TaskDlg(), nullptr);
  }
  // Each question draws attention to itself.
  EXPECT_EQ(ui_.beeps, int(std::size(kAnswers)));
  EXPECT_EQ(ui_.flashes, int(std::size(kAnswers)));
}

// From one conflict to the next the answers stay where they were: the
// question never gets narrower, whatever the names it shows.
TEST_F(OverwriteDialog, TheTaskDialogKeepsItsWidthThroughTheBatch) {
  TfrmOverwrite dlg;
  dlg.SetUiServices(&ui_);
  const QString folder = "/photos/2026/an autumn walk along the river/out/";
  QList<int> widths;
  for (const char* name : {"Herbstlaub am Fluss bei Sonnenuntergang.jpg", "Baum.jpg", "a.jpg", "Ufer im Nebel.jpg"}) {
    WhenDialogShows([&](QDialog* d) {
      widths << d->width();
      d->findChild<QCommandLinkButton*>("link2")->click();
    });
    const QString n = QString::fromUtf8(name);
    EXPECT_EQ(dlg.AskOverwrite(folder + n, n.chopped(4) + " (2).jpg"), 102);
  }
  ASSERT_EQ(widths.size(), 4);
  for (int w : widths) EXPECT_EQ(w, widths.first()) << widths.size();
  EXPECT_LE(widths.first(), TfrmOverwrite::kMaxWidth);
}

// The lines a command link's note is broken into, as the link lays it out.
struct NoteLine {
  QString text;
  qreal width;
};
QList<NoteLine> NoteLines(const QCommandLinkButton* link) {
  const QString note = link->description();
  QTextLayout layout(note, CommandLinkNoteFont(link));
  layout.beginLayout();
  QList<NoteLine> lines;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(link->width() - kCommandLinkNoteIndent);
    lines << NoteLine{note.mid(line.textStart(), line.textLength()), line.naturalTextWidth()};
  }
  layout.endLayout();
  return lines;
}

// Names long and short, one after the other as a batch meets them: the
// dialog keeps its width and its place, and the new name stands whole on
// one line of the rename note, shortened in its middle when it is longer
// than a line, never broken at its blanks or cut at the edge.
TEST_F(OverwriteDialog, LongAndShortNamesAtASteadyWidth) {
  TfrmOverwrite dlg;
  dlg.SetUiServices(&ui_);
  const QString folder = "/tmp/walk/out/";
  const QString longName = "Urlaub_2023_Sommer_Familie_und_Freunde_am_Strand_von_Norderney";
  struct Case {
    QString existing;
    QString newName;
    bool shortened;
  } const cases[] = {
      {"b.jpg", "b (2).jpg", false},
      {longName + ".jpg", longName + " (2).jpg", true},
      {"badge_800.png", "badge_800 (3).png", false},
      {longName + ".jpg", longName + "_and_some_more_words_of_it (12).jpg", true},
  };
  QList<QRect> frames;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.newName.toStdString());
    WhenDialogShows([&](QDialog* d) {
      frames << d->geometry();
      auto* link = d->findChild<QCommandLinkButton*>("link3");
      ASSERT_NE(link, nullptr);
      const QString note = link->description();
      const qsizetype open = note.indexOf(u'"'), close = note.lastIndexOf(u'"');
      ASSERT_LT(open, close);
      const QString shown = note.mid(open + 1, close - open - 1);
      EXPECT_FALSE(shown.contains(u' '));
      if (c.shortened) {
        EXPECT_TRUE(shown.contains(QChar(0x2026)));
        EXPECT_TRUE(AsRead(shown).startsWith("Urlaub_2023"));
        EXPECT_TRUE(AsRead(shown).endsWith(c.newName.right(9)));
      } else {
        EXPECT_EQ(AsRead(shown), c.newName);
      }
      EXPECT_EQ(AsRead(link->toolTip()), "Save the processed image as \"" + c.newName + "\"");
      // The quoted name lies on one line, and no line runs past the edge.
      int holding = 0;
      for (const NoteLine& line : NoteLines(link)) {
        EXPECT_LE(line.width, link->width() - kCommandLinkNoteIndent) << line.text.toStdString();
        if (line.text.contains('"' + shown + '"')) ++holding;
      }
      EXPECT_EQ(holding, 1) << [&] {
        QString s;
        for (const NoteLine& l : NoteLines(link)) s += l.text + " / " + QString::number(l.width) + " | ";
        return s.toStdString() + " width " + std::to_string(link->width());
      }();
      // Every answer has the height its note needs.
      for (auto* l : d->findChildren<QCommandLinkButton*>()) EXPECT_GE(l->height(), l->heightForWidth(l->width()));
      // The path keeps both ends.
      const QString path = d->findChild<QLabel*>("content")->text();
      EXPECT_TRUE(path.startsWith(folder.left(5)));
      EXPECT_TRUE(path.endsWith(c.existing.right(8)));
      d->findChild<QCommandLinkButton*>("link2")->click();
    });
    EXPECT_EQ(dlg.AskOverwrite(folder + c.existing, c.newName), 102);
  }
  ASSERT_EQ(frames.size(), 4);
  for (const QRect& f : frames) {
    EXPECT_EQ(f.width(), TfrmOverwrite::kMaxWidth);
    EXPECT_EQ(f.topLeft(), frames.first().topLeft());
  }
}

TEST_F(OverwriteDialog, OwnFormAnswers) {
  TfrmOverwrite dlg;
  dlg.SetUiServices(&ui_);
  dlg.SetPresentation(TfrmOverwrite::TPresentation::OwnForm);
  QPushButton* buttons[] = {dlg.btOverwrite, dlg.btSkip, dlg.btRename};
  for (const Answer& a : kAnswers) {
    SCOPED_TRACE(a.button * 10 + a.all);
    WhenDialogShows([&](QDialog* d) {
      EXPECT_EQ(d, &dlg);
      // The box starts unticked at every question; Enter would overwrite.
      EXPECT_FALSE(dlg.ckApplyToAll->isChecked());
      EXPECT_TRUE(dlg.btOverwrite->isDefault());
      if (a.all) dlg.ckApplyToAll->setChecked(true);
      if (a.button > 0) buttons[a.button - 1]->click();
      else if (a.button == 0) PressEscape(d);
      else d->close();
    });
    EXPECT_EQ(dlg.AskOverwrite("/photos/out/x.jpg", "x (2).jpg"), a.expected);
  }
  EXPECT_EQ(AsRead(dlg.lbRename->text()), "Save the processed image as \"x (2).jpg\"");
  EXPECT_EQ(dlg.btSkip->text(), "Skip");
}

// Enter answers with the focused button in both presentations, so moving
// to Skip and pressing Enter never overwrites; Space presses it too.
TEST_F(OverwriteDialog, EnterAnswersWithTheFocusedButton) {
  TfrmOverwrite dlg;
  dlg.SetUiServices(&ui_);
  for (auto presentation : {TfrmOverwrite::TPresentation::OwnForm, TfrmOverwrite::TPresentation::TaskDialog}) {
    dlg.SetPresentation(presentation);
    for (int button = 1; button <= 3; ++button) {
      for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Space)}) {
        SCOPED_TRACE(QString("%1 %2 %3").arg(int(presentation)).arg(button).arg(key).toStdString());
        WhenDialogShows([&](QDialog* d) {
          QPushButton* own[] = {dlg.btOverwrite, dlg.btSkip, dlg.btRename};
          QPushButton* target = presentation == TfrmOverwrite::TPresentation::OwnForm
                                    ? own[button - 1]
                                    : d->findChild<QCommandLinkButton*>(QString("link%1").arg(button));
          target->setFocus();
          QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier, " ");
          QApplication::sendEvent(target, &press);
          QKeyEvent release(QEvent::KeyRelease, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier, " ");
          QApplication::sendEvent(target, &release);
          if (d->isVisible()) d->reject();
        });
        EXPECT_EQ(dlg.AskOverwrite("/a/b.jpg", "b (2).jpg"), 100 + button);
      }
    }
  }
  // With the focus on the apply-to-all box, Enter overwrites.
  dlg.SetPresentation(TfrmOverwrite::TPresentation::OwnForm);
  WhenDialogShows([&](QDialog* d) {
    dlg.ckApplyToAll->setChecked(true);
    dlg.ckApplyToAll->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(dlg.ckApplyToAll, &press);
    if (d->isVisible()) d->reject();
  });
  EXPECT_EQ(dlg.AskOverwrite("/a/b.jpg", "b (2).jpg"), 111);
}

TEST_F(OverwriteDialog, TextsComeFromItsStore) {
  TfrmOverwrite dlg;
  dlg.SetUiServices(&ui_);
  dlg.SetPresentation(TfrmOverwrite::TPresentation::OwnForm);
  QStringList items = OverwriteTsOvrTexts();
  items[1] = "Ersetzen";
  items[6] = "Als \"%s\" speichern";
  dlg.TsOvr->SetItems(items);
  WhenDialogShows([&](QDialog*) { dlg.btSkip->click(); });
  EXPECT_EQ(dlg.AskOverwrite("/a/b.jpg", "b (2).jpg"), 102);
  EXPECT_EQ(dlg.btOverwrite->text(), "Ersetzen");
  EXPECT_EQ(AsRead(dlg.lbRename->text()), "Als \"b (2).jpg\" speichern");
  // A translation that does not fit its argument shows as it is.
  items[6] = "Als %d speichern";
  dlg.TsOvr->SetItems(items);
  WhenDialogShows([&](QDialog*) { dlg.btSkip->click(); });
  dlg.AskOverwrite("/a/b.jpg", "b (2).jpg");
  EXPECT_EQ(dlg.lbRename->text(), "Als %d speichern");
}

TEST_F(OverwriteDialog, OwnFormLayout) {
  TfrmOverwrite dlg;
  dlg.SetUiServices(&ui_);
  dlg.SetPresentation(TfrmOverwrite::TPresentation::OwnForm);
  const QString longPath = "/home/someone/Pictures/" + QString("very long folder name/").repeated(12) + "IMG_0001.jpg";
  QStringList items = OverwriteTsOvrTexts();
  items[5] = QString("An explanation that goes on and on ").repeated(4);
  dlg.TsOvr->SetItems(items);
  WhenDialogShows([&](QDialog*) { dlg.btSkip->click(); });
  dlg.AskOverwrite(longPath, "IMG_0001 (2).jpg");

  // The path keeps both ends and fits inside the widest form.
  const QString shown = dlg.lbText->text();
  EXPECT_NE(shown, longPath);
  EXPECT_TRUE(shown.startsWith("/home/"));
  EXPECT_TRUE(shown.endsWith("IMG_0001.jpg"));
  EXPECT_TRUE(shown.contains(QChar(0x2026)));
  EXPECT_EQ(dlg.lbText->toolTip(), longPath);
  EXPECT_LE(dlg.lbText->x() + dlg.lbText->width(), TfrmOverwrite::kMaxWidth);
  // The long explanation wraps in the room left of the widest form.
  EXPECT_TRUE(dlg.lbSkip->wordWrap());
  EXPECT_EQ(dlg.lbSkip->width(), TfrmOverwrite::kMaxWidth - dlg.lbSkip->x() - 25);
  EXPECT_GT(dlg.lbSkip->height(), dlg.lbOverwrite->height());
  EXPECT_LE(dlg.width(), TfrmOverwrite::kMaxWidth);
  EXPECT_GE(dlg.width(), dlg.lbSkip->x() + dlg.lbSkip->width() + 20);
  // Each explanation sits centred on its button.
  for (auto [b, l] : {std::pair{dlg.btOverwrite, dlg.lbOverwrite}, std::pair{dlg.btSkip, dlg.lbSkip},
                      std::pair{dlg.btRename, dlg.lbRename}})
    EXPECT_EQ(l->y(), b->y() + (b->height() - l->height()) / 2 - 1);

  // The form never gets narrower again.
  const int width = dlg.width();
  dlg.TsOvr->SetItems(OverwriteTsOvrTexts());
  WhenDialogShows([&](QDialog*) { dlg.btSkip->click(); });
  dlg.AskOverwrite("/a.jpg", "a (2).jpg");
  EXPECT_EQ(dlg.width(), width);
  EXPECT_EQ(dlg.lbText->text(), "/a.jpg");
}

}  // namespace
