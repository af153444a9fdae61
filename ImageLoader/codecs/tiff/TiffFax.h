#pragma once
// Group 3 fax pictures written without end-of-line codes.
//
// One-dimensional Group 3 data is a row of white and black run codes
// after an end-of-line code (eleven zero bits, then a one); some fax
// software leaves the end-of-line codes out, and libtiff's Group 3
// decoder, which hunts for them, then finds nothing and the picture reads
// as blank. The runs themselves are the same as in Modified Huffman
// coding (compression 2) without its padding of each row to a byte, which
// libtiff decodes: such a directory is switched over to that before its
// rows are read.
#include <tiffio.h>

namespace codecs {

// When the current directory is one-dimensional Group 3 whose first strip
// or tile does not open with an end-of-line code, switches the handle's
// decoder to runs without end-of-line codes; true when it did.
bool ReadGroup3WithoutEndOfLine(TIFF* tif);

}  // namespace codecs
