#include "ui/batch/OverwriteDialog.h"

#include "support/SafeFormat.h"
#include "support/TextStorage.h"
#include "support/widgets/NameTable.h"
#include "ui/main/MainTexts.h"
#include "ui/main/TaskDialog.h"
#include "ui/main/UiServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace {

// Labels that wrap by design; FitLabel switches wrapping off to measure.
constexpr char kWrapsProperty[] = "ptvFitWraps";

QLabel* MakeLabel(QWidget* parent, const char* name, int x, int y, bool wraps) {
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  l->move(x, y);
  l->setWordWrap(wraps);
  l->setProperty(kWrapsProperty, wraps);
  l->setTextFormat(Qt::PlainText);
  return l;
}

QPushButton* MakeButton(QWidget* parent, const char* name, int y) {
  auto* b = new QPushButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setGeometry(29, y, 92, 25);
  // Enter answers with the button that has the focus; only when the focus
  // is elsewhere does it fall to Overwrite, the default.
  b->setAutoDefault(true);
  return b;
}

}  // namespace

QString ElidedPath(const QLabel* label, const QString& path, int width) {
  const QFontMetrics fm(label->font());
  if (fm.horizontalAdvance(path) <= width) return path;
  return fm.elidedText(path, Qt::ElideMiddle, width);
}

QString NameOnOneLine(const QString& name, const QFont& font, int width) {
  const QFontMetrics fm(font);
  // Room for the quotes around the name and a character's slack: the text
  // around it may end in a full stop.
  const int room = width - fm.horizontalAdvance(QStringLiteral("\"\".")) - fm.averageCharWidth();
  const QString fitted =
      fm.horizontalAdvance(name) <= room ? name : fm.elidedText(name, Qt::ElideMiddle, std::max(room, 0));
  // A line may break at a blank, after a hyphen or an ellipsis: a name
  // broken there ("b" and "(2).jpg") reads as two names. Its blanks become
  // no-break spaces, and a word joiner stands between its other characters.
  QString shown;
  shown.reserve(fitted.size() * 2);
  for (qsizetype i = 0; i < fitted.size(); ++i) {
    const QChar c = fitted[i];
    if (i > 0 && !c.isLowSurrogate() && c != u' ' && fitted[i - 1] != u' ') shown += QChar(0x2060);
    shown += c == u' ' ? QChar(0x00A0) : c;
  }
  return shown;
}

TfrmOverwrite::TfrmOverwrite(QWidget* parent)
    : QDialog(parent), TsOvr(new TTextStorage(QStringLiteral("TsOvr"), this, OverwriteTsOvrTexts())) {
  setObjectName(QStringLiteral("frmOverwrite"));
  setWindowTitle(QStringLiteral("Pictavo - Conflict"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setMaximumWidth(kMaxWidth);
  resize(297, 241);

  lbTitle = MakeLabel(this, "lbTitle", 16, 16, true);
  QFont bold = lbTitle->font();
  bold.setBold(true);
  lbTitle->setFont(bold);
  lbText = MakeLabel(this, "lbText", 16, 39, false);
  lbText->setTextInteractionFlags(Qt::TextSelectableByMouse);

  btOverwrite = MakeButton(this, "btOverwrite", 80);
  btSkip = MakeButton(this, "btSkip", 119);
  btRename = MakeButton(this, "btRename", 158);
  lbOverwrite = MakeLabel(this, "lbOverwrite", 133, 80, true);
  lbSkip = MakeLabel(this, "lbSkip", 133, 119, true);
  lbRename = MakeLabel(this, "lbRename", 133, 158, true);
  for (QLabel* l : {lbOverwrite, lbSkip, lbRename}) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(0x6D, 0x6D, 0x6D));
    l->setPalette(p);
  }
  ckApplyToAll = new QCheckBox(this);
  ckApplyToAll->setObjectName(QStringLiteral("ckApplyToAll"));
  ckApplyToAll->move(16, 211);

  // The names language packs know the controls by.
  auto* packNames = new TNameTable(QStringLiteral("frmOverwrite"), this);
  const std::pair<QObject*, const char*> names[] = {
      {lbTitle, "lbTitle"}, {lbText, "lbText"}, {btOverwrite, "btOverwrite"}, {btSkip, "btSkip"},
      {btRename, "btRename"}, {lbOverwrite, "lbOverwrite"}, {lbSkip, "lbSkip"}, {lbRename, "lbRename"},
      {ckApplyToAll, "ckApplyToAll"}, {TsOvr, "TsOvr"}};
  for (const auto& [object, name] : names) packNames->Add(QString::fromLatin1(name), object);

  connect(btOverwrite, &QPushButton::clicked, this, [this] { done(oaOverwrite); });
  connect(btSkip, &QPushButton::clicked, this, [this] { done(oaSkip); });
  connect(btRename, &QPushButton::clicked, this, [this] { done(oaRename); });
}

TfrmOverwrite::~TfrmOverwrite() = default;

int TfrmOverwrite::CombineResult(int modalResult, bool applyToAll) {
  switch (modalResult) {
    case oaOverwrite:
    case oaSkip:
    case oaRename:
      return applyToAll ? modalResult + 10 : modalResult;
    case oaCancel:
      return oaCancel;
    default:
      return applyToAll ? 0 : modalResult;
  }
}

void TfrmOverwrite::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Enter overwrites, as the first answer is the one asked for most.
  btOverwrite->setDefault(true);
  btOverwrite->setFocus();
}

