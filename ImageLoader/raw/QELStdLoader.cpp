/*
 * Decodes common raster formats from bytes held in memory, writes pictures as BMP, and answers
 * file-fact and side-stream requests by file name. Decode and LoadFromResourceStream both end in
 * DecodeBytes, which limits the pack decoder to the readers in kStdReaders and caps the pixel
 * count. The info calls form a chain: SafeReadInfo passes the source's name to SafeGetInfo, which
 * guards GetInfo. GetInfo serves only the flags it handles and clears each one it fulfils.
 */
#include "ImageLoader/raw/QELStdLoader.h"

#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/formats/PictureFormats.h"
#include "ImageLoader/metadata/SideStream.h"
#include "ImageLoader/raw/PackDecode.h"
#include "platform/files.h"
#include "platform/names.h"
#include "support/fileutils/wide_paths.h"

#include <QDateTime>
#include <QFile>
#include <QIODevice>
#include <QTimeZone>

#include <stdexcept>
#include <vector>

namespace {

// Only these readers take part, so camera RAW and JPEG 2000 content is left undecoded here.
constexpr unsigned kStdReaders = pack::prCommon | pack::prTarga | pack::prPhotoshop;

bool DecodeBytes(TBitmap32& bitmap, const std::uint8_t* data, std::size_t size, const QString& name,
            std::int64_t maxPixels, QString* reason = nullptr) {
  pack::TPackDecodeOptions options;
  options.MaxPixels = maxPixels;
  options.Readers = kStdReaders;
  const pack::TPackDecodeResult r = pack::DecodePackPicture(data, size, name, options, bitmap);
  if (!r) {
    if (reason) *reason = QString::fromStdString(r.reason);
    return false;
  }
  // Icons are not among the format readers' pictures; the class library's
  // own picture object loads them, fully opaque.
  if (codecs::ProbeFormat(data, size) == codecs::ImageFormat::Ico) {
    TColor32* p = bitmap.Bits();
    for (std::size_t i = 0, n = bitmap.PixelCount(); i < n; ++i) p[i] |= 0xFF000000u;
  }
  bitmap.Resampler = TResampler::Nearest();
  return !bitmap.Empty();
}

}  // namespace

double FileTimeToStandardDateTime(std::int64_t FileTimeNs) {
  // The offset is taken once, at the present instant, in seconds, and applied to every file time
  // whatever its own date.
  const int offset = QTimeZone::systemTimeZone().standardTimeOffset(QDateTime::currentDateTimeUtc());
  const double seconds = double(FileTimeNs) / 1e9 + offset;
  // Worked example: 0 ns with a zero offset gives 25569.0; 86400e9 ns gives 25570.0; a +3600 s
  // offset adds 3600/86400, about 0.0417 day.
  return 25569.0 + seconds / 86400.0;  // 1970-01-01 is day 25569
}

bool TQELStdLoader::IsSupported(const QString& FileName) {
  return ReaderClaims(frStandard, FileName);
}

TLoadStatus TQELStdLoader::LoadFromFile(TBitmap32* Bitmap, const QString& FileName, TLoadMode Mode) {
  if (!Bitmap) return lsFailed;
  TPictureSource source(FileName);
  return Decode(source, TDecodeRequest::OfMode(Mode), *Bitmap).Status;
}

TDecodeResult TQELStdLoader::Decode(TPictureSource& Source, const TDecodeRequest& Request, TBitmap32& Bitmap) {
  try {
    QString reason;
    // The whole file is read whatever the request; only the pixel cap from PixelCapOf narrows the
    // decode.
    if (!Source.ReadAll(&reason)) return DecodeFailure(lsFailed, reason);
    if (!DecodeBytes(Bitmap, Source.Data(), Source.DataSize(), Source.FileName(), PixelCapOf(Request), &reason))
      return DecodeFailure(lsFailed, reason);
    TDecodeResult result;
    result.Status = lsLoaded;
    result.StoredWidth = Bitmap.Width();
    result.StoredHeight = Bitmap.Height();
    return result;
  } catch (...) {
    return DecodeFailure(lsFailed);
  }
}

