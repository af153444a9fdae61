#pragma once
// TfrmOverwrite: the question asked when an output file already exists.
//
// It names the existing file and offers Overwrite, Skip and Rename, each
// with a line that explains it, and a box that applies the answer to every
// further conflict of the batch. The answer is one code:
//   101 overwrite, 102 skip, 103 rename (under the name the caller computed),
//   111, 112, 113 the same for this and every following conflict,
//   2 cancelled: closed without an answer (Escape or the close box).
//
// Two presentations give the same codes: a task dialog with three command
// links and a verification box (the normal one), and a plain form of its
// own with three buttons and explanation labels. One instance lives for the
// whole program; it is asked on the UI thread, modally, while the worker
// waits for the answer.
#include "engine/saving/OverwriteCheck.h"

#include <QDialog>
#include <QPoint>
#include <QString>

#include <optional>

class QCheckBox;
class QFont;
class QCommandLinkButton;
class QLabel;
class QPushButton;
class QWidget;
class TTextStorage;
class TUiServices;


class TfrmOverwrite : public QDialog {
  Q_OBJECT
 public:
  enum class TPresentation { TaskDialog, OwnForm };

  // The form's widest width; labels wrap or shorten to stay inside it.
  static constexpr int kMaxWidth = 480;

  explicit TfrmOverwrite(QWidget* parent = nullptr);
  ~TfrmOverwrite() override;

  TPresentation Presentation() const { return presentation_; }
  void SetPresentation(TPresentation p) { presentation_ = p; }
  // The beep and the taskbar flash before each question (nullptr: Qt's own).
  void SetUiServices(TUiServices* ui) { ui_ = ui; }

  // Asks about `existingPath`; `newName` (a file name without folder) is
  // the name the rename answer would save under. Modal; UI thread only.
  int AskOverwrite(const QString& existingPath, const QString& newName);

  // The modal result (101..103, or 2 for a dialog closed without an answer)
  // combined with the apply-to-all box.
  static int CombineResult(int modalResult, bool applyToAll);

  // The dialog's eight translatable texts.
  TTextStorage* TsOvr;

  // ---- the own form's controls --------------------------------------------
  QLabel* lbTitle;
  QLabel* lbText;
  QPushButton* btOverwrite;
  QPushButton* btSkip;
  QPushButton* btRename;
  QLabel* lbOverwrite;
  QLabel* lbSkip;
  QLabel* lbRename;
  QCheckBox* ckApplyToAll;

  // ---- the task dialog, while it is shown ------------------------------------
  // Null between questions.
  QDialog* TaskDlg() const { return taskDlg_; }

  // ---- layout of the own form -------------------------------------------------
  // The label shows `text`, wrapped (when it wraps) at the room left of the
  // form's widest width; the form widens to hold it.
  void FitLabel(QLabel* label, const QString& text);
  // The form widens (never narrows, never past kMaxWidth) so that `control`
  // ends 20 pixels inside it.
  void WidenToControl(QWidget* control);
  // Centres the label vertically on the button.
  static void CenterLabelOnButton(QPushButton* button, QLabel* label);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  int AskOwnForm(const QString& existingPath, const QString& newName, const QStringList& texts);
  int AskTaskDialog(const QString& existingPath, const QString& newName, const QStringList& texts);
  // The room a label starting at `left` has before the widest width.
  int RoomFrom(int left) const { return kMaxWidth - left - 25; }

  TPresentation presentation_ = TPresentation::TaskDialog;
  TUiServices* ui_ = nullptr;
  QDialog* taskDlg_ = nullptr;
  // Where the first question's task dialog stood: the later ones stand
  // there too.
  std::optional<QPoint> taskPos_;
};

// A path shortened with an ellipsis in its middle so that it fits `width`
// pixels in `label`'s font; the path itself when it fits.
QString ElidedPath(const QLabel* label, const QString& path, int width);
// A file name to be shown in double quotes within a wrapping text of
// `width` pixels in `font`: kept on one line (no-break spaces for its
// blanks, word joiners between its other characters) and shortened in its
// middle when a line cannot hold it.
QString NameOnOneLine(const QString& name, const QFont& font, int width);
