#pragma once
// What the worker knows of a source before decoding it: its format, by
// content, else by extension, and its pixel size from the file's header.
// Camera RAW, Photoshop, JPEG 2000 and Targa files are "other" sources.
//
// Every question is asked of the picture source the worker opened for the
// picture (ImageLoader/loaders/PictureSource.h), so the file is opened once
// for its header, its pixels and its metadata.
//
// The format decides how the output is written when the format is "as
// original": BMP, JPEG, GIF, PNG and TIFF sources keep their format; every
// other picture (sfOther, sfUnknown) is written as JPEG.
#include "ImageLoader/decoders/Jpeg2000Decoder.h"
#include "ImageLoader/formats/PictureFormats.h"
#include "ImageLoader/loaders/PictureSource.h"
#include "ImageLoader/raw/LibRawDecoder.h"
#include "core/settings/BatchSettings.h"

#include <QString>

#include <cstdint>

struct TSourceInfo {
  TSourceFormat Format = sfUnknown;
  int Width = 0;   // as stored, before any turn; 0 when the header
  int Height = 0;  // could not be read
  bool CameraRaw = false;
  bool Photoshop = false;  // may be composed from its layers
  // Camera RAW: the size of a half-size decode (0 when not told) and what
  // LibRaw holds to decode the file.
  int HalfWidth = 0;
  int HalfHeight = 0;
  pack::TRawMemory RawMemory;
  // JPEG 2000: the resolution levels a decode may drop, and what tells the
  // decoder's memory (all 0 for other files, and when the header is not
  // read).
  pack::TJpeg2000Layout Jpeg2000;
};

// The batch's format of a picture format: sfUnknown for the formats that
// are not written "as original" (PictureFormats.h).
TSourceFormat SourceFormatOf(TPictureFormat format);

// The format an extension stands for (".jpg", any case): sfUnknown for
// the ones not written by the batch.
TSourceFormat SourceFormatFromExtension(const QString& path);

TSourceInfo ProbeSource(TPictureSource& source);

// True when something exists at `path` (links followed) that is no regular
// file: a named pipe, socket, device or folder. Such an entry is never
// opened as a picture: opening a pipe for reading waits until some other
// program writes to it, and a device may never end.
bool NamesSpecialFile(const TPictureSource& source);
bool NamesSpecialFile(const QString& path);

// True when a JPEG file holds an APP1 segment (EXIF or XMP): camera data,
// dates and often the place a photo was taken. A file copied unchanged
// would carry it to the output even when the user asked for no EXIF.
// A file that cannot be read answers false.
bool JpegCarriesMetadata(const TPictureSource& source);

// What a progressive JPEG's decode holds besides its output: every
// coefficient of the picture at once, whatever the scale (libjpeg's
// whole-image buffers: 64 coefficients of two bytes a block, each
// component's blocks rounded up to whole MCUs). 0 for a sequential frame,
// or when the file cannot be read that far.
int64_t JpegCoefficientBytes(const TPictureSource& source);

// Whether a source holds more than one picture (ImageLoader/formats/
// PictureCount.h): such a file must never be replaced by its output, nor
// deleted after a move. False when the file cannot be read far enough.
bool SourceHoldsSeveralPictures(const TPictureSource& source, TSourceFormat format);

// True for the formats that may be written "as original".
inline bool KeepsSourceFormat(TSourceFormat f) { return f <= sfTiff; }