bool TQELStdLoader::LoadFromResourceStream(TBitmap32* Bitmap, QIODevice* Stream) {
  if (!Bitmap || !Stream) return false;
  try {
    // A random-access stream is rewound to its start first; a sequential one is read from its
    // current position.
    if (!Stream->isSequential() && !Stream->seek(0)) return false;
    const QByteArray data = Stream->readAll();
    // The empty name leaves content as the only clue, and the cap is the global DecodePixelLimit
    // rather than a request's.
    return DecodeBytes(*Bitmap, reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size()), {},
                    DecodePixelLimit());
  } catch (...) {
    return false;
  }
}

TLoadStatus TQELStdLoader::SaveToStream(TBitmap32* Bitmap, void*, QIODevice* Stream) {
  if (!Bitmap || !Stream) return lsFailed;
  try {
    std::vector<std::uint8_t> out;
    if (!codecs::EncodeImage(codecs::ImageFormat::Bmp, *Bitmap, {}, out)) return lsFailed;
    const qint64 written = Stream->write(reinterpret_cast<const char*>(out.data()), qint64(out.size()));
    // A short write counts as failure, even though some bytes may already be in the stream.
    return written == qint64(out.size()) ? lsLoaded : lsFailed;
  } catch (...) {
    return lsFailed;
  }
}

TLoadStatus TQELStdLoader::SaveToFile(TBitmap32* Bitmap, const QString& FileName, void*) {
  // The folder is created before the bitmap is checked; a null bitmap then throws instead of
  // answering lsFailed.
  if (!EnsureDirectory(WideExtractFilePath(FileName))) return lsFailed;
  if (!Bitmap) throw std::runtime_error("no picture to save");
  const codecs::CodecResult r =
      codecs::SaveImageFile(codecs::ImageFormat::Bmp, *Bitmap, plat::SystemName(FileName).toStdString());
  if (!r) throw std::runtime_error(r.reason);
  return lsLoaded;
}

TLoadStatus TQELStdLoader::GetInfo(TQELMetaData* Meta, const QString& FileName, TMetaInfoFlags& Flags) {
  if (!Meta) return lsFailed;
  if (Flags & miSideStream) {
    TQELMetaStream(FileName).Read(*Meta);
    Flags &= TMetaInfoFlags(~miSideStream);
  }
  if (Flags & miFileInfo) {
    const int fd = plat::OpenFile(FileName, plat::FileAccess::Read, plat::FileDisposition::OpenExisting);
    plat::FindData facts;
    // The open only tests that the file is readable; the facts themselves come from QueryFile by
    // name.
    const bool known = fd != plat::kInvalidFile && plat::QueryFile(FileName, &facts);
    plat::CloseFile(fd);
    if (known) {
      Meta->CreationTime = FileTimeToStandardDateTime(facts.created);
      Meta->LastAccessTime = FileTimeToStandardDateTime(facts.accessed);
      Meta->LastWriteTime = FileTimeToStandardDateTime(facts.modified);
      Meta->FileSize = facts.size;
      // The bit is cleared only when the facts were read, so a later loader can still try the
      // request.
      Flags &= TMetaInfoFlags(~miFileInfo);
    }
  }
  // lsInfoRead is answered even when neither flag was served.
  return lsInfoRead;
}

TLoadStatus TQELStdLoader::SafeGetInfo(TQELMetaData* Meta, const QString& FileName, TMetaInfoFlags& Flags) {
  if (!Meta) return lsUnsupported;
  try {
    return GetInfo(Meta, FileName, Flags);
  } catch (...) {
    // Exceptions from the side-stream read or the file queries turn into lsUnsupported rather than
    // escaping.
    return lsUnsupported;
  }
}

TLoadStatus TQELStdLoader::SafeReadInfo(TPictureSource& Source, TQELMetaData* Meta, TMetaInfoFlags& Flags) {
  return SafeGetInfo(Meta, Source.FileName(), Flags);
}
