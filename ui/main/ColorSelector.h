#pragma once
// TColorSelector: the colour choice of the main window and the dialogs: a
// drop-down of 40 palette colours and a last item "More Colors..." that
// lets the caller open a colour dialog. Colours are class-library colours
// (0x00BBGGRR, see core/settings/BatchSettings.h).
#include "core/gui/font_text.h"
#include "core/settings/BatchSettings.h"

#include <QColor>
#include <QComboBox>

#include <array>

// The 40 palette colours, in their fixed order.
extern const std::array<TColor, 40> kColorPalette;

class TColorSelector : public QComboBox {
  Q_OBJECT
 public:
  explicit TColorSelector(QWidget* parent = nullptr);

  TColor Color() const { return color_; }
  // Any colour; one outside the palette shows without a selected item.
  void SetColor(TColor c);

  // Index of the last item ("More Colors...").
  int OtherIndex() const { return count() - 1; }
  void SetOtherCaption(const QString& caption);

  // What a click on item `index` does: a palette item sets the colour, then
  // Select is emitted for any item (the caller opens its colour dialog for
  // OtherIndex()).
  void Pick(int index);

 signals:
  void Select(int index);
  // The colour changed, by a pick or by SetColor.
  void Changed();

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void ShowColor();
  TColor color_ = 0;
};
