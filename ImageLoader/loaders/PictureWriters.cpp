// The output writers of TQELGDIPLoader.
#include "ImageLoader/loaders/QELGDIPLoader.h"

#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/codecs/ColorProfile.h"
#include "ImageLoader/codecs/SafeFileWrite.h"
#include "ImageLoader/codecs/bmp/BmpOutput.h"
#include "ImageLoader/loaders/FileAccessMutex.h"
#include "ImageLoader/metadata/ExifWriter.h"
#include "ImageLoader/metadata/Xmp.h"
#include "core/bitmap/Bitmap32.h"
#include "platform/names.h"
#include "support/fileutils/wide_paths.h"

#include <QFile>
#include <QIODevice>

#include <new>
#include <vector>

namespace {

// The path in the system's own encoding, as the safe writer takes it.
std::string SystemPath(const QString& path) { return plat::SystemName(path).toStdString(); }

QString Text(const codecs::CodecResult& r) { return QString::fromStdString(r.reason); }

// A null or empty bitmap is what every writer reports as nothing to save.
bool Usable(const TBitmap32* bitmap) { return bitmap && !bitmap->Empty(); }

// Replaces the file all or nothing (temporary file in the same folder, renamed
// over the target when complete), under the file's exclusive lock.
struct TargetMode {
  // Selects the NewFileOnly commit, which refuses an existing target instead of replacing it.
  bool newFileOnly = false;
  // When set, receives whether the write was refused because the target already existed.
  bool* existed = nullptr;
};

bool WriteTarget(const QString& fileName, const void* data, std::size_t size, QString& error,
                 TargetMode mode = {}) {
  // The lock is held only around the write, and it is released whether the write succeeded or not.
  const TFileLockHandle lock = LockFileExclusive(fileName);
  const codecs::CodecResult r =
      codecs::WriteFileSafely(SystemPath(fileName), data, size,
                              mode.newFileOnly ? codecs::CommitMode::NewFileOnly : codecs::CommitMode::Replace);
  UnlockFileExclusive(lock, fileName);
  if (!r) error = Text(r);
  // Written on success too, so a caller's flag never keeps a stale true.
  if (mode.existed) *mode.existed = r.status == codecs::CodecStatus::TargetExists;
  return bool(r);
}

bool WriteStream(QIODevice* stream, const char* data, qint64 size, QString& error) {
  if (!stream || !stream->isWritable()) {
    error = QStringLiteral("the stream cannot be written");
    return false;
  }
  // A seekable stream is written from its start; a sequential one from where it stands.
  if (!stream->isSequential() && !stream->seek(0)) {
    error = QStringLiteral("the stream cannot be positioned");
    return false;
  }
  // Any short write counts as failure.
  if (stream->write(data, size) != size) {
    error = QStringLiteral("the stream did not take every byte");
    return false;
  }
  return true;
}

// A copy of the bytes, since the codec options take vectors.
std::vector<std::uint8_t> Bytes(const QByteArray& data) { return {data.begin(), data.end()}; }

// The pixels of an output that cannot hold a profile, in sRGB: a converted
// copy when there is a profile (`converted` holds it), else the bitmap
// itself. A profile Little CMS cannot use leaves the pixels as they are.
const TBitmap32& InSrgb(const TBitmap32& bitmap, const QByteArray& profile, TBitmap32& converted) {
  if (profile.isEmpty()) return bitmap;
  // A failed copy throws, and the catch blocks of SaveEncoded and EncodePicture turn it into their
  // error text.
  if (!converted.Assign(bitmap)) throw std::bad_alloc();
  codecs::ConvertToSrgb(converted, reinterpret_cast<const std::uint8_t*>(profile.constData()),
                        std::size_t(profile.size()));
  return converted;
}

// One readable line per EXIF tag left out, in the order they were omitted.
QStringList Notes(const TExifOmissions& omitted) {
  QStringList notes;
  for (const TExifOmission& o : omitted) notes.append(DescribeExifOmission(o));
  return notes;
}

// What was mended in the tags written.
QStringList Repairs(const TExifItems& written) {
  QStringList repairs;
  for (const TExifItem& item : written)
    if (const QString text = DescribeExifRepair(item); !text.isEmpty()) repairs.append(text);
  return repairs;
}

}  // namespace

