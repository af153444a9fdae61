#pragma once
// The abstract loader: the contract every format loader implements, the
// guarded loads that the factory calls and the folder creation of the
// writers.
//
// Two forms of the same work:
// - The request form, which the factory calls: Decode and ReadInfo take a
//   picture source (PictureSource.h), opened once for every loader, and a
//   decode request; Decode answers a result with its status, the scale it
//   used and why it failed (DecodeRequest.h).
// - The loader interface's own operations (LoadFromFile, GetInfo, ...),
//   which take a file name. The loaders of this library make them thin forms
//   of the request form: they open a source and ask it. The base class goes
//   the other way, so that a loader written against the file-name form
//   alone still works through the factory.
//
// Streams are QIODevice objects (a QBuffer for pictures held in memory, a
// TWFileStream or QFile for files). FileName is a UTF-16 path, '/' separated.
#include "ImageLoader/loaders/DecodeRequest.h"
#include "ImageLoader/loaders/LoadStatus.h"
#include "ImageLoader/loaders/PictureSource.h"
#include "ImageLoader/metadata/MetaData.h"
#include "ImageLoader/metadata/MetaInfoFlags.h"

#include <QString>

#include <cstdint>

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

  // ---- the request form ----
  // Decodes Source into Bitmap as Request asks (Bitmap's size is the
  // decoded size). May throw; the guarded call absorbs it. Base: LoadFromFile
  // (Bitmap, Source.FileName(), Request.Mode), which opens the file again.
  virtual TDecodeResult Decode(TPictureSource& Source, const TDecodeRequest& Request, TBitmap32& Bitmap);
  // Serves the bits of Flags from Source, as GetInfo does. Base:
  // GetInfo(Meta, Source.FileName(), Flags).
  virtual TLoadStatus ReadInfo(TPictureSource& Source, TQELMetaData* Meta, TMetaInfoFlags& Flags);
  // lsUnsupported when Meta is null or CanReadInfo answers false for the
  // source's name; otherwise ReadInfo inside an exception guard (an
  // exception gives lsUnsupported).
  virtual TLoadStatus SafeReadInfo(TPictureSource& Source, TQELMetaData* Meta, TMetaInfoFlags& Flags);

 protected:
  // The XMP request (miXmp) as the JPEG-reading loaders serve it: the
  // packet into Meta, the bit cleared when one was found. lsInfoRead, or
  // lsUnsupported when the source could not be read.
  static TLoadStatus ServeXmpRequest(TQELMetaData* Meta, TPictureSource& Source, TMetaInfoFlags& Flags);
};

// The guarded load: lsUnsupported for a null Loader or Bitmap or a file the
// loader does not support; otherwise LoadPreview (mode lmPreview) or
// LoadFromFile, with any exception answered by lsUnsupported.
TLoadStatus SafeLoad(TQELImageLoader* Loader, TBitmap32* Bitmap, const QString& FileName, TLoadMode Mode);

// The guarded load of the request form, as SafeLoad: lsUnsupported for a
// null Loader or a source the loader does not support by name; the preview
// mode through LoadPreview (by name), any other mode through Decode; an
// exception gives lsUnsupported with "error while loading" as the reason.
TDecodeResult SafeDecode(TQELImageLoader* Loader, TPictureSource& Source, const TDecodeRequest& Request,
                         TBitmap32& Bitmap);

// Pictures with more pixels than this are refused by the loaders before any
// pixel memory is taken: kMaxBitmapPixels unless lowered (a smaller memory
// budget, fuzzing). Values above kMaxBitmapPixels count as kMaxBitmapPixels.
void SetDecodePixelLimit(std::int64_t Pixels);
std::int64_t DecodePixelLimit();

// Makes sure a folder and all its missing parents exist. An empty path
// answers false; a path that exists as a folder answers true at once; a
// level that is a file or cannot be created answers false.
bool EnsureDirectory(const QString& Path);

// A decode result that loaded nothing, with its reason.
TDecodeResult DecodeFailure(TLoadStatus Status, const QString& Reason = {});

// A load or save reason taken apart: the sentence to show, and a library's
// own words behind it, for the detailed log only (codecs::WithLibraryText).
struct TLoadReason {
  QString Text;
  QString Library;
};
TLoadReason SplitLoadReason(const QString& Reason);
