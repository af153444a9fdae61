#pragma once
// TfrmAddBorder: edits the main window's border settings: the four widths
// in pixels (0 to 2000) and the border colour. With Symmetrical ticked a
// width the user changes is given to all four fields; loading the stored
// widths never spreads them, so unequal stored widths are shown and kept as
// they are. OK refuses a width out of range with its message; Cancel leaves
// the settings untouched.
#include "core/settings/BatchSettings.h"
#include "ui/main/UiServices.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class TColorSelector;
class TSpinEdit;

class TfrmAddBorder : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmAddBorder(QWidget* parent = nullptr);
  ~TfrmAddBorder() override;

  // Not owned; nullptr: the real boxes and colour dialog.
  void SetUiServices(TUiServices* ui);

  // True when the user confirmed and `info` was rewritten; false (and
  // `info` untouched) otherwise, or at once for a null `info`.
  bool Execute(TBorderInfo* info);

  // The fields' hints ("Enter a value between 0 and 2000").
  void RefreshHints();

  // ---- handlers ------------------------------------------------------------------
  // A width changed; with Symmetrical ticked all four follow it.
  void ValueChange(TSpinEdit* sender);
  void ckSymmentricalClick();
  void clColorSelect(int index);
  // Sets the four fields to `value` (a field ignores a value out of range).
  void SetAllValues(int value);
  // The checks of OK; false keeps the dialog open.
  bool FormCloseQuery();

  // ---- controls ---------------------------------------------------------------------
  QLabel* lbTop;
  TSpinEdit* edTop;
  QLabel* lbLeft;
  TSpinEdit* edLeft;
  QLabel* lbRight;
  TSpinEdit* edRight;
  QLabel* lbBottom;
  TSpinEdit* edBottom;
  QLabel* lbUnit;
  QComboBox* cbUnit;
  QCheckBox* ckSymmentrical;
  QLabel* lbColor;
  TColorSelector* clColor;
  QPushButton* btOK;
  QPushButton* btCancel;

 public slots:
  void done(int result) override;

 private:
  std::unique_ptr<TUiServices> ownUi_;
  TUiServices* ui_;
  // Set while the four fields are set together (or loaded).
  bool settingAll_ = false;
};