void TQELGDIPLoader::WriteExif(TQELEncodeImage* Image, const TQELMetaData* Meta) {
  // Leaves Properties as they were when there is no bitmap or no EXIF. The bitmap's own size is
  // passed, so the tags describe the picture being written.
  if (!Image || !Image->Bitmap || !Meta || !Meta->HasExif) return;
  Image->Properties = PrepareExifItems(*Meta, Image->Bitmap->Width(), Image->Bitmap->Height(), &Image->Omitted);
}

namespace {

// The JPEG with the source's EXIF and XMP for this picture.
bool EncodeJpegWithMeta(TQELGDIPLoader& loader, const TBitmap32& bitmap, const TQELMetaData* meta, int quality,
                        QByteArray& out, QString& error, QStringList& notes, QStringList& repairs) {
  // Only repairs is cleared here; notes and repairs are filled only after a successful encode.
  repairs.clear();
  TQELEncodeImage image{&bitmap, {}};
  loader.WriteExif(&image, meta);
  codecs::JpegEncodeOptions options;
  options.quality = quality;
  options.iccProfile = Bytes(loader.ColorProfile());
  TExifItems written;
  if (!image.Properties.isEmpty()) {
    // The segment goes first: a maker note's offsets that count from the
    // file's start are written for that place.
    const QByteArray payload = BuildExifApp1Payload(image.Properties, &written, &image.Omitted,
                                                    codecs::JpegFirstMarkerPayloadOffset(options));
    // 0xE1 is the APP1 marker that carries EXIF; a payload the builder leaves empty adds no
    // segment.
    if (!payload.isEmpty()) options.markers.push_back({0xE1, std::vector<std::uint8_t>(payload.begin(), payload.end())});
  }
  std::vector<std::uint8_t> jpeg;
  if (const codecs::CodecResult r = codecs::EncodeJpeg(bitmap, options, jpeg); !r) {
    error = Text(r);
    return false;
  }
  out = QByteArray(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size()));
  // Omissions from both WriteExif and the payload builder are reported together.
  notes = Notes(image.Omitted);
  repairs = Repairs(written);
  if (meta && meta->Xmp.Present) {
    // The packet is rewritten for this picture in a copy: the caller's
    // metadata stays as it was read. A packet that cannot be used is left
    // out; it never costs the picture.
    TQELMetaData forXmp;
    // Only orientation, size and the packet are set; the XMP writer sees nothing else of the
    // source's metadata.
    forXmp.Exif.Orientation = meta->Exif.Orientation;
    forXmp.Width = bitmap.Width();
    forXmp.Height = bitmap.Height();
    forXmp.Xmp = meta->Xmp;
    QByteArray withXmp;
    // withXmp replaces the JPEG only when the packet could be written.
    if (WriteJpegWithXmp(out, withXmp, &forXmp)) out = std::move(withXmp);
  }
  return true;
}

}  // namespace

TLoadStatus TQELGDIPLoader::SaveJpegToStream(TBitmap32* Bitmap, TQELMetaData* Meta, QIODevice* Stream, int Quality) {
  // Every save starts from an empty error, notes and repairs, so they describe this call only.
  lastError_.clear();
  metadataNotes_.clear();
  metadataRepairs_.clear();
  try {
    if (!Usable(Bitmap) || !Stream) {
      lastError_ = QStringLiteral("nothing to save");
      return lsFailed;
    }
    QByteArray jpeg;
    // EncodeJpegWithMeta writes its error, notes and repairs straight into the loader's fields.
    if (!EncodeJpegWithMeta(*this, *Bitmap, Meta, Quality, jpeg, lastError_, metadataNotes_, metadataRepairs_)) return lsFailed;
    return WriteStream(Stream, jpeg.constData(), jpeg.size(), lastError_) ? lsLoaded : lsFailed;
  } catch (const std::exception& e) {
    lastError_ = QString::fromUtf8(e.what());
  } catch (...) {
    lastError_ = QStringLiteral("error while saving");
  }
  return lsFailed;
}

