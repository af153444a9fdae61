/*
 * Decodes JPEG files through the JPEG library binding, whole, reduced or as the embedded
 * thumbnail, and answers size and XMP requests. ReadJpegSource checks that the library is present,
 * initialises the properties record, checks the file's size range and points the record at the
 * source's bytes without copying. Decode then reads the header parameters, picks a read mode from
 * the request and reads the pixels into the bitmap. TPropsRelease ties ijlFree to the record's
 * Initialised flag, so every exit after ijlInit releases it. ReadInfo reads the pixel size from
 * the header through the codec layer. Stream loading and both savers always answer lsFailed.
 */
#include "ImageLoader/loaders/QELIJL2Loader.h"

#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/jpeg/JpegInput.h"
#include "ImageLoader/codecs/jpeg/JpegScale.h"
#include "ImageLoader/formats/PictureFormats.h"
#include "ImageLoader/loaders/FileStream.h"
#include "core/bitmap/Bitmap32.h"
#include "support/fileutils/wide_files.h"

namespace {

// Every successful ijlInit is followed by ijlFree, whatever happens between.
class TPropsRelease {
 public:
  explicit TPropsRelease(TJpegCoreProperties& props) : props_(props) {}
  ~TPropsRelease() {
    // Frees only a record that ijlInit marked as initialised. A record whose init failed, or whose
    // init never ran, is left alone.
    if (props_.Initialised) ijlFree(props_);
  }
  // Copying is forbidden, because two guards over one record would free it twice.
  TPropsRelease(const TPropsRelease&) = delete;
  TPropsRelease& operator=(const TPropsRelease&) = delete;

 private:
  TJpegCoreProperties& props_;
};

// Both bounds are exclusive. A file of exactly 64 bytes, or of exactly 64 MiB (67108864 bytes), is
// rejected.
bool SizeInRange(qint64 size) { return size > kMinIjlFileBytes && size < kMaxIjlFileBytes; }

QString SizeMessage(qint64 size) {
  // Assumes the size is already out of range. For example, 64 bytes gives the "too small" text,
  // and 70000000 bytes gives the "too large" one.
  return size <= kMinIjlFileBytes ? QStringLiteral("file too small to be a JPEG picture (%1 bytes)").arg(size)
                                  : QStringLiteral("JPEG file too large for the JPEG library (%1 bytes)").arg(size);
}

// k is the reduction divisor. Any value other than 8, 4 or 2, including 1, reads the whole image.
TIjlReadMode ReadModeOfScale(int k) {
  switch (k) {
    case 8: return IJL_JBUFF_READONEEIGHTH;
    case 4: return IJL_JBUFF_READONEQUARTER;
    case 2: return IJL_JBUFF_READONEHALF;
    default: return IJL_JBUFF_READWHOLEIMAGE;
  }
}

}  // namespace

bool TQELIJL2Loader::IsSupported(const QString& FileName) { return ReaderClaims(frJpegLibrary, FileName); }

TLoadStatus TQELIJL2Loader::SaveToStream(TBitmap32*, void*, QIODevice*) { return lsFailed; }
TLoadStatus TQELIJL2Loader::SaveToFile(TBitmap32*, const QString&, void*) { return lsFailed; }
TLoadStatus TQELIJL2Loader::LoadFromStream(TBitmap32*, QIODevice*, TLoadMode) { return lsFailed; }

bool TQELIJL2Loader::ReadJpegFile(const QString& FileName, TJpegCoreProperties& Props) {
  TPictureSource source(FileName);
  if (!ReadJpegSource(source, Props)) return false;
  // The record owns its bytes: the source goes away with this call.
  Props.JPGBytes.detach();
  return true;
}

bool TQELIJL2Loader::ReadJpegSource(TPictureSource& Source, TJpegCoreProperties& Props, QString* Reason) {
  if (!IjlLoaded()) return false;
  // Initialisation comes before the open and size checks, so those failures leave Props
  // initialised. Decode's guard frees it, but a caller without one must call ijlFree itself.
  if (!IjlSucceeded(ijlInit(Props))) return false;
  // An unopened source throws rather than returning false. The Safe wrappers turn the throw into
  // lsUnsupported.
  if (!Source.IsOpen()) throw EFOpenError("Cannot open file " + Source.FileName().toStdString());
  const qint64 size = Source.FileSize();
  // The range test uses the size of the file on disk, not the number of bytes read.
  if (!SizeInRange(size)) {
    if (Reason) *Reason = SizeMessage(size);
    return false;
  }
  // The picture's bytes: up to its end marker, which may come before the
  // file's end.
  if (!Source.ReadAll() || Source.DataSize() == 0) {
    if (Reason) *Reason = QStringLiteral("the file could not be read");
    return false;
  }
  const qint64 read = qint64(Source.DataSize());
  // The count of bytes read, which may be smaller than the file when the end marker comes early.
  Props.JPGSizeBytes = read;
  // The record reads the source's own bytes: no copy.
  Props.JPGBytes = QByteArray::fromRawData(reinterpret_cast<const char*>(Source.Data()), qsizetype(read));
  // Fails when the source has no data pointer, since fromRawData then gives a null array.
  return !Props.JPGBytes.isNull();
}

