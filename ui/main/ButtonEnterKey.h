#pragma once
// TButtonEnterKey: Enter (or the keypad's Enter) on a focused push or tool
// button presses that button, in every window of the application, as Space
// does; Enter anywhere else is left to the window, which presses its
// default button. Qt gives Enter to a focused push button only inside a
// dialog and only when the button is an auto-default one; a tool button, or
// any button of a plain window (the main and the progress window), would
// otherwise pass Enter on to the default button and start what the user
// did not ask for.
//
// One application-wide event filter, installed once: the main and the
// progress window install it as they are built, so it is in place before
// any dialog of the program (Qt's own included) opens, and a window shown
// on its own behaves the same.
// A button with a drop-down menu opens the menu; held-down Enter presses
// the button once.
#include <QObject>

class QAbstractButton;

class TButtonEnterKey : public QObject {
  Q_OBJECT
 public:
  // Installs the filter on the application (once; later calls do nothing).
  static void Install();
  // What Enter does to a focused button: its menu opens, or it is clicked.
  static void Press(QAbstractButton* button);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using QObject::QObject;
};
