/*
 * Holds the title in one function-local static that starts as kAppTitle; both functions read or
 * replace it.
 */
#include "ui/batch/AppTitle.h"

#include "ui/main/UiServices.h"

namespace {
QString& Title() {
  // Made on first call, so reading it never meets an uninitialized global.
  static QString title = kAppTitle;
  return title;
}
}  // namespace

QString ApplicationTitle() { return Title(); }
void SetApplicationTitle(const QString& title) { Title() = title; }
