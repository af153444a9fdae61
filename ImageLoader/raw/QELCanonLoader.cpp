#include "ImageLoader/raw/QELCanonLoader.h"

#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/formats/PictureFormats.h"
#include "ImageLoader/metadata/ExifReader.h"
#include "ImageLoader/raw/CanonProperties.h"
#include "ImageLoader/raw/LibRawDecoder.h"

#include <QFile>

#include <vector>

namespace {

bool IsCanon(const pack::TRawIdentity& id) { return id.Make.compare("Canon", Qt::CaseInsensitive) == 0; }

}  // namespace

bool TQELCanonLoader::IsSupported(const QString& FileName) { return ReaderClaims(frCanon, FileName); }

TLoadStatus TQELCanonLoader::LoadFromFile(TBitmap32* Bitmap, const QString& FileName, TLoadMode Mode) {
  if (!Bitmap) return lsFailed;
  try {
    std::vector<std::uint8_t> bytes;
    if (!ReadPictureFile(FileName, bytes)) return lsFailed;
    pack::TRawIdentity id;
    if (!pack::IdentifyRawBuffer(bytes.data(), bytes.size(), id) || !IsCanon(id)) return lsFailed;
    codecs::CodecResult r;
    if (Mode == lmThumbnail) {
      r = pack::DecodeRawThumbnail(bytes.data(), bytes.size(), DecodePixelLimit(), *Bitmap);
    } else {
      pack::TRawDecodeOptions options;
      options.HalfSize = Mode == lmReduced;
      options.MaxPixels = DecodePixelLimit();
      r = pack::DecodeRawBuffer(bytes.data(), bytes.size(), options, *Bitmap);
    }
    if (!r || Bitmap->Empty()) {
      SetLoadMessage(QString::fromStdString(r.reason));
      Bitmap->Delete();
      return lsFailed;
    }
    return lsLoaded;
  } catch (...) {
    return lsFailed;
  }
}

TLoadStatus TQELCanonLoader::LoadPreview(TBitmap32* Bitmap, const QString& FileName) {
  return LoadFromFile(Bitmap, FileName, lmThumbnail);
}

TLoadStatus TQELCanonLoader::GetInfo(TQELMetaData* Meta, const QString& FileName, TMetaInfoFlags& Flags) {
  if (!Meta || !(Flags & miExif)) return lsFailed;
  try {
    pack::TRawIdentity id;
    if (!pack::IdentifyRawFile(FileName, id) || !IsCanon(id)) return lsFailed;
    pack::StoreCanonProperties(ReadExifItemsFromFile(FileName), id, *Meta);
    Meta->HasExif = Meta->ExifTags.Count() > 0;
    Flags &= TMetaInfoFlags(~miExif);
    return lsInfoRead;
  } catch (...) {
    return lsFailed;
  }
}
