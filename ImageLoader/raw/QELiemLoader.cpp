#include "ImageLoader/raw/QELiemLoader.h"

#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/formats/PictureFormats.h"
#include "ImageLoader/loaders/FileAccessMutex.h"
#include "ImageLoader/loaders/JpegThumbnail.h"
#include "ImageLoader/metadata/ExifConvert.h"
#include "ImageLoader/raw/LibRawDecoder.h"
#include "ImageLoader/raw/PackBackends.h"
#include "ImageLoader/raw/PackDecode.h"
#include "ImageLoader/raw/PackParams.h"
#include "platform/named_lock.h"

#include <limits>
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

// The decodes of this process share one hold of the loader's named lock:
// the decoders (LibRaw with one instance per decode, our own readers, stb
// and OpenJPEG without global state) are re-entrant, so the threads of a
// batch decode side by side, while another running copy of the program
// decodes only when this one does not.
plat::ProcessHold& DecodeHold() {
  // Never destroyed: decodes may still run while the process exits.
  static auto* hold = new plat::ProcessHold(QString::fromLatin1(TQELiemLoader::kMutexName));
  return *hold;
}

class SharedDecodeScope {
 public:
  explicit SharedDecodeScope(const QString& fileName) : fileName_(fileName) {
    DecodeHold().Enter();
    CallHook(fileName_, true);
  }
  ~SharedDecodeScope() {
    try {
      CallHook(fileName_, false);
    } catch (...) {
    }
    DecodeHold().Leave();
  }
  SharedDecodeScope(const SharedDecodeScope&) = delete;
  SharedDecodeScope& operator=(const SharedDecodeScope&) = delete;

 private:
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
  if (!Bitmap) {
    // The lock is taken for every decode call, as the pack always did.
    DecodeScope scope(mutex_, FileName);
    return lsFailed;
  }
  TPictureSource source(FileName);
  return Decode(source, TDecodeRequest::OfMode(Mode), *Bitmap).Status;
}

TDecodeResult TQELiemLoader::Decode(TPictureSource& Source, const TDecodeRequest& Request, TBitmap32& Bitmap) {
  SharedDecodeScope scope(Source.FileName());
  QString reason;
  // Camera RAW is decoded from the file where it lies: of a 24-megapixel
  // file's 37 MB, LibRaw holds only what it is reading.
  const bool raw = Source.IsOpen() && pack::DetectPackFormat(Source, Source.FileName()) == pack::TPackFormat::CameraRaw;
  if (!raw && !Source.ReadAll(&reason)) {
    Bitmap.Delete();
    return DecodeFailure(lsFailed, reason);
  }
  TDecodeResult result;
  pack::TPackDecodeOptions options;
  options.MaxPixels = PixelCapOf(Request);
  if (Request.Mode != lmFull) {
    // Camera RAW pictures at half size, as far as the request allows; the
    // stored size is then LibRaw's full size.
    options.HalfSizeRaw = true;
    pack::TRawIdentity id;
    if (raw && pack::PackPluginAvailable(pack::kRawPlugin) && pack::IdentifyRawSource(Source, id)) {
      options.HalfSizeRaw = RawHalfSizeOf(Request, id.HalfWidth, id.HalfHeight);
      result.StoredWidth = id.Width;
      result.StoredHeight = id.Height;
      if (options.HalfSizeRaw && (id.HalfWidth != id.Width || id.HalfHeight != id.Height)) result.Scale = 2;
    }
  }
  if (Request.Reduced()) {
    // JPEG 2000 pictures at a lower resolution level, as far as the
    // request's scale or minimum size allows (never by the hint alone).
    if (Request.Scale > 0) {
      options.Jpeg2000Scale = Request.Scale;
    } else if (Request.MinWidth > 0 && Request.MinHeight > 0) {
      options.Jpeg2000Scale = std::numeric_limits<int>::max();
      options.MinWidth = Request.MinWidth;
      options.MinHeight = Request.MinHeight;
    }
  }
  const pack::TPackDecodeResult r =
      raw ? pack::DecodePackRaw(Source, options, Bitmap)
          : pack::DecodePackPicture(Source.Data(), Source.DataSize(), Source.FileName(), options, Bitmap);
  if (!r.Succeeded()) {
    Bitmap.Delete();
    return DecodeFailure(lsFailed, QString::fromStdString(r.reason));
  }
  if (r.Scale > 1) {
    result.Scale = r.Scale;
    result.StoredWidth = r.StoredWidth;
    result.StoredHeight = r.StoredHeight;
  }
  if (r.status == codecs::CodecStatus::Partial) {
    result.Damaged = true;
    // The decoders' reasons may already name the format ("Targa picture:
    // ..."): it is said once.
    const QLatin1String format(pack::PackFormatName(r.Format));
    QString why = QString::fromStdString(r.reason);
    if (why.startsWith(format + QLatin1String(" picture: "))) why.remove(0, format.size() + 10);
    result.Reason = QStringLiteral("damaged %1 picture: %2").arg(format, why);
  }
  Bitmap.Resampler = TResampler::Nearest();
  result.Status = Answer(Bitmap);
  if (result.Scale == 1) {
    result.StoredWidth = Bitmap.Width();
    result.StoredHeight = Bitmap.Height();
  }
  return result;
}

