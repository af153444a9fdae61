#pragma once
// The abstract loader: the contract every format loader implements, the
// guarded load that the factory calls, the decode-size hint of reduced JPEG
// loads and the folder creation of the writers.
//
// Streams are QIODevice objects (a QBuffer for pictures held in memory, a
// TWFileStream or QFile for files). FileName is a UTF-16 path, '/' separated.
//
// Why a load failed: loaders note a short English reason for the event log
// (SetLoadMessage) - a damaged file, a format this system cannot decode
// ("EMF pictures are not supported on this system") - and LoadImage hands it
// to its caller. The note is kept per thread, so the batch worker reads the
// reason of its own last load.
#include "ImageLoader/loaders/LoadStatus.h"
#include "ImageLoader/metadata/MetaData.h"
#include "ImageLoader/metadata/MetaInfoFlags.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

class QIODevice;
class TBitmap32;

class TQELImageLoader {
 public:
  TQELImageLoader() = default;
  virtual ~TQELImageLoader() = default;
  TQELImageLoader(const TQELImageLoader&) = delete;
  TQELImageLoader& operator=(const TQELImageLoader&) = delete;

  // Serves the bits of Flags that this loader can serve and clears each one
  // it served (the EXIF bit may stay set). Base: lsFailed, Flags unchanged.
  virtual TLoadStatus GetInfo(TQELMetaData* Meta, const QString& FileName, TMetaInfoFlags& Flags);
  // Stores Meta's rating and comment in the file's side stream: lsLoaded when
  // it was stored, lsFailed when not (no Meta, no file, no extended
  // attributes on the file system).
  virtual TLoadStatus WriteMetaStream(TQELMetaData* Meta, const QString& FileName);
  // A small picture for the preview mode. Base: lsFailed.
  virtual TLoadStatus LoadPreview(TBitmap32* Bitmap, const QString& FileName);
  // Decides from the file name alone (its extension, without regard to
  // case); never opens the file. Base: false.
  virtual bool IsSupported(const QString& FileName);
  // Base: IsSupported(FileName).
  virtual bool CanReadInfo(const QString& FileName);
  // Encodes Bitmap into Stream. Reserved is never read. Base: lsFailed.
  virtual TLoadStatus SaveToStream(TBitmap32* Bitmap, void* Reserved, QIODevice* Stream);
  // Base: lsFailed.
  virtual TLoadStatus SaveToFile(TBitmap32* Bitmap, const QString& FileName, void* Reserved);
  // lsUnsupported when Meta is null or CanReadInfo answers false; otherwise
  // GetInfo inside an exception guard (an exception gives lsUnsupported).
  virtual TLoadStatus SafeGetInfo(TQELMetaData* Meta, const QString& FileName, TMetaInfoFlags& Flags);
  // Fills Bitmap (its size is the decoded size) and answers lsLoaded, or
  // lsFailed. May throw; the guarded calls absorb it. Base: lsUnsupported.
  virtual TLoadStatus LoadFromFile(TBitmap32* Bitmap, const QString& FileName, TLoadMode Mode);
  // As LoadFromFile, from the whole content of Stream. Base: lsUnsupported.
  virtual TLoadStatus LoadFromStream(TBitmap32* Bitmap, QIODevice* Stream, TLoadMode Mode);

 protected:
  // The XMP request (miXmp) as the JPEG-reading loaders serve it: the
  // packet into Meta, the bit cleared when one was found. lsInfoRead, or
  // lsUnsupported when the file could not be read.
  static TLoadStatus ServeXmpRequest(TQELMetaData* Meta, const QString& FileName, TMetaInfoFlags& Flags);
};

// The guarded load: lsUnsupported for a null Loader or Bitmap or a file the
// loader does not support; otherwise LoadPreview (mode lmPreview) or
// LoadFromFile, with any exception answered by lsUnsupported.
TLoadStatus SafeLoad(TQELImageLoader* Loader, TBitmap32* Bitmap, const QString& FileName, TLoadMode Mode);

// The decode-size hint of reduced JPEG loads: 1920 x 1200 until changed.
// Read and written by the batch worker's thread; atomic so that a test or a
// second thread never reads a torn value.
extern std::atomic<std::int32_t> TargetWidth;
extern std::atomic<std::int32_t> TargetHeight;
void SetTargetSize(std::int32_t Width, std::int32_t Height);

// Pictures with more pixels than this are refused by the loaders before any
// pixel memory is taken: kMaxBitmapPixels unless lowered (a smaller memory
// budget, fuzzing). Values above kMaxBitmapPixels count as kMaxBitmapPixels.
void SetDecodePixelLimit(std::int64_t Pixels);
std::int64_t DecodePixelLimit();

// Makes sure a folder and all its missing parents exist. An empty path
// answers false; a path that exists as a folder answers true at once; a
// level that is a file or cannot be created answers false.
bool EnsureDirectory(const QString& Path);

// The reason noted by the last load on this thread (empty: none).
QString LoadMessage();
void SetLoadMessage(const QString& Text);
void ClearLoadMessage();

// A load or save reason taken apart: the sentence to show, and a library's
// own words behind it, for the detailed log only (codecs::WithLibraryText).
struct TLoadReason {
  QString Text;
  QString Library;
};
TLoadReason SplitLoadReason(const QString& Reason);

// Reads a whole picture file for a loader. An unreadable, special or empty
// file answers false with its reason noted as the load message.
bool ReadPictureFile(const QString& FileName, std::vector<std::uint8_t>& Bytes);
