#include "platform/ui_call.h"

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QThread>

namespace plat {

bool CallSync(QObject* target, const std::function<void()>& fn) {
  if (!target || !fn) return false;
  QThread* t = target->thread();
  if (t == QThread::currentThread()) {
    fn();
    return true;
  }
  // Without a dispatcher nobody would ever serve the call: refuse instead of
  // blocking for good.
  if (!t || !QAbstractEventDispatcher::instance(t)) return false;
  return QMetaObject::invokeMethod(target, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

void Post(QObject* target, std::function<void()> fn) {
  if (!target || !fn) return;
  QMetaObject::invokeMethod(target, std::move(fn), Qt::QueuedConnection);
}

}  // namespace plat
