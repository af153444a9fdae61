/*
 * Holds the shared parts of the loader interface. They are the process-wide decode pixel limit,
 * helpers that build and split failure reasons, base-class defaults that answer lsFailed,
 * lsUnsupported or false, and the Safe wrappers. The Safe wrappers check the loader's claim first
 * and turn any exception into lsUnsupported. The default Decode and ReadInfo forward to
 * LoadFromFile and GetInfo by file name, so a loader that overrides only those still serves the
 * source-based calls. EnsureDirectory creates missing folders, parents first, and ServeXmpRequest
 * is the XMP path the loaders share.
 */
#include "ImageLoader/loaders/QELImageLoader.h"

#include "ImageLoader/codecs/SourceDevice.h"
#include "ImageLoader/metadata/SideStream.h"
#include "ImageLoader/metadata/Xmp.h"
#include "core/bitmap/Bitmap32.h"
#include "support/fileutils/wide_files.h"
#include "support/fileutils/wide_paths.h"

#include <atomic>
#include <exception>

namespace {
// Atomic, so threads may set and read the limit without a data race. It starts at the largest
// bitmap allowed.
std::atomic<std::int64_t> gPixelLimit{kMaxBitmapPixels};
}  // namespace

void SetDecodePixelLimit(std::int64_t Pixels) {
  // Out-of-range values reset the limit to the maximum. For example, 0 or -5 gives
  // kMaxBitmapPixels, and a value above it is clamped, while 1000000 is kept.
  gPixelLimit = Pixels <= 0 || Pixels > kMaxBitmapPixels ? kMaxBitmapPixels : Pixels;
}

std::int64_t DecodePixelLimit() { return gPixelLimit; }

// Only Status and Reason are set. Every other field keeps its default.
TDecodeResult DecodeFailure(TLoadStatus Status, const QString& Reason) {
  TDecodeResult r;
  r.Status = Status;
  r.Reason = Reason;
  return r;
}

TLoadReason SplitLoadReason(const QString& Reason) {
  const codecs::ReasonTexts parts = codecs::SplitReason(Reason.toStdString());
  return {QString::fromStdString(parts.text), QString::fromStdString(parts.library)};
}

// The base answers lsFailed here but lsUnsupported from the load calls.
TLoadStatus TQELImageLoader::GetInfo(TQELMetaData*, const QString&, TMetaInfoFlags&) { return lsFailed; }

TLoadStatus TQELImageLoader::WriteMetaStream(TQELMetaData* Meta, const QString& FileName) {
  if (!Meta) return lsFailed;
  return TQELMetaStream(FileName).Write(*Meta) ? lsLoaded : lsFailed;
}

TLoadStatus TQELImageLoader::LoadPreview(TBitmap32*, const QString&) { return lsFailed; }

bool TQELImageLoader::IsSupported(const QString&) { return false; }

// The base IsSupported answers false, so a loader that overrides neither is never asked for info
// by the Safe wrappers.
bool TQELImageLoader::CanReadInfo(const QString& FileName) { return IsSupported(FileName); }

TLoadStatus TQELImageLoader::SaveToStream(TBitmap32*, void*, QIODevice*) { return lsFailed; }

TLoadStatus TQELImageLoader::SaveToFile(TBitmap32*, const QString&, void*) { return lsFailed; }

TLoadStatus TQELImageLoader::SafeGetInfo(TQELMetaData* Meta, const QString& FileName, TMetaInfoFlags& Flags) {
  // A null Meta answers lsUnsupported, unlike GetInfo, which answers lsFailed for it.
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

TDecodeResult TQELImageLoader::Decode(TPictureSource& Source, const TDecodeRequest& Request, TBitmap32& Bitmap) {
  TDecodeResult r;
  // Reopens by file name and fills only Status. The source's bytes are not used, and reason, sizes
  // and scale stay at their defaults.
  r.Status = LoadFromFile(&Bitmap, Source.FileName(), Request.Mode);
  return r;
}

TLoadStatus TQELImageLoader::ReadInfo(TPictureSource& Source, TQELMetaData* Meta, TMetaInfoFlags& Flags) {
  return GetInfo(Meta, Source.FileName(), Flags);
}

TLoadStatus TQELImageLoader::SafeReadInfo(TPictureSource& Source, TQELMetaData* Meta, TMetaInfoFlags& Flags) {
  if (!Meta) return lsUnsupported;
  try {
    // The claim is checked on ClaimName, while the read goes to the source itself.
    if (!CanReadInfo(Source.ClaimName())) return lsUnsupported;
    return ReadInfo(Source, Meta, Flags);
  } catch (...) {
    return lsUnsupported;
  }
}

TLoadStatus SafeLoad(TQELImageLoader* Loader, TBitmap32* Bitmap, const QString& FileName, TLoadMode Mode) {
  if (!Loader || !Bitmap) return lsUnsupported;
  try {
    if (!Loader->IsSupported(FileName)) return lsUnsupported;
    // Preview requests bypass LoadFromFile. A loader without its own LoadPreview answers lsFailed
    // for them.
    if (Mode == lmPreview) return Loader->LoadPreview(Bitmap, FileName);
    return Loader->LoadFromFile(Bitmap, FileName, Mode);
  } catch (...) {
    return lsUnsupported;
  }
}

TDecodeResult SafeDecode(TQELImageLoader* Loader, TPictureSource& Source, const TDecodeRequest& Request,
                         TBitmap32& Bitmap) {
  if (!Loader) return DecodeFailure(lsUnsupported);
  try {
    if (!Loader->IsSupported(Source.ClaimName())) return DecodeFailure(lsUnsupported);
    if (Request.Mode == lmPreview) {
      TDecodeResult r;
      r.Status = Loader->LoadPreview(&Bitmap, Source.FileName());
      return r;
    }
    return Loader->Decode(Source, Request, Bitmap);
  } catch (const std::exception& e) {
    return DecodeFailure(lsUnsupported, QStringLiteral("error while loading: %1").arg(QString::fromUtf8(e.what())));
  } catch (...) {
    return DecodeFailure(lsUnsupported, QStringLiteral("error while loading"));
  }
}

// Recurses upward until it reaches a folder that exists. For example, with only "out" present,
// "out/x/y" creates "out/x" and then "out/x/y". A failure at any level stops the call before the
// deeper folders are created.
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

TLoadStatus TQELImageLoader::ServeXmpRequest(TQELMetaData* Meta, TPictureSource& Source, TMetaInfoFlags& Flags) {
  // An unopened source answers lsUnsupported.
  if (!Source.IsOpen()) return lsUnsupported;
  codecs::SourceDevice device(Source);
  bool failed = false;
  // miXmp is cleared only when a packet was read. With no packet and no failure, the answer is
  // lsInfoRead and the bit stays set for a later loader.
  if (ReadXmpFromStream(&device, Meta, &failed)) {
    Flags &= TMetaInfoFlags(~miXmp);
  } else if (failed) {
    return lsUnsupported;
  }
  return lsInfoRead;
}
