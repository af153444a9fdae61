#pragma once
// TColorSelector: the one colour choice of the main window and the dialogs:
// a drop-down of 40 palette colours and a last item "More Colors..." that
// opens the colour dialog (ChooseOtherColor). The open drop-down shows the
// palette as a grid of eight columns, with the item for no colour above it
// and "More Colors..." below it, each the grid's whole width. A selector may also offer a
// first item for no colour at all ("Transparent"), whose colour is
// kNoBackground. Colours are class-library colours (0x00BBGGRR, see
// core/settings/BatchSettings.h).
#include "core/gui/FontText.h"
#include "core/settings/BatchSettings.h"

#include <QColor>
#include <QComboBox>
#include <QPointer>

#include <array>

class TUiServices;

// The 40 palette colours, in their fixed order.
extern const std::array<TColor, 40> kColorPalette;

class TColorSelector : public QComboBox {
  Q_OBJECT
 public:
  explicit TColorSelector(QWidget* parent = nullptr);

  TColor Color() const { return color_; }
  // Any colour; one outside the palette shows without a selected item.
  // kNoBackground selects the no-colour item when there is one (and reads
  // as white otherwise).
  void SetColor(TColor c);

  // Adds the first item that stands for no colour (once).
  void AddNoneItem(const QString& caption);
  // Index of the no-colour item, or -1.
  int NoneIndex() const { return hasNone_ ? 0 : -1; }
  // Index of the last item ("More Colors...").
  int OtherIndex() const { return count() - 1; }
  void SetOtherCaption(const QString& caption);

  // What a click on item `index` does: a palette item or the no-colour item
  // sets the colour, then Select is emitted for any item (the owner opens
  // the colour dialog for OtherIndex(), see ChooseOtherColor).
  void Pick(int index);

  // The "More Colors..." answer: brings `form` to the front, opens the
  // colour dialog preset to the current colour and, when it is confirmed,
  // takes its colour. True when a colour was taken.
  bool ChooseOtherColor(TUiServices& ui, QWidget* form);

  // The palette's columns in the open drop-down.
  static constexpr int kGridColumns = 8;
  // Opens the palette grid below the box (above it when the screen ends).
  void showPopup() override;
  void hidePopup() override;
  // The open grid, or null.
  QWidget* PaletteGrid() const { return grid_; }

 signals:
  void Select(int index);
  // The colour changed, by a pick, by SetColor or through the colour dialog.
  void Changed();

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void ShowColor();
  int PaletteOffset() const { return hasNone_ ? 1 : 0; }
  TColor color_ = 0;
  bool hasNone_ = false;
  QPointer<QWidget> grid_;
};