TLoadStatus TQELGDIPLoader::SaveJpegToFile(TBitmap32* Bitmap, TQELMetaData* Meta, const QString& FileName, int Quality) {
  lastError_.clear();
  metadataNotes_.clear();
  metadataRepairs_.clear();
  targetExisted_ = false;
  try {
    if (!Usable(Bitmap)) {
      lastError_ = QStringLiteral("nothing to save");
      return lsFailed;
    }
    QByteArray jpeg;
    if (!EncodeJpegWithMeta(*this, *Bitmap, Meta, Quality, jpeg, lastError_, metadataNotes_, metadataRepairs_)) return lsFailed;
    // WriteEncoded follows newFilesOnly_ and sets targetExisted_ when the target was already
    // there.
    return WriteEncoded(jpeg, FileName);
  } catch (const std::exception& e) {
    lastError_ = QString::fromUtf8(e.what());
  } catch (...) {
    lastError_ = QStringLiteral("error while saving");
  }
  return lsFailed;
}

namespace {

// Shared by the file writers. It clears the caller's error and notes, encodes with the given
// callable and writes the bytes all or nothing. Exceptions become the error text and lsFailed.
template <typename Encode>
TLoadStatus SaveEncoded(const TBitmap32* bitmap, const QString& fileName, QString& error, QStringList& notes,
                        TargetMode mode, Encode encode) {
  error.clear();
  notes.clear();
  // Reset before any early return, so the flag never carries over from an earlier save.
  if (mode.existed) *mode.existed = false;
  try {
    if (!Usable(bitmap)) {
      error = QStringLiteral("nothing to save");
      return lsFailed;
    }
    std::vector<std::uint8_t> bytes;
    if (const codecs::CodecResult r = encode(*bitmap, bytes); !r) {
      error = Text(r);
      return lsFailed;
    }
    return WriteTarget(fileName, bytes.data(), bytes.size(), error, mode) ? lsLoaded : lsFailed;
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  } catch (...) {
    error = QStringLiteral("error while saving");
  }
  return lsFailed;
}

}  // namespace

