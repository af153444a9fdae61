#include "ImageLoader/loaders/QELGDIPLoader.h"

#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/formats/PictureFormats.h"
#include "ImageLoader/metadata/ExifConvert.h"
#include "ImageLoader/metadata/ExifReader.h"
#include "ImageLoader/metadata/SideStream.h"
#include "core/bitmap/Bitmap32.h"

#include <QBuffer>
#include <QFile>

#include <vector>

namespace {

// The metafile format a file's name claims; Unknown for any other name.
TPictureFormat MetafileOfName(const QString& fileName) {
  const TFormatRow* row = FormatRowOfFile(fileName);
  if (row && (row->Format == TPictureFormat::Emf || row->Format == TPictureFormat::Wmf)) return row->Format;
  return TPictureFormat::Unknown;
}

QString NotSupportedText(const QString& formatName) {
  return QStringLiteral("%1 pictures are not supported on this system").arg(formatName);
}

TLoadStatus Decode(TBitmap32& bitmap, const std::uint8_t* data, std::size_t size) {
  codecs::DecodeOptions options;
  options.maxPixels = DecodePixelLimit();
  const codecs::DecodeResult r = codecs::DecodeImage(data, size, bitmap, options);
  if (!r) {
    const codecs::ImageFormat f = r.info.format;
    if (f == codecs::ImageFormat::Emf || f == codecs::ImageFormat::Wmf)
      SetLoadMessage(NotSupportedText(QLatin1String(codecs::FormatName(f))));
    else
      SetLoadMessage(QString::fromStdString(r.reason));
    return lsFailed;
  }
  if (r.status == codecs::CodecStatus::Partial)
    SetLoadMessage(QStringLiteral("damaged %1 picture: %2")
                       .arg(QLatin1String(codecs::FormatName(r.info.format)), QString::fromStdString(r.reason)));
  bitmap.Resampler = TResampler::Nearest();
  return lsLoaded;
}

}  // namespace

bool TQELGDIPLoader::IsSupported(const QString& FileName) {
  return ReaderClaims(frGeneral, FileName);
}

TLoadStatus TQELGDIPLoader::LoadFromFile(TBitmap32* Bitmap, const QString& FileName, TLoadMode Mode) {
  if (!Bitmap) return lsFailed;
  try {
    std::vector<std::uint8_t> bytes;
    if (!ReadPictureFile(FileName, bytes)) return lsFailed;
    QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer(&raw);
    buffer.open(QIODevice::ReadOnly);
    const TLoadStatus status = LoadFromStream(Bitmap, &buffer, Mode);
    // A metafile variant that our probe does not recognise is still a metafile.
    const TPictureFormat metafile = MetafileOfName(FileName);
    if (status != lsLoaded && metafile != TPictureFormat::Unknown &&
        codecs::ProbeFormat(bytes.data(), bytes.size()) == codecs::ImageFormat::Unknown)
      SetLoadMessage(NotSupportedText(QLatin1String(PictureFormatName(metafile))));
    return status;
  } catch (...) {
    return lsFailed;
  }
}

TLoadStatus TQELGDIPLoader::LoadFromStream(TBitmap32* Bitmap, QIODevice* Stream, TLoadMode) {
  if (!Bitmap || !Stream) return lsFailed;
  try {
    // A buffer is decoded where it lies; any other stream is read whole first.
    if (auto* buffer = qobject_cast<QBuffer*>(Stream)) {
      const QByteArray& data = buffer->data();
      return Decode(*Bitmap, reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size()));
    }
    if (!Stream->seek(0)) return lsFailed;
    const QByteArray data = Stream->readAll();
    return Decode(*Bitmap, reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size()));
  } catch (...) {
    return lsFailed;
  }
}

TLoadStatus TQELGDIPLoader::GetInfo(TQELMetaData* Meta, const QString& FileName, TMetaInfoFlags& Flags) {
  if (!Meta) return lsFailed;
  TLoadStatus result = lsFailed;
  if (Flags & miExif) {
    const TExifItems items = ReadExifItemsFromFile(FileName);
    if (!items.isEmpty()) {
      StoreExifItems(items, *Meta);
      TQELMetaStream(FileName).Read(*Meta);
      result = lsInfoRead;
    }
    // miExif stays set: a later loader may read EXIF again.
  }
  if (Flags & miXmp) {
    result = ServeXmpRequest(Meta, FileName, Flags);
    if (result == lsUnsupported) return result;
  }
  return result;
}
