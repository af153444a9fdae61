#pragma once
// The application's title: the program's name, and while a batch runs its
// percentage in front of it ("42% - QEL Pictavo"). Desktops on Linux show
// the windows' own captions, so the title is kept for the program's own
// use (and its tests). UI thread only.
#include <QString>

QString ApplicationTitle();
void SetApplicationTitle(const QString& title);
