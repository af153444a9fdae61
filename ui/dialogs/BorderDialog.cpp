/*
 * A modal dialog that edits the four border widths and the border colour of a TBorderInfo. Execute
 * loads the stored values into the spin edits and the colour selector, runs the dialog, and writes
 * the values back only when it is accepted. Every width edit reports its changes to ValueChange,
 * which copies the changed value to all four fields while Symmetrical is ticked. The settingAll_
 * flag guards each bulk write, so those writes do not start another spread. Accepting goes through
 * done, which keeps the dialog open while any field is out of range.
 */
#include "ui/dialogs/BorderDialog.h"

#include "support/widgets/NameTable.h"
#include "ui/main/ColorSelector.h"
#include "ui/main/SpinEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmAddBorder::TfrmAddBorder(QWidget* parent)
    : QDialog(parent), ownUi_(std::make_unique<TQtUiServices>()), ui_(ownUi_.get()) {
  setObjectName(QStringLiteral("frmAddBorder"));
  setWindowTitle(QStringLiteral("Add Border (Canvas Size)"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  // Builds one width field: the label becomes the edit's buddy, the edit's limits come from the
  // option id, and every value change passes the edit itself to ValueChange.
  auto field = [this](const char* caption, QLabel*& label, TOptionId width) {
    label = new QLabel(QString::fromLatin1(caption), this);
    auto* edit = new TSpinEdit(this);
    SetOptionLimits(edit, width);
    label->setBuddy(edit);
    connect(edit, qOverload<int>(&QSpinBox::valueChanged), this, [this, edit] { ValueChange(edit); });
    return edit;
  };
  edTop = field("Top:", lbTop, opBorderTop);
  edLeft = field("Left:", lbLeft, opBorderLeft);
  edRight = field("Right:", lbRight, opBorderRight);
  edBottom = field("Bottom:", lbBottom, opBorderBottom);
  lbUnit = new QLabel(QStringLiteral("Unit:"), this);
  cbUnit = new QComboBox(this);
  cbUnit->addItems({QStringLiteral("px"), QStringLiteral("%")});
  // Only pixels can be chosen: the box stays disabled and Execute sets it back to its first item,
  // px.
  cbUnit->setEnabled(false);
  lbUnit->setBuddy(cbUnit);
  ckSymmentrical = new QCheckBox(QStringLiteral("Symmetrical"), this);
  lbColor = new QLabel(QStringLiteral("Color:"), this);
  clColor = new TColorSelector(this);
  clColor->setToolTip(QStringLiteral("Select border color"));
  lbColor->setBuddy(clColor);
  btOK = new QPushButton(QStringLiteral("OK"), this);
  btOK->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ckSymmentrical, &QCheckBox::clicked, this, &TfrmAddBorder::ckSymmentricalClick);
  connect(clColor, &TColorSelector::Select, this, &TfrmAddBorder::clColorSelect);

  // The fields as a cross: top above, left and right beside, bottom below
  // the unit box.
  auto pair = [](QLabel* label, QWidget* edit) {
    auto* h = new QHBoxLayout;
    h->addWidget(label);
    h->addWidget(edit);
    return h;
  };
  auto* cross = new QGridLayout;
  cross->addLayout(pair(lbTop, edTop), 0, 1, Qt::AlignHCenter);
  cross->addLayout(pair(lbLeft, edLeft), 1, 0, Qt::AlignRight);
  cross->addLayout(pair(lbUnit, cbUnit), 1, 1, Qt::AlignHCenter);
  cross->addLayout(pair(lbRight, edRight), 1, 2, Qt::AlignLeft);
  cross->addLayout(pair(lbBottom, edBottom), 2, 1, Qt::AlignHCenter);
  auto* options = new QHBoxLayout;
  options->addWidget(ckSymmentrical);
  options->addStretch();
  options->addWidget(lbColor);
  options->addWidget(clColor);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(btOK);
  bottom->addWidget(btCancel);
  auto* layout = new QVBoxLayout(this);
  // SetFixedSize gives the dialog the size its layout needs and keeps the user from resizing it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addLayout(cross);
  layout->addSpacing(6);
  layout->addLayout(options);
  layout->addLayout(bottom);

  const std::pair<QObject*, const char*> names[] = {
      {lbTop, "lbTop"}, {edTop, "edTop"}, {lbLeft, "lbLeft"}, {edLeft, "edLeft"}, {lbRight, "lbRight"},
      {edRight, "edRight"}, {lbBottom, "lbBottom"}, {edBottom, "edBottom"}, {lbUnit, "lbUnit"},
      {cbUnit, "cbUnit"}, {ckSymmentrical, "ckSymmentrical"}, {lbColor, "lbColor"}, {clColor, "clColor"},
      {btOK, "btOK"}, {btCancel, "btCancel"}};
  // The object names are set first, so the name table below sees the controls under the same
  // names.
  for (const auto& [object, name] : names) object->setObjectName(QString::fromLatin1(name));
  // The names language packs know the controls by; the colour list's items
  // are colours.
  auto* packNames = new TNameTable(QStringLiteral("frmAddBorder"), this);
  for (const auto& [object, name] : names) {
    if (object == clColor) packNames->AddHintOnly(QString::fromLatin1(name), clColor);
    else packNames->Add(QString::fromLatin1(name), object);
  }
  RefreshHints();
}

TfrmAddBorder::~TfrmAddBorder() = default;

// A null pointer falls back to the dialog's own services, so ui_ never becomes null.
void TfrmAddBorder::SetUiServices(TUiServices* ui) { ui_ = ui ? ui : ownUi_.get(); }

void TfrmAddBorder::RefreshHints() {
  for (TSpinEdit* e : {edTop, edLeft, edRight, edBottom}) e->setToolTip(SpinEditRangeText(e));
}

bool TfrmAddBorder::Execute(TBorderInfo* info) {
  if (!info) return false;
  {
    // Each stored width goes into its own field: with Symmetrical ticked,
    // loading must not spread one width over the others.
    settingAll_ = true;
    edTop->setValue(info->Top);
    edLeft->setValue(info->Left);
    edRight->setValue(info->Right);
    edBottom->setValue(info->Bottom);
    settingAll_ = false;
  }
  clColor->SetColor(info->Color);
  cbUnit->setCurrentIndex(0);
  // On Cancel or the close box, info keeps the values it had.
  if (exec() != QDialog::Accepted) return false;
  // SetValues takes left first, then top, right and bottom, an order that differs from the fields
  // above.
  info->SetValues(edLeft->value(), edTop->value(), edRight->value(), edBottom->value(), clColor->Color());
  return true;
}

void TfrmAddBorder::SetAllValues(int value) {
  settingAll_ = true;
  // settingAll_ stays set across all four writes, so each valueChanged they raise returns early in
  // ValueChange instead of spreading again.
  for (TSpinEdit* e : {edTop, edLeft, edRight, edBottom}) e->SetLimitedValue(value);
  settingAll_ = false;
}

// Both ticking and unticking spread Top's value to the other three: Top 10 and Left 4 give 10 in
// every field.
void TfrmAddBorder::ckSymmentricalClick() { SetAllValues(edTop->value()); }

void TfrmAddBorder::ValueChange(TSpinEdit* sender) {
  // Unticked, each field keeps its own value; during a bulk write the change is one of the copies,
  // not the user's.
  if (!ckSymmentrical->isChecked() || settingAll_) return;
  SetAllValues(sender->value());
}

void TfrmAddBorder::clColorSelect(int index) {
  // Only the entry at OtherIndex asks the user for a colour, through ui_.
  if (index == clColor->OtherIndex()) clColor->ChooseOtherColor(*ui_, this);
}

bool TfrmAddBorder::FormCloseQuery() {
  for (TSpinEdit* e : {edTop, edLeft, edRight, edBottom}) {
    // The first field out of range ends the check: a warning shows its range, and the field gets
    // the focus with its text selected for retyping.
    if (e->InRange()) continue;
    TMessageBox box;
    box.text = SpinEditRangeText(e);
    box.icon = TMsgIcon::Warning;
    ui_->ShowMessage(box);
    e->setFocus();
    e->selectAll();
    return false;
  }
  return true;
}

void TfrmAddBorder::done(int result) {
  // Only acceptance is checked, so Cancel and the close box close the dialog whatever the fields
  // hold; a failed check returns without closing, and exec keeps running.
  if (result == QDialog::Accepted && !FormCloseQuery()) return;
  QDialog::done(result);
}
