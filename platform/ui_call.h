#pragma once
// Calls onto the UI thread: the stand-in for a synchronous call (the caller
// waits) and a posted message (the caller goes on).
//
// `target` is any QObject that lives on the UI thread. When the caller is
// already on that thread, CallSync runs the function directly, so it never
// deadlocks. Posted calls keep their order.
#include <QObject>

#include <functional>

namespace plat {

// Runs fn on target's thread and returns when it has run. Returns false (fn
// not run) when the target's thread has no event loop running to take it,
// e.g. after the application has quit.
bool CallSync(QObject* target, const std::function<void()>& fn);

// Queues fn to run on target's thread and returns at once.
void Post(QObject* target, std::function<void()> fn);

}  // namespace plat
