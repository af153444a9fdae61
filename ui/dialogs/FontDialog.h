#pragma once
// TfrmFont: edits a font (face, size, bold, italic, underline,
// strike-through, colour) together with a background colour that may be
// none (kNoBackground, shown as "Transparent"). A sample shows the font on
// its background while it is edited, in a text that suits the face's
// character set.
//
// Execute works on copies: the caller's font and colours change only when
// the user confirms with OK. The size is a whole number of points from
// kMinSize to kMaxSize: letters never reach the size box, a size left
// invalid when the box loses the focus is put back to the current size, and
// OK refuses one with its message while the box still holds it.
#include "core/settings/BatchSettings.h"
#include "ui/main/UiServices.h"

#include <QDialog>
#include <QFont>

#include <memory>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TColorSelector;

class TfrmFont : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kMinSize = 1;
  static constexpr int kMaxSize = 999;

  explicit TfrmFont(QWidget* parent = nullptr);
  ~TfrmFont() override;

  // Not owned; nullptr: the real boxes and colour dialog.
  void SetUiServices(TUiServices* ui);

  // True after OK: `font`, `fontColor` and `background` hold the edited
  // values; false after Cancel, leaving them untouched.
  bool Execute(QFont& font, TColor& fontColor, TColor& background);

  // Fills the controls from a font; the sample's text and background
  // change only with the user's first change.
  void LoadFont(const QFont& font, TColor color);
  // Rebuilds the working font and the sample from the controls.
  void UpdateSample();
  // Lists the current face's character sets and selects the working one.
  void UpdateCharsets();
  void SetSampleBackground(TColor color);

  // ---- handlers -------------------------------------------------------------
  void cbFontChange();
  void cbCharsetChange();
  void cbSizeClick();
  void cbSizeExit();
  // True when the key was swallowed (anything but a digit or a control key).
  bool cbSizeKeyPress(QChar key);
  void cxUnderlineClick();
  void clFontColorSelect(int index);
  void clBackgroundSelect(int index);

  const QFont& WorkingFont() const { return font_; }
  TColor WorkingColor() const { return color_; }
  int WorkingCharset() const { return charset_; }
  // The size in the box, or 0 when it is no whole number from kMinSize to
  // kMaxSize.
  int SizeInBox() const;

  // ---- controls -----------------------------------------------------------------
  QLabel* lbFont;
  QFontComboBox* cbFont;
  QLabel* lbSize;
  QComboBox* cbSize;
  QCheckBox* CxBold;
  QCheckBox* CxItalic;
  QCheckBox* cxUnderline;
  QCheckBox* cxStrikethrough;
  QLabel* lbCharset;
  QComboBox* cbCharset;
  QLabel* lbFontColor;
  TColorSelector* clFontColor;
  QLabel* lbBackground;
  TColorSelector* clBackground;
  QGroupBox* GbSample;
  QLabel* pnlSample;
  QPushButton* btOK;
  QPushButton* btCancel;

 public slots:
  void done(int result) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::unique_ptr<TUiServices> ownUi_;
  TUiServices* ui_;
  QFont font_;
  TColor color_ = 0;
  int charset_ = 0;
  bool loading_ = false;
};
