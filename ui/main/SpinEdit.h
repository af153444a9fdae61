#pragma once
// TSpinEdit: a whole-number field with up and down arrows that never
// changes a typed value behind the user's back.
//
// A plain QSpinBox clamps a typed value to its range as soon as the field
// loses the focus, so 2500 typed into a field of 0..2000 silently becomes
// 2000. This field takes any digits up to its length instead and keeps
// them; InRange() tells whether the value is within the limits, and the
// form that owns the field refuses an out-of-range value with its message
// when the user confirms. The arrows and the arrow keys step inside the
// limits only. Code that sets a value outside the limits is ignored, as the
// original spin edits ignored it (SetLimitedValue).
#include "core/settings/OptionId.h"

#include <QSpinBox>

class TSpinEdit : public QSpinBox {
  Q_OBJECT
 public:
  explicit TSpinEdit(QWidget* parent = nullptr);

  // The valid values and the most digits the field takes. `low` >= 0.
  void SetLimits(int low, int high, int maxDigits);
  int Low() const { return low_; }
  int High() const { return high_; }
  bool InRange() const { return value() >= low_ && value() <= high_; }
  // Sets the value when it is within the limits; false (nothing changed)
  // otherwise.
  bool SetLimitedValue(int v);

  void stepBy(int steps) override;

 protected:
  StepEnabled stepEnabled() const override;

 private:
  int low_ = 0;
  int high_ = 99;
};

// The limits of a numeric option's row (OptionTable.h) as the field shows
// them, an opacity in per cent, with as many digits as the highest value
// has.
void SetOptionLimits(TSpinEdit* edit, TOptionId id);
// The option's default as the field shows it.
int OptionDefaultShown(TOptionId id);

// "Enter a value between %d and %d" for the field's limits: the field's
// hint and the message that refuses a value out of range.
QString SpinEditRangeText(const TSpinEdit* edit);