namespace {

// One encoder per format, shared by the writers that save a file and by
// EncodePicture, which encodes ahead into memory.

codecs::CodecResult EncodeBmpBytes(const TBitmap32& b, const QByteArray& profile, std::vector<std::uint8_t>& out) {
  TBitmap32 converted;
  // BMP holds no profile, so the pixels are converted to sRGB first when a profile is set.
  return codecs::EncodeBmp(InSrgb(b, profile, converted), out);
}

codecs::CodecResult EncodePngBytes(const TBitmap32& b, const QByteArray& profile, std::vector<std::uint8_t>& out) {
  codecs::PngEncodeOptions options;
  // PNG carries the profile itself, so the pixels are written unconverted.
  options.iccProfile = Bytes(profile);
  return codecs::EncodePng(b, options, out);
}

codecs::CodecResult EncodeGifBytes(const TBitmap32& b, const QByteArray& profile,
                                   std::optional<TColor32> transparentColor, std::vector<std::uint8_t>& out) {
  TBitmap32 converted;
  // Without a transparent colour, the GIF gets the sRGB pixels with their alpha as they are.
  if (!transparentColor) return codecs::EncodeGif(InSrgb(b, profile, converted), codecs::GifEncodeOptions{}, out);
  // Transparency by colour, as a palette picture with a transparent colour
  // has it: the key colour is transparent wherever it occurs, every other
  // pixel opaque. The key is one of the source's colours, so it is matched
  // before the pixels are converted.
  TBitmap32 keyed;
  if (!keyed.Assign(b)) return codecs::CodecResult::Failure(codecs::CodecStatus::OutOfMemory, "out of memory");
  // The key is compared on RGB only: with key 0x00FF00FF, a pixel 0x80FF00FF becomes 0x00FF00FF
  // and a pixel 0x40123456 becomes 0xFF123456.
  const TColor32 key = *transparentColor & 0x00FFFFFFu;
  TColor32* p = keyed.Bits();
  for (std::size_t i = 0, n = keyed.PixelCount(); i < n; ++i)
    p[i] = (p[i] & 0x00FFFFFFu) == key ? key : (p[i] | 0xFF000000u);
  return codecs::EncodeGif(InSrgb(keyed, profile, converted), codecs::GifEncodeOptions{}, out);
}

codecs::CodecResult EncodeTiffBytes(TQELGDIPLoader& loader, const TBitmap32& b, TQELMetaData* meta,
                                    std::vector<std::uint8_t>& out, QStringList& notes, QStringList& repairs) {
  repairs.clear();
  TQELEncodeImage image{&b, {}};
  loader.WriteExif(&image, meta);
  codecs::TiffEncodeOptions options;
  options.iccProfile = Bytes(loader.ColorProfile());
  TExifItems written;
  if (!image.Properties.isEmpty()) {
    const QByteArray block = BuildTiffOutputExif(image.Properties, &written, &image.Omitted);
    options.exifBlock.assign(block.begin(), block.end());
  }
  const codecs::CodecResult r = codecs::EncodeTiff(b, options, out);
  // Success, or a failure with no EXIF to drop, is answered as it stands; only an EXIF block can
  // be given up for a retry.
  if (r || options.exifBlock.empty()) {
    if (r) notes = Notes(image.Omitted);
    if (r) repairs = Repairs(written);
    return r;
  }
  // The picture matters more than its copied metadata.
  notes = QStringList{QStringLiteral("the whole EXIF: ") + QString::fromStdString(r.reason)};
  options.exifBlock.clear();
  return codecs::EncodeTiff(b, options, out);
}

}  // namespace

TLoadStatus TQELGDIPLoader::SaveBmp(TBitmap32* Bitmap, void*, const QString& FileName) {
  // The second argument is not used; newFilesOnly_ and targetExisted_ reach WriteTarget through
  // TargetMode.
  return SaveEncoded(Bitmap, FileName, lastError_, metadataNotes_, {newFilesOnly_, &targetExisted_},
                     [&](const TBitmap32& b, std::vector<std::uint8_t>& out) {
    return EncodeBmpBytes(b, colorProfile_, out);
  });
}

TLoadStatus TQELGDIPLoader::SavePng(TBitmap32* Bitmap, void*, const QString& FileName) {
  return SaveEncoded(Bitmap, FileName, lastError_, metadataNotes_, {newFilesOnly_, &targetExisted_},
                     [&](const TBitmap32& b, std::vector<std::uint8_t>& out) {
    return EncodePngBytes(b, colorProfile_, out);
  });
}

// Meta is not used: the GIF output carries no EXIF.
TLoadStatus TQELGDIPLoader::SaveGif(TBitmap32* Bitmap, TQELMetaData*, const QString& FileName,
                                    std::optional<TColor32> TransparentColor) {
  return SaveEncoded(Bitmap, FileName, lastError_, metadataNotes_, {newFilesOnly_, &targetExisted_},
                     [&](const TBitmap32& b, std::vector<std::uint8_t>& out) {
    return EncodeGifBytes(b, colorProfile_, TransparentColor, out);
  });
}

TLoadStatus TQELGDIPLoader::SaveTiff(TBitmap32* Bitmap, TQELMetaData* Meta, const QString& FileName) {
  // SaveEncoded clears metadataNotes_ before this encoder fills it.
  return SaveEncoded(Bitmap, FileName, lastError_, metadataNotes_, {newFilesOnly_, &targetExisted_},
                     [&](const TBitmap32& b, std::vector<std::uint8_t>& out) {
    return EncodeTiffBytes(*this, b, Meta, out, metadataNotes_, metadataRepairs_);
  });
}

