#pragma once
// The work on one picture that needs no decision of the batch: identify the
// source, decode it, resample (or pad) and turn it upright, encode it into
// memory. None of it logs, counts or writes a file, so it may run on any
// thread ahead of the worker; what it found is kept here for the worker,
// which reports it in list order as if it had done the work itself.
//
// A TPictureState lives as long as the batch and is reused from picture to
// picture: its bitmaps and buffers keep their memory (fresh memory costs
// page faults on every photo).
#include "ImageLoader/loaders/QELGDIPLoader.h"
#include "ImageLoader/loaders/QELImageLoaderFactory.h"
#include "ImageLoader/metadata/MetaData.h"
#include "core/bitmap/Bitmap32.h"
#include "core/settings/BatchSettings.h"
#include "engine/loading/SourceProbe.h"
#include "engine/sizing/DecodePlan.h"
#include "engine/sizing/OutputSize.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

class TPictureSource;

enum class TResampleOutcome : uint8_t {
  NotDone,
  Done,
  SizeRefused,      // a side of 0, or an output no bitmap may hold
  ResampleRefused,  // the resampler refused the call
};

struct TPictureState {
  TPictureState();
  // Forgets the last picture; the buffers keep their memory.
  void Reset();
  // Gives the buffers' memory back.
  void ReleaseBuffers();

  // ---- identified ----
  bool Probed = false;
  TSourceInfo Probe;
  TSourceFormat SourceFormat = sfUnknown;
  bool ForceJpeg = false;

  // ---- decoded ----
  bool LoadTried = false;
  bool Loaded = false;
  bool Damaged = false;   // only part of the source could be read
  QString LoadReason;     // the loaders' reason (failure, or the damage)
  TBitmap32 Src;          // as decoded: turned upright unless TurnPending
  TQELMetaData Meta;
  int RealWidth = 0;      // the picture's own size, upright
  int RealHeight = 0;
  int DecodeScale = 1;    // the reduction the decode used
  // The orientation (2..8) still to be undone: the turn waits for the
  // resampled result, a fraction of the decode's size.
  int TurnPending = 0;

  // ---- resampled ----
  TResampleOutcome Resampled = TResampleOutcome::NotDone;
  TPixelSize Out;
  TBitmap32 Dst;

  // ---- encoded (the output as it goes into the file) ----
  bool Encoded = false;
  TOutputFormat EncodedFormat = ofAsOriginal;
  TLoadStatus EncodeStatus = lsFailed;
  QByteArray Bytes;
  QString EncodeError;
  QStringList EncodeNotes;
  QStringList EncodeRepairs;  // what of the metadata was mended (logged as information)

  // Memory the picture's buffers hold now (kept ones included), for the
  // pool's budget.
  int64_t BytesHeld() const;
};

// The writer's format of an output: the batch's choice, or the source's own
// for "as original" (JPEG for a source whose format is not written).
TOutputFormat OutputFormatFor(const TBatchSettings& s, TSourceFormat source, bool forceJpeg);

// Identifies the source (format and stored size).
void ProbePicture(TPictureSource& source, TPictureState& p);

// Decodes the source as the plan says, with all metadata. With turnLater,
// an orientation is left for ResamplePicture (TurnPending); otherwise the
// picture is turned upright here. RealWidth/RealHeight are upright either way.
void DecodePicture(TQELLoaderList& loaders, TPictureSource& source, const TDecodePlan& plan, bool turnLater,
                   TPictureState& p);

// The resample path's pixels: Dst made from Src at FinalOutputSize (padded
// or resampled), upright. Sets Out and Resampled.
void ResamplePicture(const TBatchSettings& s, TPictureState& p);

// Turns Src upright now (for the callers that need the whole picture).
bool TurnSourceUpright(TPictureState& p);

// Turns a picture by an EXIF orientation (2..8); false when out of memory.
bool TurnByOrientation(TBitmap32& bitmap, int orientation);

// Whether any effect changes the picture after the resampling.
bool BatchHasEffects(const TBatchSettings& s);
// Per cent 100 x 100: the picture keeps its size (effects only, or a copy).
bool IsUnchangedSize(const TBatchSettings& s);
// Nothing changes a source of this format: the file may be copied as it is
// (unless it carries EXIF that the batch leaves out).
bool IsPlainCopy(const TBatchSettings& s, TSourceFormat source);

// The bytes of `bitmap` as written in `format` (pixels that are fully
// transparent black take the replacement colour first, for the formats
// without transparency). Meta is the picture's, written when the batch
// copies EXIF.
void EncodePicture(const TBatchSettings& s, TOutputFormat format, TBitmap32& bitmap, TPictureState& p);

// The replacement colour pass before writing a format without transparency:
// only a picture that may hold a transparent pixel needs it.
void ReplaceTransparentBlack(const TBatchSettings& s, TSourceFormat source, TBitmap32& bitmap);
