#pragma once
// Camera RAW files for the bench when no folder of them is given: plain
// DNGs as a camera without compression writes them (a 12-bit RGGB colour
// filter array in 16-bit samples, one strip), of photo-like content, so
// that LibRaw does on them what it does on a camera's.
#include <QString>
#include <QStringList>

// Writes `count` DNG files of width x height sensor pixels into `folder`
// (those already there are kept); the paths.
QStringList MakeRawPhotos(const QString& folder, int count, int width = 6000, int height = 4000);
