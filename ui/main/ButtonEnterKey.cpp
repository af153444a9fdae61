#include "ui/main/ButtonEnterKey.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace {

QPointer<TButtonEnterKey>& TheFilter() {
  static QPointer<TButtonEnterKey> filter;
  return filter;
}

// Push buttons (command links included) and tool buttons; check boxes and
// radio buttons leave Enter to the window's default button.
QAbstractButton* PressableButton(QObject* object) {
  if (auto* push = qobject_cast<QPushButton*>(object)) return push;
  if (auto* tool = qobject_cast<QToolButton*>(object)) return tool;
  return nullptr;
}

}  // namespace

void TButtonEnterKey::Install() {
  if (TheFilter() || !qApp) return;
  // Owned by the application: it lives as long as the windows it serves.
  TheFilter() = new TButtonEnterKey(qApp);
  qApp->installEventFilter(TheFilter());
}

void TButtonEnterKey::Press(QAbstractButton* button) {
  if (auto* tool = qobject_cast<QToolButton*>(button);
      tool && tool->menu() && tool->popupMode() == QToolButton::InstantPopup) {
    tool->showMenu();
    return;
  }
  if (auto* push = qobject_cast<QPushButton*>(button); push && push->menu()) {
    push->showMenu();
    return;
  }
  button->click();
}

bool TButtonEnterKey::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
  if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  // A key event reaches a button only when the button has the focus; when
  // it is passed on to the button's parents, they are no buttons.
  QAbstractButton* button = PressableButton(watched);
  if (!button || !button->isEnabled() || !button->isVisible()) return false;
  // The button may close its window or open a modal one: the event is
  // taken before that, and a key held down presses it only once.
  if (!key->isAutoRepeat()) Press(button);
  return true;
}
