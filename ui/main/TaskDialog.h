#pragma once
// TTaskDialog: the program's task dialog, shared by every question that
// offers more than a message box does: a main instruction shown emphasised,
// a content text, answers as push buttons or as command links (a caption
// with a note below it), and an optional verification check box ("Do not
// ask again", "Apply to all ...").
//
// exec() returns the result of the answer pressed; Escape and the close box
// give kTaskCancelled (0), so answers use results other than 0. Controls
// carry stable object names for tests and language packs: the dialog
// "TaskDlg", the labels "title" and "content", the answers "link1",
// "link2", ... (command links) or "button1", "button2", ... (push buttons),
// in the order they were added, and the check box "verification".
#include "ui/main/UiServices.h"

#include <QDialog>
#include <QFont>
#include <QList>
#include <QString>

class QAbstractButton;
class QBoxLayout;
class QCheckBox;
class QLabel;

inline constexpr int kTaskCancelled = 0;

// How much of a command link's width its note does not use (the
// arrow and the margins beside the text).
inline constexpr int kCommandLinkNoteIndent = 37;
// The font a command link on `parent` writes its note in.
QFont CommandLinkNoteFont(const QWidget* parent);

class TTaskDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TTaskDialog(QWidget* parent = nullptr);

  void SetIcon(TMsgIcon icon);
  void SetInstruction(const QString& text);
  // Empty: no content line.
  void SetContent(const QString& text);
  // An answer as a command link; `note` is shown below its caption.
  QAbstractButton* AddCommandLink(int result, const QString& caption, const QString& note);
  // An answer as a push button, in a row at the bottom.
  QAbstractButton* AddButton(int result, const QString& caption);
  // Empty: no check box.
  void SetVerification(const QString& text, bool checked = false);
  // The answer that Enter presses when the focus is on no other answer.
  void SetDefaultResult(int result);

  bool VerificationChecked() const;
  QLabel* InstructionLabel() const { return title_; }
  QLabel* ContentLabel() const { return content_; }
  QCheckBox* VerificationBox() const { return verify_; }

 private:
  QAbstractButton* Answer(int result) const;

  QLabel* icon_;
  QLabel* title_;
  QLabel* content_;
  QBoxLayout* links_;
  QBoxLayout* buttons_;
  QCheckBox* verify_;
  QList<QPair<int, QAbstractButton*>> answers_;
  int linkCount_ = 0;
  int buttonCount_ = 0;
};
