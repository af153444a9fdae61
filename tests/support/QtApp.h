#pragma once
// The one QCoreApplication of a test program, created on first use.
#include <QCoreApplication>

#include <functional>

QCoreApplication* TestApp();

// Runs the event loop until `done` holds after an event, or `maxMs` have
// passed (a failure's bound); returns whether `done` held.
bool ProcessEventsUntil(const std::function<bool()>& done, int maxMs = 10000);