TLoadStatus TQELiemLoader::LoadPreview(TBitmap32* Bitmap, const QString& FileName) {
  DecodeScope scope(mutex_, FileName);
  if (!Bitmap) return lsFailed;
  SharedFileLock lock(FileName);
  TPictureSource source(FileName);
  if (!source.ReadAll()) {
    Bitmap->Delete();
    return lsFailed;
  }
  const std::uint8_t* data = source.Data();
  const std::size_t size = source.DataSize();
  const std::int64_t cap = DecodePixelLimit();
  codecs::DecodeOptions options;
  options.maxPixels = cap;
  codecs::CodecResult r = codecs::CodecResult::Failure(codecs::CodecStatus::UnknownFormat, "no thumbnail");
  const QString ext = LowerAsciiExtension(FileName);
  if (ext == u".nef" || ext == u".cr2" || ext == u".dng") {
    // The first image of the TIFF structure is the camera's preview.
    if (codecs::ProbeFormat(data, size) == codecs::ImageFormat::Tiff)
      r = codecs::DecodeImage(data, size, *Bitmap, options);
    if (!r && pack::PackPluginAvailable(pack::kRawPlugin)) r = pack::DecodeRawThumbnail(data, size, cap, *Bitmap);
  } else if (codecs::ProbeFormat(data, size) == codecs::ImageFormat::Jpeg) {
    const TJpegThumbnailSpan span = FindExifThumbnail(data, size);
    if (span.size > 0 && span.offset <= size && span.size <= size - span.offset)
      r = codecs::DecodeImage(data + span.offset, span.size, *Bitmap, options);
  } else if (pack::PackPluginAvailable(pack::kRawPlugin)) {
    const codecs::MemorySource memory(data, size);
    if (pack::DetectPackFormat(memory, FileName) == pack::TPackFormat::CameraRaw)
      r = pack::DecodeRawThumbnail(data, size, cap, *Bitmap);
  }
  if (!r) Bitmap->Delete();
  return Answer(*Bitmap);
}

TLoadStatus TQELiemLoader::GetInfo(TQELMetaData* Meta, const QString& FileName, TMetaInfoFlags& Flags) {
  if (!Meta || !(Flags & miExif)) return lsFailed;
  TPictureSource source(FileName);
  return ReadInfo(source, Meta, Flags);
}

TLoadStatus TQELiemLoader::ReadInfo(TPictureSource& Source, TQELMetaData* Meta, TMetaInfoFlags& Flags) {
  if (!Meta || !(Flags & miExif)) return lsFailed;
  SharedFileLock lock(Source.FileName());
  TExifItems rawExif;
  pack::TPackParams params;
  // Read where the headers lie: a camera file is not read whole for them.
  if (Source.IsOpen()) params = pack::ReadPackParams(Source, Source.FileName(), &rawExif);
  pack::FillMetaFromImageEn(*Meta, params);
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
  const TLoadStatus result = TQELImageLoader::GetInfo(Meta, Source.FileName(), Flags);
  Flags &= TMetaInfoFlags(~miExif);
  return result;
}
