#pragma once
// Whether a source holds more than one picture: further pages of a TIFF
// (reduced-resolution copies of a page do not count) or further frames of a
// GIF; false for the formats whose row says that a file holds one picture
// (PictureFormats.h). The batch decodes and writes the first picture only,
// so such a file must never be replaced by its output, nor deleted after a
// move: the other pages or frames would be lost.
//
// Only the structure is read (directories, block headers), never a picture;
// a file that cannot be read far enough to tell answers false.
#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/formats/PictureFormats.h"

bool HoldsSeveralPictures(const codecs::ByteSource& source, TPictureFormat format);
