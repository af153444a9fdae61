#include "ImageLoader/loaders/QELImageLoader.h"

#include "ImageLoader/codecs/ByteSource.h"

#include "ImageLoader/metadata/SideStream.h"
#include "ImageLoader/metadata/Xmp.h"
#include "core/bitmap/Bitmap32.h"
#include "support/fileutils/wide_files.h"
#include "support/fileutils/wide_paths.h"

#include <QFile>

#include <exception>

std::atomic<std::int32_t> TargetWidth{1920};
std::atomic<std::int32_t> TargetHeight{1200};

void SetTargetSize(std::int32_t Width, std::int32_t Height) {
  TargetWidth = Width;
  TargetHeight = Height;
}

namespace {
thread_local QString tLoadMessage;
std::atomic<std::int64_t> gPixelLimit{kMaxBitmapPixels};
}  // namespace

void SetDecodePixelLimit(std::int64_t Pixels) {
  gPixelLimit = Pixels <= 0 || Pixels > kMaxBitmapPixels ? kMaxBitmapPixels : Pixels;
}

std::int64_t DecodePixelLimit() { return gPixelLimit; }

QString LoadMessage() { return tLoadMessage; }
void SetLoadMessage(const QString& Text) { tLoadMessage = Text; }

bool ReadPictureFile(const QString& FileName, std::vector<std::uint8_t>& Bytes) {
  const codecs::CodecResult r = codecs::ReadFileBytes(QFile::encodeName(FileName).toStdString(), Bytes);
  if (!r) SetLoadMessage(QString::fromStdString(r.reason));
  else if (Bytes.empty()) SetLoadMessage(QStringLiteral("empty file"));
  return r && !Bytes.empty();
}
void ClearLoadMessage() { tLoadMessage.clear(); }

TLoadReason SplitLoadReason(const QString& Reason) {
  const codecs::ReasonParts parts = codecs::SplitReason(Reason.toStdString());
  return {QString::fromStdString(parts.text), QString::fromStdString(parts.library)};
}

TLoadStatus TQELImageLoader::GetInfo(TQELMetaData*, const QString&, TMetaInfoFlags&) { return lsFailed; }

TLoadStatus TQELImageLoader::WriteMetaStream(TQELMetaData* Meta, const QString& FileName) {
  if (!Meta) return lsFailed;
  return TQELMetaStream(FileName).Write(*Meta) ? lsLoaded : lsFailed;
}

TLoadStatus TQELImageLoader::LoadPreview(TBitmap32*, const QString&) { return lsFailed; }

bool TQELImageLoader::IsSupported(const QString&) { return false; }

bool TQELImageLoader::CanReadInfo(const QString& FileName) { return IsSupported(FileName); }

TLoadStatus TQELImageLoader::SaveToStream(TBitmap32*, void*, QIODevice*) { return lsFailed; }

TLoadStatus TQELImageLoader::SaveToFile(TBitmap32*, const QString&, void*) { return lsFailed; }

TLoadStatus TQELImageLoader::SafeGetInfo(TQELMetaData* Meta, const QString& FileName, TMetaInfoFlags& Flags) {
  if (!Meta) return lsUnsupported;
  try {
    if (!CanReadInfo(FileName)) return lsUnsupported;
    return GetInfo(Meta, FileName, Flags);
  } catch (...) {
    return lsUnsupported;
  }
}

TLoadStatus TQELImageLoader::LoadFromFile(TBitmap32*, const QString&, TLoadMode) { return lsUnsupported; }

TLoadStatus TQELImageLoader::LoadFromStream(TBitmap32*, QIODevice*, TLoadMode) { return lsUnsupported; }

TLoadStatus SafeLoad(TQELImageLoader* Loader, TBitmap32* Bitmap, const QString& FileName, TLoadMode Mode) {
  if (!Loader || !Bitmap) return lsUnsupported;
  try {
    if (!Loader->IsSupported(FileName)) return lsUnsupported;
    if (Mode == lmPreview) return Loader->LoadPreview(Bitmap, FileName);
    return Loader->LoadFromFile(Bitmap, FileName, Mode);
  } catch (const std::exception& e) {
    SetLoadMessage(QStringLiteral("error while loading: %1").arg(QString::fromUtf8(e.what())));
    return lsUnsupported;
  } catch (...) {
    SetLoadMessage(QStringLiteral("error while loading"));
    return lsUnsupported;
  }
}

bool EnsureDirectory(const QString& Path) {
  const QString p = WideExcludeTrailingPathDelimiter(Path);
  if (p.isEmpty()) return false;
  if (WideDirectoryExists(p)) return true;
  const QString parent = WideExtractFilePath(p);
  // A relative name without a folder part has no parent to create.
  if (parent.isEmpty() || parent == p) return false;
  if (!EnsureDirectory(parent)) return false;
  return WideCreateDirectory(p);
}

TLoadStatus TQELImageLoader::ServeXmpRequest(TQELMetaData* Meta, const QString& FileName, TMetaInfoFlags& Flags) {
  bool failed = false;
  if (ReadXmp(FileName, Meta, &failed)) {
    Flags &= TMetaInfoFlags(~miXmp);
  } else if (failed) {
    return lsUnsupported;
  }
  return lsInfoRead;
}
