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

  QStringList texts;
  for (const QString& design : OverwriteTsOvrTexts()) texts << TsOvr->GetText(design);
  texts[6] = SafeWideFormat(texts[6], {newName});

  return presentation_ == TPresentation::OwnForm ? AskOwnForm(existingPath, texts)
                                                 : AskTaskDialog(existingPath, texts);
}

int TfrmOverwrite::AskOwnForm(const QString& existingPath, const QStringList& texts) {
  FitLabel(lbTitle, texts[0]);
  btOverwrite->setText(texts[1]);
  btSkip->setText(texts[2]);
  btRename->setText(texts[3]);
  FitLabel(lbOverwrite, texts[4]);
  FitLabel(lbSkip, texts[5]);
  FitLabel(lbRename, texts[6]);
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

int TfrmOverwrite::AskTaskDialog(const QString& existingPath, const QStringList& texts) {
  TTaskDialog dlg(parentWidget());
  dlg.setWindowTitle(windowTitle());
  dlg.SetInstruction(texts[0]);
  dlg.SetContent(ElidedPath(dlg.ContentLabel(), existingPath, kMaxWidth - 40));
  // An elided path must not wrap at its own ellipsis.
  dlg.ContentLabel()->setWordWrap(false);
  dlg.ContentLabel()->setToolTip(existingPath);
  const int results[] = {oaOverwrite, oaSkip, oaRename};
  for (int i = 0; i < 3; ++i) dlg.AddCommandLink(results[i], texts[1 + i], texts[4 + i]);
  dlg.SetVerification(texts[7]);
  dlg.SetDefaultResult(oaOverwrite);
  // The answers stay where the earlier questions had them: the dialog keeps
  // the width it had, widening only for a question that needs more. (Its
  // layout sets its minimum size itself, so the width is given as a size.)
  dlg.adjustSize();
  const int width = std::max(dlg.width(), std::min(taskWidth_, kMaxWidth));
  if (width != dlg.width()) {
    const int height = dlg.hasHeightForWidth() ? dlg.heightForWidth(width) : dlg.height();
    dlg.resize(width, std::max(height, dlg.minimumSizeHint().height()));
  }

  taskDlg_ = &dlg;
  const int r = dlg.exec();
  taskDlg_ = nullptr;
  taskWidth_ = std::max(taskWidth_, dlg.width());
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
