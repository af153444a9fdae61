#include "ImageLoader/loaders/QELImageLoaderFactory.h"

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

}  // namespace

TLoadStatus TQELLoaderList::LoadImage(TBitmap32* Bitmap, TQELMetaData* Meta, const QString& FileName,
                                      TLoadMode Mode, TMetaInfoFlags InfoFlags, QString* Reason) {
  auto finish = [&](TLoadStatus status, const QString& reason) {
    SetLoadMessage(reason);
    if (Reason) *Reason = reason;
    return status;
  };
  if (!WideFileExists(FileName)) return finish(lsFileMissing, QStringLiteral("file not found"));

  TLoadStatus status = lsFailed;
  TLoadStatus metaStatus = lsFailed;
  TMetaInfoFlags remaining = InfoFlags;
  if (Meta) {
    Meta->ReadFlags = 0;
    Meta->Clear();
  }
  if (Mode == lmPreview && Bitmap && thumbs_) {
    try {
      if (thumbs_->GetThumbnail(*Bitmap, FileName)) status = lsLoaded;
    } catch (...) {
    }
  }

  QString failure, note;
  bool supported = false;
  if (status != lsLoaded) {
    for (const auto& loader : loaders_) {
      if (Bitmap && status != lsLoaded) {
        ClearLoadMessage();
        try {
          status = SafeLoad(loader.get(), Bitmap, FileName, Mode);
        } catch (...) {
          status = lsFailed;
        }
        const QString message = LoadMessage();
        if (status == lsLoaded) note = message;
        else if (!message.isEmpty()) failure = message;
        if (status != lsUnsupported || Supports(*loader, FileName)) supported = true;
      }
      if (Meta && metaStatus != lsLoaded && InfoFlags != 0) {
        try {
          metaStatus = loader->SafeGetInfo(Meta, FileName, remaining);
        } catch (...) {
          metaStatus = lsFailed;
        }
      }
    }
  }

  if (Meta) Meta->ReadFlags = TMetaInfoFlags(InfoFlags & ~remaining);
  if (Bitmap && status != lsLoaded) {
    try {
      Bitmap->SetSize(0, 0);
    } catch (...) {
    }
  }
  if (!Bitmap) return finish(Meta ? metaStatus : status, {});
  if (status == lsLoaded) return finish(status, note);
  if (!failure.isEmpty()) return finish(status, failure);
  if (loaders_.empty()) return finish(status, QStringLiteral("no image loaders are registered"));
  if (!supported) return finish(status, NoLoaderText(FileName));
  return finish(status, QStringLiteral("the picture could not be decoded"));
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

QString ReadRegString(plat::RegRoot Root, const QString& Key, const QString& Name, const QString& Default) {
  return plat::Registry::ReadString(Root, Key, Name, Default);
}

std::int32_t ReadRegInteger(plat::RegRoot Root, const QString& Key, const QString& Name, std::int32_t Default) {
  return std::int32_t(plat::Registry::ReadDWord(Root, Key, Name, std::uint32_t(Default)));
}
