#pragma once
// TQELCanonLoader: the third loader of the factory, for Canon camera RAW
// files (".CR2", and the ".TIF" RAW files of older Canon cameras), decoded
// through LibRaw. Files of other makers are not its business: it answers
// lsFailed for them, adds no tag and leaves the EXIF request set, so that
// the image-pack loader after it takes them.
//
// Modes: lmFull (and any mode but the two below) decodes the whole RAW
// picture; lmReduced decodes it at half size; lmThumbnail gives the
// thumbnail the camera embedded. The picture stays in its stored
// orientation: the worker turns it by the orientation GetInfo reports.
// A decode that meets damaged or missing data fails (lsFailed), so the
// next loader may try; it never reports a half-decoded picture as loaded.
//
// GetInfo (miExif) stores the camera's properties as raw EXIF tags in EXIF
// units and types (CanonProperties.h), sets Exif.Orientation (1 when the
// file gives none) and HasExif, clears miExif and answers lsInfoRead.
#include "ImageLoader/loaders/QELImageLoader.h"

class TQELCanonLoader : public TQELImageLoader {
 public:
  TLoadStatus GetInfo(TQELMetaData* Meta, const QString& FileName, TMetaInfoFlags& Flags) override;
  // LoadFromFile(Bitmap, FileName, lmThumbnail) through the virtual slot.
  TLoadStatus LoadPreview(TBitmap32* Bitmap, const QString& FileName) override;
  // ".CR2" and ".TIF", without regard to case.
  bool IsSupported(const QString& FileName) override;
  TLoadStatus LoadFromFile(TBitmap32* Bitmap, const QString& FileName, TLoadMode Mode) override;

  // A reduced decode is half size when the request allows it (Scale 2 in the
  // result); the stored size is LibRaw's full size.
  TDecodeResult Decode(TPictureSource& Source, const TDecodeRequest& Request, TBitmap32& Bitmap) override;
  TLoadStatus ReadInfo(TPictureSource& Source, TQELMetaData* Meta, TMetaInfoFlags& Flags) override;
};
