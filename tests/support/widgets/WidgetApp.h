#pragma once
// The one QApplication of a widget test program, created on first use
// (offscreen, as every widget test runs).
#include <QApplication>

QApplication* WidgetApp();
