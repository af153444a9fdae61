#include "ImageLoader/loaders/QELImageLoaderFactory.h"

#include "ImageLoader/formats/PictureProbe.h"
#include "core/bitmap/Bitmap32.h"
#include "support/fileutils/wide_files.h"
#include "support/fileutils/wide_paths.h"

TQELLoaderList::~TQELLoaderList() = default;

void TQELLoaderList::RegisterLoader(TQELImageLoader* Loader, bool IsDefault) {
  RegisterLoader(std::unique_ptr<TQELImageLoader>(Loader), IsDefault);
}

void TQELLoaderList::RegisterLoader(std::unique_ptr<TQELImageLoader> Loader, bool /*IsDefault*/) {
  if (Loader) loaders_.push_back(std::move(Loader));
}

void TQELLoaderList::Clear() { loaders_.clear(); }

namespace {

bool Supports(TQELImageLoader& loader, const QString& fileName) {
  try {
    return loader.IsSupported(fileName);
  } catch (...) {
    return false;
  }
}

QString NoLoaderText(const QString& fileName) {
  const QString ext = WideExtractFileExt(fileName);
  if (ext.isEmpty()) return QStringLiteral("files without an extension are not supported");
  return QStringLiteral("\"%1\" files are not supported").arg(ext);
}

// A name that promises a format whose files always start with its
// signature, on a file whose first bytes show no format we know: no loader
// would decode it, so it is refused before a loader reads it whole (a
// sparse file of gigabytes named ".jpg" would be read for nothing).
bool SignatureMissing(const TPictureSource& source) {
  if (!source.IsOpen() || source.Loaded()) return false;
  const TFormatRow* row = FormatRowOfFile(source.FileName());
  return row && AlwaysStartsWithSignature(row->Format) &&
         DetectPictureFormat(source, source.FileName()) == TPictureFormat::Unknown;
}

// A file whose content is a common picture format other than the one its
// name says (a JPEG named ".nef", a bitmap named ".ico", a plain TIFF named
// ".iiq") goes to the loaders of its content, pixels and metadata alike:
// the loaders of its name would read it another way, or not at all, and
// its EXIF and profile would be lost. Camera RAW content keeps the loaders
// its name chooses (a DNG named ".tif" is read as the TIFF it also is).
void ClaimByContent(TPictureSource& source) {
  if (!source.IsOpen()) return;
  const TPictureFormat content = DetectPictureFormat(source, source.FileName());
  switch (content) {
    case TPictureFormat::Jpeg:
    case TPictureFormat::Png:
    case TPictureFormat::Gif:
    case TPictureFormat::Bmp:
    case TPictureFormat::Tiff:
    case TPictureFormat::Icon:
      break;
    default:
      return;
  }
  const TFormatRow* named = FormatRowOfFile(source.FileName());
  if (named && named->Format == content) return;
  const TFormatRow& row = FormatRow(content);
  if (row.Extensions.empty()) return;
  source.SetClaimName(WideChangeFileExt(source.FileName(), QString::fromLatin1(row.Extensions.front())));
}

}  // namespace

TDecodeResult TQELLoaderList::LoadPicture(TPictureSource& Source, const TDecodeRequest& Request, TBitmap32* Bitmap,
                                          TQELMetaData* Meta, TMetaInfoFlags InfoFlags) {
  if (!Source.Exists()) return DecodeFailure(lsFileMissing, QStringLiteral("file not found"));

  TDecodeResult result;
  TLoadStatus metaStatus = lsFailed;
  TMetaInfoFlags remaining = InfoFlags;
  if (Meta) {
    Meta->ReadFlags = 0;
    Meta->Clear();
  }
  if (Request.Mode == lmPreview && Bitmap && thumbs_) {
    try {
      if (thumbs_->GetThumbnail(*Bitmap, Source.FileName())) result.Status = lsLoaded;
    } catch (...) {
    }
  }

  QString failure;
  bool supported = false;
  if (result.Status != lsLoaded && Bitmap && SignatureMissing(Source)) {
    if (Meta) Meta->ReadFlags = 0;
    Bitmap->SetSize(0, 0);
    return DecodeFailure(lsFailed, QStringLiteral("not a picture format we know"));
  }
  if (result.Status != lsLoaded) {
    ClaimByContent(Source);
    for (const auto& loader : loaders_) {
      if (Bitmap && result.Status != lsLoaded) {
        try {
          result = SafeDecode(loader.get(), Source, Request, *Bitmap);
        } catch (...) {
          result = DecodeFailure(lsFailed);
        }
        if (result.Status != lsLoaded && !result.Reason.isEmpty()) failure = result.Reason;
        if (result.Status != lsUnsupported || Supports(*loader, Source.ClaimName())) supported = true;
      }
      if (Meta && metaStatus != lsLoaded && InfoFlags != 0) {
        try {
          metaStatus = loader->SafeReadInfo(Source, Meta, remaining);
        } catch (...) {
          metaStatus = lsFailed;
        }
      }
    }
  }

  if (Meta) Meta->ReadFlags = TMetaInfoFlags(InfoFlags & ~remaining);
  if (Bitmap && result.Status != lsLoaded) {
    try {
      Bitmap->SetSize(0, 0);
    } catch (...) {
    }
  }
  if (!Bitmap) {
    result = TDecodeResult{};
    result.Status = Meta ? metaStatus : lsFailed;
    return result;
  }
  if (result.Status == lsLoaded) {
    if (Meta) Meta->IccProfile = result.IccProfile;
    result.Damaged = result.Damaged || !result.Reason.isEmpty();
    return result;
  }
  const TLoadStatus status = result.Status;
  if (!failure.isEmpty()) return DecodeFailure(status, failure);
  if (loaders_.empty()) return DecodeFailure(status, QStringLiteral("no image loaders are registered"));
  if (!supported) return DecodeFailure(status, NoLoaderText(Source.FileName()));
  return DecodeFailure(status, QStringLiteral("the picture could not be decoded"));
}

TLoadStatus TQELLoaderList::LoadImage(TBitmap32* Bitmap, TQELMetaData* Meta, const QString& FileName,
                                      TLoadMode Mode, TMetaInfoFlags InfoFlags, QString* Reason) {
  TPictureSource source(FileName);
  const TDecodeResult r = LoadPicture(source, TDecodeRequest::OfMode(Mode), Bitmap, Meta, InfoFlags);
  if (Reason) *Reason = r.Reason;
  return r.Status;
}

TQELLoaderList& LoaderList() {
  static TQELLoaderList list;
  return list;
}

void RegisterLoader(TQELImageLoader* Loader, bool IsDefault) { LoaderList().RegisterLoader(Loader, IsDefault); }


TLoadStatus LoadImage(TBitmap32* Bitmap, TQELMetaData* Meta, const QString& FileName, TLoadMode Mode,
                      TMetaInfoFlags InfoFlags, QString* Reason) {
  return LoaderList().LoadImage(Bitmap, Meta, FileName, Mode, InfoFlags, Reason);
}

