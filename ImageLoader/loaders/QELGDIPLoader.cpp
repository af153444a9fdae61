/*
 * Decodes pictures by their content through the codec layer, at their own size, and reads EXIF and
 * XMP metadata for the loader interface. LoadFromFile wraps the file in a picture source and
 * passes through Decode. Decode and LoadFromStream both end in DecodeBytes, which turns the
 * codec's result into a TDecodeResult. Decode reads the whole source first. When decoding fails on
 * a file whose name claims EMF or WMF and whose content no probe recognises, Decode replaces the
 * reason with the not-supported text. ReadInfo reads EXIF through a device over the open source
 * and hands XMP to the shared ServeXmpRequest.
 */
#include "ImageLoader/loaders/QELGDIPLoader.h"

#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/codecs/SourceDevice.h"
#include "ImageLoader/formats/PictureFormats.h"
#include "ImageLoader/metadata/ExifConvert.h"
#include "ImageLoader/metadata/ExifReader.h"
#include "ImageLoader/metadata/SideStream.h"
#include "core/bitmap/Bitmap32.h"

#include <QBuffer>

#include <vector>

namespace {

// The metafile format a file's name claims; Unknown for any other name.
TPictureFormat MetafileOfName(const QString& fileName) {
  const TFormatRow* row = FormatRowOfFile(fileName);
  // A name missing from the format table gives a null row, which also yields Unknown.
  if (row && (row->Format == TPictureFormat::Emf || row->Format == TPictureFormat::Wmf)) return row->Format;
  return TPictureFormat::Unknown;
}

QString NotSupportedText(const QString& formatName) {
  return QStringLiteral("%1 pictures are not supported on this system").arg(formatName);
}

// A failed decode returns a result that keeps its default status, with only a reason set. A
// partial decode counts as loaded.
TDecodeResult DecodeBytes(TBitmap32& bitmap, const std::uint8_t* data, std::size_t size, std::int64_t maxPixels) {
  codecs::DecodeOptions options;
  options.maxPixels = maxPixels;
  const codecs::DecodeResult r = codecs::DecodeImage(data, size, bitmap, options);
  TDecodeResult result;
  if (!r) {
    // The format the codec detected chooses the failure text. An EMF or WMF it identified gets the
    // not-supported sentence, and every other format keeps the codec's own reason.
    const codecs::ImageFormat f = r.info.format;
    if (f == codecs::ImageFormat::Emf || f == codecs::ImageFormat::Wmf)
      result.Reason = NotSupportedText(QLatin1String(codecs::FormatName(f)));
    else
      result.Reason = QString::fromStdString(r.reason);
    return result;
  }
  // The pixels decoded before the damage are kept and reported as loaded. The result is marked
  // Damaged, and the reason names the format and adds the codec's reason.
  if (r.status == codecs::CodecStatus::Partial) {
    result.Damaged = true;
    result.Reason = QStringLiteral("damaged %1 picture: %2")
                        .arg(QLatin1String(codecs::FormatName(r.info.format)), QString::fromStdString(r.reason));
  }
  bitmap.Resampler = TResampler::Nearest();
  result.Status = lsLoaded;
  // Copies the profile bytes into a QByteArray, so the result stays valid after the codec result r
  // is gone.
  result.IccProfile = QByteArray(reinterpret_cast<const char*>(r.iccProfile.data()), qsizetype(r.iccProfile.size()));
  // Decoded at its own size.
  result.StoredWidth = bitmap.Width();
  result.StoredHeight = bitmap.Height();
  return result;
}

}  // namespace

bool TQELGDIPLoader::IsSupported(const QString& FileName) {
  return ReaderClaims(frGeneral, FileName);
}

TLoadStatus TQELGDIPLoader::LoadFromFile(TBitmap32* Bitmap, const QString& FileName, TLoadMode Mode) {
  if (!Bitmap) return lsFailed;
  TPictureSource source(FileName);
  // The mode reaches the decode only through the pixel cap of its request. The picture itself is
  // never scaled.
  return Decode(source, TDecodeRequest::OfMode(Mode), *Bitmap).Status;
}

TDecodeResult TQELGDIPLoader::Decode(TPictureSource& Source, const TDecodeRequest& Request, TBitmap32& Bitmap) {
  try {
    QString reason;
    // A source that cannot be read fails with its own reason before the codec sees any bytes.
    if (!Source.ReadAll(&reason)) return DecodeFailure(lsFailed, reason);
    TDecodeResult result = DecodeBytes(Bitmap, Source.Data(), Source.DataSize(), PixelCapOf(Request));
    // A metafile variant that our probe does not recognise is still a metafile.
    const TPictureFormat metafile = MetafileOfName(Source.FileName());
    // Only a failed decode of unrecognised content is renamed. A file named .emf that holds a
    // broken PNG keeps the codec's PNG reason, and one that holds a good PNG loads.
    if (!result.Loaded() && metafile != TPictureFormat::Unknown &&
        codecs::ProbeFormat(Source.Data(), Source.DataSize()) == codecs::ImageFormat::Unknown)
      result.Reason = NotSupportedText(QLatin1String(PictureFormatName(metafile)));
    return result;
  } catch (...) {
    // Any exception becomes a plain lsFailed with no reason.
    return DecodeFailure(lsFailed);
  }
}

TLoadStatus TQELGDIPLoader::LoadFromStream(TBitmap32* Bitmap, QIODevice* Stream, TLoadMode) {
  if (!Bitmap || !Stream) return lsFailed;
  try {
    // A buffer is decoded where it lies; any other stream is read whole first.
    const std::int64_t cap = DecodePixelLimit();
    // For a QBuffer, decodes straight from its byte array, whatever its position, without copying.
    if (auto* buffer = qobject_cast<QBuffer*>(Stream)) {
      const QByteArray& data = buffer->data();
      return DecodeBytes(*Bitmap, reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size()),
                         cap)
          .Status;
    }
    // Any other stream must seek back to its start. A device whose seek fails is refused before
    // anything is read.
    if (!Stream->seek(0)) return lsFailed;
    const QByteArray data = Stream->readAll();
    return DecodeBytes(*Bitmap, reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size()), cap)
        .Status;
  } catch (...) {
    return lsFailed;
  }
}

TLoadStatus TQELGDIPLoader::GetInfo(TQELMetaData* Meta, const QString& FileName, TMetaInfoFlags& Flags) {
  if (!Meta) return lsFailed;
  TPictureSource source(FileName);
  return ReadInfo(source, Meta, Flags);
}

TLoadStatus TQELGDIPLoader::ReadInfo(TPictureSource& Source, TQELMetaData* Meta, TMetaInfoFlags& Flags) {
  if (!Meta) return lsFailed;
  TLoadStatus result = lsFailed;
  // EXIF is read only from an open source. An unopened source leaves the item list empty, so the
  // result stays lsFailed.
  if (Flags & miExif) {
    TExifItems items;
    if (Source.IsOpen()) {
      codecs::SourceDevice device(Source);
      items = ReadExifItems(device);
    }
    if (!items.isEmpty()) {
      StoreExifItems(items, *Meta);
      // The side stream of the file name is read only when EXIF items were found.
      TQELMetaStream(Source.FileName()).Read(*Meta);
      result = lsInfoRead;
    }
    // miExif stays set: a later loader may read EXIF again.
  }
  if (Flags & miXmp) {
    // ServeXmpRequest answers lsInfoRead even when no packet is present. So with miXmp set, its
    // answer replaces the EXIF outcome.
    result = ServeXmpRequest(Meta, Source, Flags);
    if (result == lsUnsupported) return result;
  }
  return result;
}
