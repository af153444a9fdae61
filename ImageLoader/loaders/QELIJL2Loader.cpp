#include "ImageLoader/loaders/QELIJL2Loader.h"

#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/jpeg/JpegInput.h"
#include "ImageLoader/codecs/jpeg/JpegScale.h"
#include "ImageLoader/formats/PictureFormats.h"
#include "ImageLoader/loaders/WFileStream.h"
#include "core/bitmap/Bitmap32.h"
#include "support/fileutils/wide_files.h"

namespace {

// Every successful ijlInit is followed by ijlFree, whatever happens between.
class TPropsRelease {
 public:
  explicit TPropsRelease(TJpegCoreProperties& props) : props_(props) {}
  ~TPropsRelease() {
    if (props_.Initialised) ijlFree(props_);
  }
  TPropsRelease(const TPropsRelease&) = delete;
  TPropsRelease& operator=(const TPropsRelease&) = delete;

 private:
  TJpegCoreProperties& props_;
};

// Random access over an open stream, for a header read that needs only the
// first segments of the file.
class TDeviceSource final : public codecs::ByteSource {
 public:
  explicit TDeviceSource(QIODevice& dev) : dev_(dev), size_(std::uint64_t(dev.size())) {}
  std::uint64_t Size() const override { return size_; }
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const override {
    if (offset >= size_ || !dev_.seek(qint64(offset))) return 0;
    const qint64 n = dev_.read(static_cast<char*>(buffer), qint64(count));
    return n > 0 ? std::size_t(n) : 0;
  }

 private:
  QIODevice& dev_;
  std::uint64_t size_;
};

bool SizeInRange(qint64 size) { return size > kMinIjlFileBytes && size < kMaxIjlFileBytes; }

QString SizeMessage(qint64 size) {
  return size <= kMinIjlFileBytes ? QStringLiteral("file too small to be a JPEG picture (%1 bytes)").arg(size)
                                  : QStringLiteral("JPEG file too large for the JPEG library (%1 bytes)").arg(size);
}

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
  if (!IjlLoaded()) return false;
  if (!IjlSucceeded(ijlInit(Props))) return false;
  TWFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  const qint64 size = stream.size();
  if (!SizeInRange(size)) {
    SetLoadMessage(SizeMessage(size));
    return false;
  }
  Props.JPGSizeBytes = size;
  Props.JPGBytes.resize(size);
  if (stream.read(Props.JPGBytes.data(), size) != size) {
    SetLoadMessage(QStringLiteral("the file could not be read"));
    return false;
  }
  return !Props.JPGBytes.isNull();
}

TLoadStatus TQELIJL2Loader::LoadFromFile(TBitmap32* Bitmap, const QString& FileName, TLoadMode Mode) {
  if (!Bitmap) return lsFailed;
  TJpegCoreProperties props;
  TPropsRelease release(props);
  if (!ReadJpegFile(FileName, props)) return lsFailed;
  if (!IjlSucceeded(ijlRead(props, IJL_JBUFF_READPARAMS))) {
    SetLoadMessage(QString::fromStdString(props.Message));
    return lsFailed;
  }
  if (Mode > lmPreview) return lsFailed;

  TIjlReadMode readMode = IJL_JBUFF_READWHOLEIMAGE;
  switch (int(Mode)) {
    case lmFull: break;
    case lmReduced:
    case 3:
      // 64-bit products; a hint of 0 or less decodes whole.
      readMode = ReadModeOfScale(codecs::JpegReducedScale(props.JPGWidth, props.JPGHeight, TargetWidth.load(),
                                                          TargetHeight.load()));
      break;
    default: readMode = IJL_JBUFF_READTHUMBNAIL; break;
  }
  props.DIB = Bitmap;
  const std::int32_t status = ijlRead(props, readMode);
  SetLoadMessage(QString::fromStdString(props.Message));
  return IjlSucceeded(status) ? lsLoaded : lsFailed;
}

TLoadStatus TQELIJL2Loader::GetInfo(TQELMetaData* Meta, const QString& FileName, TMetaInfoFlags& Flags) {
  if (!Meta) return lsFailed;
  TLoadStatus result = lsFailed;
  if (Flags & miDimensions) {
    // The same tests as a load (library, file size), but only the header is
    // read: the size is all that is asked.
    if (!IjlLoaded()) return lsFailed;
    TWFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    if (!SizeInRange(stream.size())) return lsFailed;
    codecs::ImageInfo info;
    if (codecs::ReadJpegInfo(TDeviceSource(stream), info)) {
      Meta->Width = info.width;
      Meta->Height = info.height;
      Flags &= TMetaInfoFlags(~miDimensions);
    }
    result = lsInfoRead;
  }
  if (Flags & miXmp) {
    result = ServeXmpRequest(Meta, FileName, Flags);
    if (result == lsUnsupported) return result;
  }
  return result;
}
