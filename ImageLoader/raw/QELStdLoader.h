#pragma once
// TQELStdLoader: the library's loader for the common raster formats, and the
// one that serves file facts (miFileInfo) and the side stream's rating and
// comment (miSideStream). The batch worker does not register it.
//
// Pictures are recognised by content: BMP, PNG, TIFF, GIF, icons and JPEG
// through the codec layer, Targa and Photoshop files through stb_image; the
// whole picture is decoded whatever the mode. What no reader recognises is
// not loaded. Saves write BMP.
//
// File times are local standard time: the time zone's standard offset is
// applied all year, never the daylight-saving one, so while daylight saving
// is in force they read one hour earlier than the wall clock.
#include "ImageLoader/loaders/QELImageLoader.h"

class TQELStdLoader : public TQELImageLoader {
 public:
  // miSideStream: reads the side stream and clears the bit. miFileInfo:
  // when the file can be opened for reading, its creation (birth time where
  // the file system keeps one, else the last change), last-access and
  // last-write times and its size, and clears the bit; otherwise the fields
  // and the bit stay. Answers lsInfoRead.
  TLoadStatus GetInfo(TQELMetaData* Meta, const QString& FileName, TMetaInfoFlags& Flags) override;
  // ".BMP", ".PNG", ".TIF", ".GIF", ".ICO", ".RPF", ".BGA", ".PIC", ".SGI",
  // ".CUT", ".PAL", ".PSD", without regard to case.
  bool IsSupported(const QString& FileName) override;
  // A BMP file into Stream; lsLoaded, or lsFailed on any error.
  TLoadStatus SaveToStream(TBitmap32* Bitmap, void* Reserved, QIODevice* Stream) override;
  // Makes the file's folder (lsFailed when it cannot) and writes a BMP file,
  // safely replacing an existing one; lsLoaded. A write error throws
  // std::runtime_error.
  TLoadStatus SaveToFile(TBitmap32* Bitmap, const QString& FileName, void* Reserved) override;
  // lsUnsupported without Meta; otherwise GetInfo inside a guard (an
  // exception gives lsUnsupported) for any file, whatever its extension.
  TLoadStatus SafeGetInfo(TQELMetaData* Meta, const QString& FileName, TMetaInfoFlags& Flags) override;
  // lsLoaded, or lsFailed when Bitmap is null or nothing could be decoded.
  TLoadStatus LoadFromFile(TBitmap32* Bitmap, const QString& FileName, TLoadMode Mode) override;

  // The whole picture whatever the request.
  TDecodeResult Decode(TPictureSource& Source, const TDecodeRequest& Request, TBitmap32& Bitmap) override;
  // SafeGetInfo by the source's name: file facts and the side stream are
  // read by name, for any file.
  TLoadStatus SafeReadInfo(TPictureSource& Source, TQELMetaData* Meta, TMetaInfoFlags& Flags) override;

  // The same from the whole content of a stream (no name: Targa files are
  // recognised only by their footer).
  bool LoadFromResourceStream(TBitmap32* Bitmap, QIODevice* Stream);
};

// A file time (nanoseconds since 1970 UTC) as a local standard date-time
// (days since 1899-12-30), with the standard offset of the system's time zone.
double FileTimeToStandardDateTime(std::int64_t FileTimeNs);
