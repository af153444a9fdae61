#pragma once
// Whether a source holds more than one picture: further pages of a TIFF
// (reduced-resolution copies of a page do not count) or further frames of a
// GIF. The batch decodes and writes the first picture only, so such a file
// must never be replaced by its output, nor deleted after a move: the other
// pages or frames would be lost.
#include "core/settings/BatchSettings.h"

#include <QString>

// False for every other format, and when the file cannot be read far
// enough to tell.
bool HoldsSeveralPictures(const QString& path, TSourceFormat format);
