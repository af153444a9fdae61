#include "ImageLoader/raw/QELiemLoader.h"

#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/loaders/FileAccessMutex.h"
#include "ImageLoader/formats/PictureFormats.h"
#include "ImageLoader/loaders/JpegThumbnail.h"
#include "ImageLoader/metadata/ExifConvert.h"
#include "ImageLoader/raw/LibRawDecoder.h"
#include "ImageLoader/raw/PackBackends.h"
#include "ImageLoader/raw/PackDecode.h"
#include "ImageLoader/raw/PackParams.h"

#include <QFile>

#include <mutex>
#include <vector>

namespace {

std::mutex gHookGuard;
TPackDecodeHook gHook;

void CallHook(const QString& fileName, bool begin) {
  TPackDecodeHook hook;
  {
    std::lock_guard l(gHookGuard);
    hook = gHook;
  }
  if (hook) hook(fileName, begin);
}

// Holds the named lock for one decode, also when the decode throws.
class DecodeScope {
 public:
  DecodeScope(TQELMutex& mutex, const QString& fileName) : mutex_(mutex), fileName_(fileName) {
    mutex_.Acquire();
    CallHook(fileName_, true);
  }
  ~DecodeScope() {
    try {
      CallHook(fileName_, false);
    } catch (...) {
    }
    mutex_.Release();
  }
  DecodeScope(const DecodeScope&) = delete;
  DecodeScope& operator=(const DecodeScope&) = delete;

 private:
  TQELMutex& mutex_;
  const QString& fileName_;
};

// Holds the shared per-file lock for one access.
class SharedFileLock {
 public:
  explicit SharedFileLock(const QString& path) : path_(path), handle_(LockFileShared(path)) {}
  ~SharedFileLock() { UnlockFileShared(handle_, path_); }
  SharedFileLock(const SharedFileLock&) = delete;
  SharedFileLock& operator=(const SharedFileLock&) = delete;

 private:
  const QString& path_;
  TFileLockHandle handle_;
};

TLoadStatus Answer(const TBitmap32& bitmap) { return bitmap.Width() > 0 && bitmap.Height() > 0 ? lsLoaded : lsFailed; }

}  // namespace

void SetPackDecodeHook(TPackDecodeHook Hook) {
  std::lock_guard l(gHookGuard);
  gHook = std::move(Hook);
}

TQELiemLoader::TQELiemLoader() : mutex_(QString::fromLatin1(kMutexName)) {}

bool TQELiemLoader::IsSupported(const QString& FileName) {
  return ReaderClaims(frPack, FileName);
}

TLoadStatus TQELiemLoader::LoadFromFile(TBitmap32* Bitmap, const QString& FileName, TLoadMode Mode) {
  DecodeScope scope(mutex_, FileName);
  if (!Bitmap) return lsFailed;
  std::vector<std::uint8_t> bytes;
  if (!ReadPictureFile(FileName, bytes)) {
    Bitmap->Delete();
    return lsFailed;
  }
  pack::TPackDecodeOptions options;
  options.HalfSizeRaw = Mode != lmFull;
  options.MaxPixels = DecodePixelLimit();
  const pack::TPackDecodeResult r = pack::DecodePackPicture(bytes.data(), bytes.size(), FileName, options, *Bitmap);
  if (!r.Succeeded()) {
    SetLoadMessage(QString::fromStdString(r.reason));
    Bitmap->Delete();
    return lsFailed;
  }
  if (r.status == codecs::CodecStatus::Partial)
    SetLoadMessage(QStringLiteral("damaged %1 picture: %2")
                       .arg(QLatin1String(pack::PackFormatName(r.Format)), QString::fromStdString(r.reason)));
  Bitmap->Resampler = TResampler::Nearest();
  return Answer(*Bitmap);
}

TLoadStatus TQELiemLoader::LoadPreview(TBitmap32* Bitmap, const QString& FileName) {
  DecodeScope scope(mutex_, FileName);
  if (!Bitmap) return lsFailed;
  SharedFileLock lock(FileName);
  std::vector<std::uint8_t> bytes;
  if (!ReadPictureFile(FileName, bytes)) {
    Bitmap->Delete();
    return lsFailed;
  }
  const std::int64_t cap = DecodePixelLimit();
  codecs::DecodeOptions options;
  options.maxPixels = cap;
  codecs::CodecResult r = codecs::CodecResult::Failure(codecs::CodecStatus::UnknownFormat, "no thumbnail");
  const QString ext = LowerAsciiExtension(FileName);
  if (ext == u".nef" || ext == u".cr2" || ext == u".dng") {
    // The first image of the TIFF structure is the camera's preview.
    if (codecs::ProbeFormat(bytes.data(), bytes.size()) == codecs::ImageFormat::Tiff)
      r = codecs::DecodeImage(bytes.data(), bytes.size(), *Bitmap, options);
    if (!r && pack::PackPluginAvailable(pack::kRawPlugin))
      r = pack::DecodeRawThumbnail(bytes.data(), bytes.size(), cap, *Bitmap);
  } else if (codecs::ProbeFormat(bytes.data(), bytes.size()) == codecs::ImageFormat::Jpeg) {
    const TJpegThumbnailSpan span = FindExifThumbnail(bytes.data(), bytes.size());
    if (span.size > 0 && span.offset <= bytes.size() && span.size <= bytes.size() - span.offset)
      r = codecs::DecodeImage(bytes.data() + span.offset, span.size, *Bitmap, options);
  } else if (pack::PackPluginAvailable(pack::kRawPlugin)) {
    const codecs::MemorySource source(bytes.data(), bytes.size());
    if (pack::DetectPackFormat(source, FileName) == pack::TPackFormat::CameraRaw)
      r = pack::DecodeRawThumbnail(bytes.data(), bytes.size(), cap, *Bitmap);
  }
  if (!r) Bitmap->Delete();
  return Answer(*Bitmap);
}

TLoadStatus TQELiemLoader::GetInfo(TQELMetaData* Meta, const QString& FileName, TMetaInfoFlags& Flags) {
  if (!Meta || !(Flags & miExif)) return lsFailed;
  SharedFileLock lock(FileName);
  TExifItems rawExif;
  pack::FillMetaFromImageEn(*Meta, pack::ReadPackParams(FileName, &rawExif));
  // A camera RAW file's EXIF reaches no other loader's raw tags; without
  // them "copy EXIF" would write nothing. Tags an earlier loader kept for
  // the file (a DNG named ".tif") are not doubled.
  if (Meta->ExifTags.Count() == 0 && !rawExif.isEmpty()) {
    for (const TExifItem& item : rawExif) {
      TExifTag tag;
      if (ExifItemToTag(item, tag)) Meta->ExifTags.Add() = std::move(tag);
    }
    Meta->HasExif = Meta->HasExif || Meta->ExifTags.Count() > 0;
  }
  const TLoadStatus result = TQELImageLoader::GetInfo(Meta, FileName, Flags);
  Flags &= TMetaInfoFlags(~miExif);
  return result;
}
