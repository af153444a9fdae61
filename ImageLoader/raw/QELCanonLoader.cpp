/*
 * Decodes Canon camera RAW files through LibRaw and stores their EXIF as raw tags. LoadFromFile
 * and LoadPreview wrap the file name in a TPictureSource and go through Decode. GetInfo goes
 * through ReadInfo in the same way. Both paths first identify the file with IdentifyRawSource and
 * refuse any make but Canon before reading pixels or tags.
 */
#include "ImageLoader/raw/QELCanonLoader.h"

#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/SourceDevice.h"
#include "ImageLoader/formats/PictureFormats.h"
#include "ImageLoader/metadata/ExifReader.h"
#include "ImageLoader/raw/CanonProperties.h"
#include "ImageLoader/raw/LibRawDecoder.h"

namespace {

// The whole make must equal "Canon", ignoring case: "CANON" passes, while a make with anything
// after the word does not.
bool IsCanon(const pack::TRawIdentity& id) { return id.Make.compare("Canon", Qt::CaseInsensitive) == 0; }

}  // namespace

bool TQELCanonLoader::IsSupported(const QString& FileName) { return ReaderClaims(frCanon, FileName); }

TLoadStatus TQELCanonLoader::LoadFromFile(TBitmap32* Bitmap, const QString& FileName, TLoadMode Mode) {
  if (!Bitmap) return lsFailed;
  TPictureSource source(FileName);
  return Decode(source, TDecodeRequest::OfMode(Mode), *Bitmap).Status;
}

TDecodeResult TQELCanonLoader::Decode(TPictureSource& Source, const TDecodeRequest& Request, TBitmap32& Bitmap) {
  try {
    // The picture is decoded from the file where it lies; only the
    // thumbnail is taken from the file in memory.
    QString reason;
    // A source that cannot be opened in place is read into memory instead; its read error becomes
    // the failure reason.
    if (!Source.IsOpen() && !Source.ReadAll(&reason)) return DecodeFailure(lsFailed, reason);
    pack::TRawIdentity id;
    if (!pack::IdentifyRawSource(Source, id) || !IsCanon(id)) return DecodeFailure(lsFailed);
    TDecodeResult result;
    codecs::CodecResult r;
    if (Request.Mode == lmThumbnail) {
      // The thumbnail decoder works on bytes in memory, so only this mode reads the whole file.
      if (!Source.ReadAll(&reason)) return DecodeFailure(lsFailed, reason);
      r = pack::DecodeRawThumbnail(Source.Data(), Source.DataSize(), PixelCapOf(Request), Bitmap);
    } else {
      pack::TRawDecodeOptions options;
      // Half size applies only to lmReduced, and only when RawHalfSizeOf accepts LibRaw's
      // half-size dimensions for this request.
      options.HalfSize = Request.Mode == lmReduced && RawHalfSizeOf(Request, id.HalfWidth, id.HalfHeight);
      options.MaxPixels = PixelCapOf(Request);
      r = pack::DecodeRawSource(Source, options, Bitmap);
      result.StoredWidth = id.Width;
      result.StoredHeight = id.Height;
      // Scale is 2 only when the half decode really shrinks the picture, e.g. 6000x4000 full and
      // 3000x2000 half; a file whose half size equals its full size keeps the default scale.
      if (options.HalfSize && (id.HalfWidth != id.Width || id.HalfHeight != id.Height)) result.Scale = 2;
    }
    // A success with an empty bitmap still fails, and the bitmap is cleared so no partial picture
    // stays behind.
    if (!r || Bitmap.Empty()) {
      Bitmap.Delete();
      return DecodeFailure(lsFailed, QString::fromStdString(r.reason));
    }
    result.Status = lsLoaded;
    return result;
  } catch (...) {
    return DecodeFailure(lsFailed);
  }
}

TLoadStatus TQELCanonLoader::LoadPreview(TBitmap32* Bitmap, const QString& FileName) {
  return LoadFromFile(Bitmap, FileName, lmThumbnail);
}

TLoadStatus TQELCanonLoader::GetInfo(TQELMetaData* Meta, const QString& FileName, TMetaInfoFlags& Flags) {
  if (!Meta) return lsFailed;
  TPictureSource source(FileName);
  return ReadInfo(source, Meta, Flags);
}

TLoadStatus TQELCanonLoader::ReadInfo(TPictureSource& Source, TQELMetaData* Meta, TMetaInfoFlags& Flags) {
  if (!Meta || !(Flags & miExif)) return lsFailed;
  try {
    pack::TRawIdentity id;
    // Read where the headers lie: the file is not read whole for them.
    if (!Source.IsOpen() || !pack::IdentifyRawSource(Source, id) || !IsCanon(id)) return lsFailed;
    codecs::SourceDevice device(Source);
    pack::StoreCanonProperties(ReadExifItems(device), id, *Meta);
    Meta->HasExif = Meta->ExifTags.Count() > 0;
    // On every lsFailed path above, miExif stays set, so the next loader still receives the EXIF
    // request.
    Flags &= TMetaInfoFlags(~miExif);
    return lsInfoRead;
  } catch (...) {
    return lsFailed;
  }
}
