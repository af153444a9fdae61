#pragma once
// Group 3 fax pictures written without end-of-line codes.
//
// One-dimensional Group 3 data is a row of white and black run codes
// after an end-of-line code (eleven zero bits, then a one); some fax
// software leaves the end-of-line codes out, and libtiff's Group 3
// decoder, which hunts for them, then finds nothing and the picture reads
// as blank. The runs themselves are the same as in Modified Huffman
// coding (compression 2) without its padding of each row to a byte, which
// libtiff decodes.
//
// Which of the two a page is cannot be told from its first bits: some
// writers leave out only the code before the first row and put one before
// every other row, and libtiff reads those pages as they are. So the mode
// is chosen by what decodes: libtiff's own first, and the runs without
// end-of-line codes only where libtiff's mode cannot read the first strip
// (or tile) cleanly and they read more of its rows.
#include <tiffio.h>

#include "ImageLoader/codecs/tiff/TiffClient.h"

namespace codecs {

// When the current (first) directory is one-dimensional Group 3 that
// libtiff's mode does not read cleanly and runs without end-of-line codes
// read better, switches the handle's decoder to those runs; true when it
// did. The trial reads leave no trace: the directory is read afresh and
// `messages` is as it was.
bool ReadGroup3WithoutEndOfLine(TIFF* tif, TiffMessages& messages);

}  // namespace codecs