TLoadStatus TQELIJL2Loader::LoadFromFile(TBitmap32* Bitmap, const QString& FileName, TLoadMode Mode) {
  if (!Bitmap) return lsFailed;
  TPictureSource source(FileName);
  return Decode(source, TDecodeRequest::OfMode(Mode), *Bitmap).Status;
}

TDecodeResult TQELIJL2Loader::Decode(TPictureSource& Source, const TDecodeRequest& Request, TBitmap32& Bitmap) {
  TJpegCoreProperties props;
  // Declared after props, so it is destroyed first and calls ijlFree while props is still alive,
  // on every return path.
  TPropsRelease release(props);
  QString reason;
  if (!ReadJpegSource(Source, props, &reason)) return DecodeFailure(lsFailed, reason);
  // Reads only the header, which gives JPGWidth and JPGHeight before the read mode is chosen.
  if (!IjlSucceeded(ijlRead(props, IJL_JBUFF_READPARAMS)))
    return DecodeFailure(lsFailed, QString::fromStdString(props.Message));
  // Any mode ordered after lmPreview fails, but only after the header has been read.
  if (Request.Mode > lmPreview) return DecodeFailure(lsFailed);

  TDecodeResult result;
  // These are the header's full dimensions, even when a reduced picture or the thumbnail is read.
  result.StoredWidth = props.JPGWidth;
  result.StoredHeight = props.JPGHeight;
  TIjlReadMode readMode = IJL_JBUFF_READWHOLEIMAGE;
  // Switching on int lets the unnamed mode value 3 share the reduced branch. Every other mode that
  // passed the check above reads the embedded thumbnail.
  switch (int(Request.Mode)) {
    case lmFull: break;
    case lmReduced:
    case 3:
      result.Scale = JpegReductionOf(Request, props.JPGWidth, props.JPGHeight);
      // For example, a scale of 8 selects READONEEIGHTH, so a 4000 x 3000 picture arrives as 500 x
      // 375.
      readMode = ReadModeOfScale(result.Scale);
      break;
    default: readMode = IJL_JBUFF_READTHUMBNAIL; break;
  }
  props.DIB = &Bitmap;
  props.MaxPixels = PixelCapOf(Request);
  const std::int32_t status = ijlRead(props, readMode);
  result.Status = IjlSucceeded(status) ? lsLoaded : lsFailed;
  result.Reason = QString::fromStdString(props.Message);
  // A load counts as damaged when the library succeeded but still left a message.
  result.Damaged = result.Loaded() && !result.Reason.isEmpty();
  // After a failure the scale reads 1, so a caller never sees a reduction for pixels that were not
  // read.
  if (!result.Loaded()) result.Scale = 1;
  // The embedded thumbnail is a picture of its own, without the profile.
  if (result.Loaded() && readMode != IJL_JBUFF_READTHUMBNAIL) result.IccProfile = props.IccProfile;
  return result;
}

TLoadStatus TQELIJL2Loader::GetInfo(TQELMetaData* Meta, const QString& FileName, TMetaInfoFlags& Flags) {
  if (!Meta) return lsFailed;
  TPictureSource source(FileName);
  return ReadInfo(source, Meta, Flags);
}

TLoadStatus TQELIJL2Loader::ReadInfo(TPictureSource& Source, TQELMetaData* Meta, TMetaInfoFlags& Flags) {
  if (!Meta) return lsFailed;
  TLoadStatus result = lsFailed;
  if (Flags & miDimensions) {
    // The same tests as a load (library, file size), but only the header is
    // read: the size is all that is asked.
    if (!IjlLoaded()) return lsFailed;
    if (!Source.IsOpen()) throw EFOpenError("Cannot open file " + Source.FileName().toStdString());
    // A size out of range fails the whole call, XMP included.
    if (!SizeInRange(Source.FileSize())) return lsFailed;
    codecs::ImageInfo info;
    // If the header cannot be read, miDimensions stays set for a later loader, yet the answer is
    // still lsInfoRead.
    if (codecs::ReadJpegInfo(Source, info)) {
      Meta->Width = info.width;
      Meta->Height = info.height;
      Flags &= TMetaInfoFlags(~miDimensions);
    }
    result = lsInfoRead;
  }
  if (Flags & miXmp) {
    result = ServeXmpRequest(Meta, Source, Flags);
    if (result == lsUnsupported) return result;
  }
  return result;
}