int TfrmOverwrite::AskOverwrite(const QString& existingPath, const QString& newName) {
  QWidget* attention = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
  if (ui_) {
    ui_->Beep();
    ui_->Flash(attention);
  } else {
    QApplication::beep();
    if (attention) QApplication::alert(attention, 1);
  }

  // Text 7 is formatted by each presentation, with the name as it fits.
  QStringList texts;
  for (const QString& design : OverwriteTsOvrTexts()) texts << TsOvr->GetText(design);

  return presentation_ == TPresentation::OwnForm ? AskOwnForm(existingPath, newName, texts)
                                                 : AskTaskDialog(existingPath, newName, texts);
}

int TfrmOverwrite::AskOwnForm(const QString& existingPath, const QString& newName, const QStringList& texts) {
  FitLabel(lbTitle, texts[0]);
  btOverwrite->setText(texts[1]);
  btSkip->setText(texts[2]);
  btRename->setText(texts[3]);
  FitLabel(lbOverwrite, texts[4]);
  FitLabel(lbSkip, texts[5]);
  FitLabel(lbRename, SafeWideFormat(texts[6], {NameOnOneLine(newName, lbRename->font(), RoomFrom(lbRename->x()))}));
  lbRename->setToolTip(SafeWideFormat(texts[6], {newName}));
  CenterLabelOnButton(btOverwrite, lbOverwrite);
  CenterLabelOnButton(btSkip, lbSkip);
  CenterLabelOnButton(btRename, lbRename);
  ckApplyToAll->setText(texts[7]);
  ckApplyToAll->adjustSize();
  WidenToControl(ckApplyToAll);

  FitLabel(lbText, existingPath);
  // A long path keeps both of its ends: the folder's start and the name.
  const int room = std::min(RoomFrom(lbText->x()), width() - lbText->x() - 20);
  if (lbText->width() > room) {
    lbText->setText(ElidedPath(lbText, existingPath, room));
    lbText->resize(room, lbText->height());
  }
  lbText->setToolTip(existingPath);

  ckApplyToAll->setChecked(false);
  const int r = exec();
  return CombineResult(r == QDialog::Rejected ? int(oaCancel) : r, ckApplyToAll->isChecked());
}

int TfrmOverwrite::AskTaskDialog(const QString& existingPath, const QString& newName, const QStringList& texts) {
  TTaskDialog dlg(parentWidget());
  dlg.setWindowTitle(windowTitle());
  dlg.SetInstruction(texts[0]);
  // The dialog has the same width for every question, long names or
  // short: the path and the new name are fitted into it, not it to them.
  // The room its text column has is what the layout leaves of that width,
  // measured with a line wider than anything else in the dialog. An elided
  // path must not wrap at its own ellipsis.
  QLabel* content = dlg.ContentLabel();
  content->setWordWrap(false);
  dlg.SetContent(QString(kMaxWidth / 8, u'W'));
  dlg.layout()->invalidate();
  const int column = kMaxWidth - (dlg.layout()->totalMinimumSize().width() - content->minimumSizeHint().width());
  dlg.SetContent(ElidedPath(content, existingPath, column));
  content->setToolTip(existingPath);
  dlg.AddCommandLink(oaOverwrite, texts[1], texts[4]);
  dlg.AddCommandLink(oaSkip, texts[2], texts[5]);
  const QString fitted = NameOnOneLine(newName, CommandLinkNoteFont(&dlg), column - kCommandLinkNoteIndent);
  dlg.AddCommandLink(oaRename, texts[3], SafeWideFormat(texts[6], {fitted}))
      ->setToolTip(SafeWideFormat(texts[6], {newName}));
  dlg.SetVerification(texts[7]);
  dlg.SetDefaultResult(oaOverwrite);
  // Its height follows from the width once the style has set the fonts
  // the answers measure their notes in.
  dlg.setFixedWidth(kMaxWidth);
  dlg.ensurePolished();
  dlg.layout()->activate();
  dlg.resize(kMaxWidth, std::max(dlg.heightForWidth(kMaxWidth), dlg.minimumSizeHint().height()));
  // And it stays where the first question was: its answers do not move
  // from one conflict to the next.
  if (taskPos_) dlg.move(*taskPos_);

  taskDlg_ = &dlg;
  const int r = dlg.exec();
  taskDlg_ = nullptr;
  taskPos_ = dlg.pos();
  return CombineResult(r == kTaskCancelled ? int(oaCancel) : r, dlg.VerificationChecked());
}

void TfrmOverwrite::FitLabel(QLabel* label, const QString& text) {
  const int room = RoomFrom(label->x());
  const bool wraps = label->property(kWrapsProperty).toBool();
  label->setWordWrap(false);
  label->setText(text);
  const int textWidth = QFontMetrics(label->font()).horizontalAdvance(text);
  if (wraps && textWidth > room) {
    label->setWordWrap(true);
    label->resize(room, label->heightForWidth(room));
  } else {
    label->adjustSize();
  }
  WidenToControl(label);
}

void TfrmOverwrite::WidenToControl(QWidget* control) {
  const int wanted = std::min(kMaxWidth, control->geometry().x() + control->width() + 20);
  if (wanted > width()) resize(wanted, height());
}

void TfrmOverwrite::CenterLabelOnButton(QPushButton* button, QLabel* label) {
  label->move(label->x(), button->y() + (button->height() - label->height()) / 2 - 1);
}
