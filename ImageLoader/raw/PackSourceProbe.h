#pragma once
// The batch worker's format test for the pictures this folder reads, asked
// before the codec layer's probe.
//
// The codec layer's probe calls every TIFF structure a TIFF picture, so
// camera RAW files built on TIFF (CR2, NEF, DNG, ARW, PEF, ...) would come
// out as TIFF sources and be written as TIFF when the output format is "as
// original". This test recognises them first, together with the other
// camera RAW formats, Photoshop, JPEG 2000 and Targa files: all of them are
// "other" sources, written as JPEG.
#include "ImageLoader/decoders/Jpeg2000Decoder.h"
#include "ImageLoader/loaders/PictureSource.h"
#include "ImageLoader/raw/LibRawDecoder.h"
#include "ImageLoader/raw/PackFormat.h"

#include <QString>

struct TPackSourceInfo {
  pack::TPackFormat Format = pack::TPackFormat::Unknown;
  // The stored size (before any turn) that a full decode gives; 0 x 0 when
  // the headers do not tell it (or the RAW decoder is switched off).
  int Width = 0;
  int Height = 0;
  // Camera RAW: the size a half-size decode gives (the full size for files
  // without a colour filter array, which have none) and what LibRaw holds
  // to decode the file.
  int HalfWidth = 0;
  int HalfHeight = 0;
  pack::TRawMemory RawMemory;
  // JPEG 2000: the codestream's levels, tiles and code-blocks.
  pack::TJpeg2000Layout Jpeg2000;
};

// True for a camera RAW (any maker, TIFF-based or not), Photoshop, JPEG 2000
// or Targa file; false for everything else (the common formats, unknown
// content, a file that cannot be read), which the caller identifies as
// before. Decodes no pixels and reads no file whole: the headers are read
// where they lie (camera RAW files' by LibRaw).
bool ProbePackSource(TPictureSource& source, TPackSourceInfo& info);
