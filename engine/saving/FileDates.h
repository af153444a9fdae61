#pragma once
// The file date an output takes over from its source: the last-write time,
// kept to the file system's own precision.
#include "platform/files.h"

#include <QString>

// The last-write time of the file; 0 when it cannot be read.
plat::FileTimeNs GetFileDate(const QString& path);

// Gives the file the last-write time `date` (its access time is left as it
// is). An unknown date (0) changes nothing and answers false, like any date
// that cannot be set.
bool SetFileDate(const QString& path, plat::FileTimeNs date);
