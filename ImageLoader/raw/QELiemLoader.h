#pragma once
// TQELiemLoader: the last loader of the factory, the image pack. It decodes
// what the loaders before it could not: camera RAW files of every maker
// LibRaw reads (through the pack's RAW plug-in, with the camera's white
// balance, at half size for any mode but lmFull), Targa and Photoshop files,
// JPEG 2000 files (by content, whatever their name), and the common formats
// again as a last resort. The format is told by content, Targa by its
// extension (it has no signature).
//
// Every picture leaves this loader in its stored orientation; the worker
// turns it by the EXIF orientation that GetInfo reports, as it turns every
// other picture. A damaged file fails the load (lsFailed, with the reason
// as the load message); a picture that is whole in size but partly missing
// loads, with the damage noted in the load message.
//
// Decodes (LoadFromFile, LoadPreview) take the named lock "TQELiemLoader",
// shared by every loader object of every process of this user, so two
// running copies of the program decode one after the other. Inside one
// process the decoders are re-entrant: the decodes of LoadFromFile and
// Decode share one hold of the lock among the process's threads and run
// side by side (a batch's pool); preview decodes hold Mutex() alone.
// GetInfo does not take it.
//
// GetInfo (miExif): the parameter read (PackParams.h), copied into Meta by
// FillMetaFromImageEn; clears miExif and answers lsFailed (0), also after
// a successful read, as the pack always did. For a camera RAW file whose
// raw tags no earlier loader kept, its EXIF items (RawExifItems.h) become
// Meta's raw tags, for the EXIF write-back; other files' raw tags are left
// alone.
#include "ImageLoader/loaders/QELImageLoader.h"
#include "ImageLoader/loaders/QELImageLoaderMutex.h"

#include <functional>

class TQELiemLoader : public TQELImageLoader {
 public:
  // Name of the lock around every decode.
  static constexpr char kMutexName[] = "TQELiemLoader";

  TQELiemLoader();

  TLoadStatus GetInfo(TQELMetaData* Meta, const QString& FileName, TMetaInfoFlags& Flags) override;
  // The picture's embedded thumbnail: for ".NEF", ".CR2" and ".DNG" the
  // first image of the TIFF structure (else the camera's thumbnail); for
  // other files the EXIF thumbnail of a JPEG or the thumbnail of a camera
  // RAW file. lsLoaded when the bitmap ends with a size, else lsFailed.
  TLoadStatus LoadPreview(TBitmap32* Bitmap, const QString& FileName) override;
  // ".BMP", ".JPG", ".JPEG", ".GIF", ".PNG", ".TIF", ".TIFF", ".TGA",
  // ".PSD", ".CR2", ".CRW", ".NEF", ".MRW", ".DNG", ".PEF", ".SRF", ".RAF",
  // ".ORF", ".ARW", ".SR2", ".MEF", ".PCD", without regard to case.
  bool IsSupported(const QString& FileName) override;
  // lsLoaded when the bitmap ends with a size, else lsFailed.
  TLoadStatus LoadFromFile(TBitmap32* Bitmap, const QString& FileName, TLoadMode Mode) override;

  // Any mode but lmFull decodes camera RAW pictures at half size when the
  // request allows it (Scale 2 in the result, the stored size LibRaw's full
  // size). A reduced request with a scale or a minimum size decodes a JPEG
  // 2000 picture at the lowest resolution level it allows (the result's
  // Scale a power of two, each side divided rounding up; the stored size
  // the picture's own). Every other picture at its own size.
  TDecodeResult Decode(TPictureSource& Source, const TDecodeRequest& Request, TBitmap32& Bitmap) override;
  TLoadStatus ReadInfo(TPictureSource& Source, TQELMetaData* Meta, TMetaInfoFlags& Flags) override;

  TQELMutex& Mutex() { return mutex_; }

 private:
  TQELMutex mutex_;
};

// Called inside the lock when a decode begins (true) and before it ends
// (false), on the decoding thread: lets a test see that decodes of two
// processes never overlap. Empty (the default) for none.
using TPackDecodeHook = std::function<void(const QString& FileName, bool Begin)>;
void SetPackDecodeHook(TPackDecodeHook Hook);
