#pragma once
// Maker notes: a camera's own block in the Exif IFD. Most are IFDs of their
// own, after a maker's header or none, whose entries point at values stored
// beside them - often past the bytes the note declares (Olympus, Nikon,
// Minolta, Canon). Copying only the declared bytes leaves those offsets
// pointing at nothing, so the note is scanned: where its IFD starts, which
// byte order it is in, what its offsets count from (the TIFF header of the
// structure holding it, or a point inside the note), and every block its
// entries and sub-IFDs point to - Nikon's sub-IFDs pointed to by LONG
// entries too (the preview and scan IFDs; the scan IFD, often empty, lies
// past the bytes the note declares).
//
// What the offsets count from is what the maker's header says, unless the
// values then fall where a camera puts none: some makers count from the TIFF
// header in one model and from the note in the next (Pentax, Samsung), and
// the reading whose values follow the note's IFD is taken. A note without a
// header that ends in a copy of a TIFF header (Canon) tells where the camera
// wrote it: an editor that moved the note without its offsets left them off
// by the distance moved, and readers add it back; so does the reader here.
//
// Besides their values, some notes point at blocks by plain numbers: a
// preview image by a start and a length (Olympus, Minolta, Nikon's preview
// IFD, Pentax, Casio, Sigma), Canon its original decision data by an offset
// from the start of the file. Those blocks are the note's too: a block that
// lies in the note moves with it, its number fixed. One that lies outside
// what the note can carry (beyond the source's EXIF data, or before the
// note) cannot be kept true: the note is Broken. Which maker wrote a note
// without a header of its own is told by the camera's Make.
//
// A note that is not an IFD we can read is kept as the bytes it declares. A
// note whose entries point outside the source's data, or before the note, in
// every reading, is marked Broken: it cannot be written valid.
#include "ImageLoader/metadata/ExifItem.h"

#include <QByteArray>

#include <functional>

// Reads exactly n bytes at offset of the structure holding the note, or fails.
using TExifReadAt = std::function<bool(qint64 offset, qint64 n, char* dst)>;

struct TMakerNoteScan {
  TMakerNoteInfo Info;
  // Where the note's value must end (counted from the TIFF header) to hold
  // every block its entries point to; at least the end of the declared bytes.
  qint64 End = 0;
  // What the offsets counting from the TIFF header are off by: the value
  // read holds them this much too small (ShiftMakerNoteOffsets mends it).
  qint64 Shift = 0;
};

// The structure a note lies in, as far as the note needs it.
struct TMakerNoteSource {
  qint64 Size = 0;             // bytes of the TIFF structure
  bool BigEndian = false;      // its byte order
  QByteArray Make;             // the camera's Make (IFD0), for notes without a header
  qint64 TiffFileOffset = 0;   // where its TIFF header lies in its file (a JPEG's APP1)
};

// Scans the note of declaredSize bytes at offset in the structure. A note
// that would have to grow beyond maxSpan bytes is Broken.
TMakerNoteScan ScanMakerNote(const TExifReadAt& read, const TMakerNoteSource& source, quint32 offset,
                             quint32 declaredSize, qint64 maxSpan);

// A note value moved by delta bytes within its structure: the offsets that
// count from the TIFF header are shifted with it, and those that count from
// the file's start by fileDelta (delta and the change of the structure's
// place in its file). False (value unchanged) when one would leave the
// 32-bit range or lies outside the value.
bool ShiftMakerNoteOffsets(QByteArray& value, const TMakerNoteInfo& info, qint64 delta, qint64 fileDelta = 0);
