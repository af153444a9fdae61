#pragma once
// TQELIJL2Loader: the first loader of the factory. It decodes the files
// named as JPEG pictures (PictureFormats.h: ".jpg", ".jpeg", ".jpe",
// ".jfif") through the JPEG library binding (IJL2.h), scaled down in the DCT
// by 1/2, 1/4 or 1/8 when a reduced load is asked for and the request says
// that a smaller picture will do (DecodeRequest.h), and it serves the
// pixel-size request (miDimensions) from the JPEG header and the XMP request
// (miXmp).
//
// With the library absent it answers lsFailed without touching the file, so
// the factory moves on to the next loader.
#include "ImageLoader/loaders/IJL2.h"
#include "ImageLoader/loaders/QELImageLoader.h"

// Files of this size or smaller, or of kMaxIjlFileBytes or larger, are left
// to the next loader.
inline constexpr std::int64_t kMinIjlFileBytes = 64;
inline constexpr std::int64_t kMaxIjlFileBytes = 64 * 1024 * 1024;

class TQELIJL2Loader : public TQELImageLoader {
 public:
  // lsInfoRead when a request was handled; lsFailed when the file could not be
  // read (library absent, size out of range); lsUnsupported when the file
  // could not be opened or its XMP segment is damaged.
  TLoadStatus GetInfo(TQELMetaData* Meta, const QString& FileName, TMetaInfoFlags& Flags) override;
  bool IsSupported(const QString& FileName) override;
  // Answer lsFailed: this loader does not encode.
  TLoadStatus SaveToStream(TBitmap32* Bitmap, void* Reserved, QIODevice* Stream) override;
  TLoadStatus SaveToFile(TBitmap32* Bitmap, const QString& FileName, void* Reserved) override;
  // Decode with the request of Mode (the decode-size hint 1920 x 1200).
  TLoadStatus LoadFromFile(TBitmap32* Bitmap, const QString& FileName, TLoadMode Mode) override;
  // Answers lsFailed: this loader reads files only.
  TLoadStatus LoadFromStream(TBitmap32* Bitmap, QIODevice* Stream, TLoadMode Mode) override;

  // Modes: lmFull decodes whole; lmReduced (and 3) at the scale the request
  // allows; lmThumbnail and lmPreview the EXIF thumbnail; above 4: lsFailed.
  // Throws EFOpenError when the source could not be opened.
  TDecodeResult Decode(TPictureSource& Source, const TDecodeRequest& Request, TBitmap32& Bitmap) override;
  // As GetInfo; throws EFOpenError when the source could not be opened.
  TLoadStatus ReadInfo(TPictureSource& Source, TQELMetaData* Meta, TMetaInfoFlags& Flags) override;

  // The library initialised on Props and the whole file in Props.JPGBytes;
  // false (Props released) when the library is absent or the file's size is
  // out of range (Reason, when given, says which). Throws EFOpenError when
  // the file cannot be opened.
  bool ReadJpegFile(const QString& FileName, TJpegCoreProperties& Props);
  bool ReadJpegSource(TPictureSource& Source, TJpegCoreProperties& Props, QString* Reason = nullptr);
};
