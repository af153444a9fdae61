#pragma once
// The rule every name mask keeps, wherever it comes from: the window, the
// command line, a profile, the saved defaults or a batch file. A mask names
// one file in the output folder and nothing else, so no mask can put an
// output anywhere but there.
#include <QString>

// The mask text itself: no '/' (a folder part would place outputs elsewhere:
// "../../x_%F", "/abs/x_%F", "%F/" making hidden "a/.jpg"), not "." or "..",
// and a counter tag whose start value fits the counter ("%N=99999999999"
// names no start value; it must not silently start at 1).
bool MaskTextAccepted(const QString& mask);

// The mask with its tags filled as a batch fills them (%P by `profileName`,
// the counter by its start, the others by sample text) is a name: not
// empty and not only dots. Tags that depend on the picture (%F, %EXT) are
// judged again for each file by the batch.
bool MaskNamesAFile(const QString& mask, const QString& profileName);
