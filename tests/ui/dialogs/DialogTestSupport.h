#pragma once
// Driving modal dialogs in tests: act on the next dialog once it shows.
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

// Runs `act` on the next modal dialog as soon as it is visible (a dialog
// that is already open when this is called counts as the next one unless
// it is `except`).
inline void WhenDialogShows(std::function<void(QDialog*)> act, QWidget* except = nullptr) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act, except] {
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible() || dlg == except) return;
    timer->stop();
    timer->deleteLater();
    // Focus changes count only in the active window; a busy machine may not
    // have activated the dialog yet.
    QApplication::setActiveWindow(dlg);
    act(dlg);
  });
  timer->start();
}

#include <QAbstractSpinBox>
#include <QKeyEvent>
#include <QLineEdit>

// The edit inside a spin box.
inline QLineEdit* SpinLine(QAbstractSpinBox* box) { return box->findChild<QLineEdit*>(); }

// Types `text` into `w` key by key, as a user would.
inline void TypeText(QWidget* w, const QString& text) {
  for (QChar c : text) {
    const int key = c.isDigit() ? Qt::Key_0 + c.digitValue() : c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : 0;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
  }
}
