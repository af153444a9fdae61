#pragma once
// TfrmWatermark: edits the main window's watermark settings: image or text
// mode, the image file, the text with its font, background and
// reduce-to-fit option, the opacity, one of seven positions and the spacing
// from the border.
//
// Execute copies the settings into the controls and shows the dialog
// modally; OK checks the fields (the first failing check names its field in
// a warning box and keeps the dialog open) and only then writes everything
// back. Cancel, Escape or the close box leave the settings exactly as they
// were, the font and background chosen in the font dialog included: the
// dialog edits copies of its own.
//
// Boxes, the open dialog and the colour dialog go through TUiServices.
#include "core/settings/BatchSettings.h"
#include "ui/main/UiServices.h"

#include <QDialog>
#include <QFont>

#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QStackedWidget;
class QToolButton;
class TfrmFont;
class TSpinEdit;
class TTextStorage;

class TfrmWatermark : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmWatermark(QWidget* parent = nullptr);
  ~TfrmWatermark() override;

  // Not owned; nullptr: the real boxes and dialogs.
  void SetUiServices(TUiServices* ui);
  // The font dialog that the Font button opens (not owned).
  void SetFontDialog(TfrmFont* dialog) { fontDialog_ = dialog; }
  // What the Browse button shows: the main window's open dialog as it
  // stands (filter and folder); the dialog makes it a single choice.
  void SetOpenRequest(std::function<TOpenFilesRequest()> request) { openRequest_ = std::move(request); }

  // True when the user confirmed and `info` was rewritten; false (and
  // `info` untouched) otherwise, or at once for a null `info`.
  bool Execute(TWatermarkInfo* info);

  // The position buttons' captions become their hints (a language pack
  // that gives them a caption changes their tooltip, never their face).
  void CaptionsToHints();

  // ---- handlers ----------------------------------------------------------------
  void rbImageClick();
  void rbTextClick();
  // One of the seven position buttons was clicked (nullptr: only the
  // spacing fields' enabled state is brought up to date).
  void PositionClick(QToolButton* sender);
  void seOpacityChange();
  void tbOpacityChange();
  void btFontClick();
  void btBrowseClick();
  // The checks of OK; false keeps the dialog open.
  bool FormCloseQuery();

  // The position code of the first pressed button in the order top left,
  // top centre, top right, centre, bottom left, bottom centre, bottom
  // right; -1 when none is pressed.
  int PressedPosition() const;
  // The button of a position code 0..6.
  QToolButton* PositionButton(int code) const;

  // The working copies the font dialog edits.
  const QFont& WorkingFont() const { return font_; }
  TColor WorkingFontColor() const { return fontColor_; }
  TColor WorkingBackground() const { return background_; }

  // ---- controls --------------------------------------------------------------------
  QGroupBox* gbGeneral;
  QRadioButton* rbImage;
  QRadioButton* rbText;
  QStackedWidget* JvPageControl1;
  QWidget* tsImage;
  QWidget* tsText;
  QLineEdit* edFilename;
  QToolButton* btBrowse;
  QPlainTextEdit* memText;
  QCheckBox* ckReduceFont;
  QToolButton* btFont;
  QGroupBox* gbOpacity;
  QSlider* tbOpacity;
  TSpinEdit* seOpacity;
  QGroupBox* gbPosition;
  QToolButton* sbTopLeft;
  QToolButton* sbTopCenter;
  QToolButton* sbTopRight;
  QToolButton* sbCenter;
  QToolButton* sbBottomLeft;
  QToolButton* sbBottomCenter;
  QToolButton* sbBottomRight;
  QGroupBox* gbSpacing;
  QLabel* lbSpaceX;
  TSpinEdit* seSpaceX;
  QLabel* lbSpaceY;
  TSpinEdit* seSpaceY;
  QPushButton* btOK;
  QPushButton* btCancel;
  TTextStorage* TsWm;

 public slots:
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Warn(const QString& text, QWidget* focus);
  TUiServices& Ui() const { return *ui_; }

  std::unique_ptr<TUiServices> ownUi_;
  TUiServices* ui_;
  TfrmFont* fontDialog_ = nullptr;
  std::function<TOpenFilesRequest()> openRequest_;
  QFont font_;
  TColor fontColor_ = 0;
  TColor background_ = kNoBackground;
  bool syncingOpacity_ = false;
};
