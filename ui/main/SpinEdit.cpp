/*
 * Puts the field's own limits on top of QSpinBox: SetLimits widens Qt's range to what the digits
 * can spell, while stepBy and stepEnabled keep the arrows within low_..high_. The option helpers
 * read a row of the option table and turn an opacity into per cent before handing its limits or
 * default to the field.
 */
#include "ui/main/SpinEdit.h"

#include "core/common/opacity.h"
#include "core/settings/OptionTable.h"
#include "support/SafeFormat.h"

#include <algorithm>

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent) { SetLimits(0, 99, 2); }

void TSpinEdit::SetLimits(int low, int high, int maxDigits) {
  low_ = std::max(0, low);
  high_ = std::max(low_, high);
  maxDigits = std::clamp(maxDigits, 1, 9);
  // Builds the largest number of maxDigits nines, e.g. 3 digits give 999.
  int widest = 9;
  for (int i = 1; i < maxDigits; ++i) widest = widest * 10 + 9;
  // The widget's own range is whatever the digits can spell, so a typed
  // value is kept as typed; the limits are ours.
  setRange(0, std::max(widest, high_));
}

bool TSpinEdit::SetLimitedValue(int v) {
  if (v < low_ || v > high_) return false;
  setValue(v);
  return true;
}

void TSpinEdit::stepBy(int steps) {
  // Worked in 64 bits so a large step count cannot overflow before the clamp; e.g. value 5, two
  // steps of 1 and limits 0..6 give 6.
  const qint64 next = std::clamp<qint64>(qint64(value()) + qint64(steps) * singleStep(), low_, high_);
  setValue(int(next));
  selectAll();
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const {
  StepEnabled e = StepNone;
  if (value() < high_) e |= StepUpEnabled;
  if (value() > low_) e |= StepDownEnabled;
  return e;
}

QString SpinEditRangeText(const TSpinEdit* edit) {
  return SafeWideFormat(QStringLiteral("Enter a value between %d and %d"), {edit->Low(), edit->High()});
}

namespace {

// An opacity is shown in per cent.
int Shown(TOptionId id, int value) {
  return OptionInfo(id).Kind == TOptionKind::Opacity ? PercentFromAlpha(value) : value;
}

}  // namespace

void SetOptionLimits(TSpinEdit* edit, TOptionId id) {
  const TOptionInfo& row = OptionInfo(id);
  const int high = Shown(id, row.Max);
  // The digit count is the length of the shown maximum's decimal text, e.g. 2000 gives 4.
  edit->SetLimits(Shown(id, row.Min), high, int(QString::number(high).size()));
}

int OptionDefaultShown(TOptionId id) { return Shown(id, OptionInfo(id).Default); }