TLoadStatus TQELGDIPLoader::SaveToStream(TBitmap32* Bitmap, void*, QIODevice* Stream) {
  // A stream save is a JPEG at kDefaultJpegQuality with no metadata.
  return SaveJpegToStream(Bitmap, nullptr, Stream, kDefaultJpegQuality);
}

TLoadStatus TQELGDIPLoader::SaveToFile(TBitmap32* Bitmap, const QString& FileName, void*) {
  lastError_.clear();
  // The folder part of the name; it is created if needed before the save.
  const QString folder = WideExtractFilePath(FileName);
  // A bare name is written in the current folder, which exists.
  if (!folder.isEmpty() && !EnsureDirectory(folder)) {
    lastError_ = QStringLiteral("the folder cannot be created");
    return lsFailed;
  }
  return SaveJpegToFile(Bitmap, nullptr, FileName, kDefaultJpegQuality);
}

TLoadStatus TQELGDIPLoader::EncodePicture(TWriterFormat Format, TBitmap32* Bitmap, TQELMetaData* Meta, int Quality,
                                          QByteArray& Out) {
  lastError_.clear();
  metadataNotes_.clear();
  metadataRepairs_.clear();
  Out.clear();
  try {
    if (!Usable(Bitmap)) {
      lastError_ = QStringLiteral("nothing to save");
      return lsFailed;
    }
    // JPEG goes through EncodeJpegWithMeta, so EXIF and XMP are copied as in SaveJpegToFile.
    if (Format == TWriterFormat::Jpeg)
      return EncodeJpegWithMeta(*this, *Bitmap, Meta, Quality, Out, lastError_, metadataNotes_, metadataRepairs_) ? lsLoaded : lsFailed;
    std::vector<std::uint8_t> bytes;
    codecs::CodecResult r;
    switch (Format) {
      case TWriterFormat::Bmp: r = EncodeBmpBytes(*Bitmap, colorProfile_, bytes); break;
      case TWriterFormat::Png: r = EncodePngBytes(*Bitmap, colorProfile_, bytes); break;
      // GIF is encoded here without a colour key.
      case TWriterFormat::Gif: r = EncodeGifBytes(*Bitmap, colorProfile_, std::nullopt, bytes); break;
      // Tiff and any other format value take the TIFF encoder.
      default: r = EncodeTiffBytes(*this, *Bitmap, Meta, bytes, metadataNotes_, metadataRepairs_); break;
    }
    if (!r) {
      lastError_ = Text(r);
      // A failed encode reports no metadata notes, since nothing was produced.
      metadataNotes_.clear();
      metadataRepairs_.clear();
      return lsFailed;
    }
    Out = QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    return lsLoaded;
  } catch (const std::exception& e) {
    lastError_ = QString::fromUtf8(e.what());
  } catch (...) {
    lastError_ = QStringLiteral("error while saving");
  }
  // After an exception too, notes from a half-finished encode are dropped.
  metadataNotes_.clear();
  metadataRepairs_.clear();
  return lsFailed;
}

TLoadStatus TQELGDIPLoader::WriteEncoded(const QByteArray& Bytes, const QString& FileName) {
  lastError_.clear();
  targetExisted_ = false;
  try {
    // Writes bytes already encoded, such as EncodePicture's, under the same lock, all-or-nothing
    // commit and new-file-only rule as the writers.
    return WriteTarget(FileName, Bytes.constData(), std::size_t(Bytes.size()), lastError_,
                       {newFilesOnly_, &targetExisted_})
               ? lsLoaded
               : lsFailed;
  } catch (const std::exception& e) {
    lastError_ = QString::fromUtf8(e.what());
  } catch (...) {
    lastError_ = QStringLiteral("error while saving");
  }
  return lsFailed;
}
