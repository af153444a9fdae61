#include "ImageLoader/raw/PackSourceProbe.h"

#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/decoders/Jpeg2000Decoder.h"
#include "ImageLoader/decoders/PhotoshopDecoder.h"
#include "ImageLoader/decoders/StbDecoder.h"
#include "ImageLoader/raw/LibRawDecoder.h"
#include "ImageLoader/raw/PackBackends.h"
#include "platform/names.h"

#include <vector>

namespace {

// Enough of the file for the Photoshop and Targa headers; JPEG 2000 main
// headers are small too, but may follow other boxes.
constexpr std::size_t kHeaderBytes = 64 * 1024;

std::vector<std::uint8_t> Head(const codecs::ByteSource& source) {
  std::vector<std::uint8_t> head(std::size_t(std::min<std::uint64_t>(source.Size(), kHeaderBytes)));
  head.resize(source.ReadAt(0, head.data(), head.size()));
  return head;
}

}  // namespace

bool ProbePackSource(TPictureSource& source, TPackSourceInfo& info) {
  info = TPackSourceInfo{};
  try {
    if (!source.IsOpen()) return false;
    const pack::TPackFormat format = pack::DetectPackFormat(source, source.FileName());
    int w = 0, h = 0;
    switch (format) {
      case pack::TPackFormat::CameraRaw:
        if (pack::PackPluginAvailable(pack::kRawPlugin)) {
          // Where the headers lie: the batch's threads probe a picture
          // before memory is granted to it, and a whole RAW file in memory
          // meanwhile would count against no budget.
          pack::TRawIdentity raw;
          if (pack::IdentifyRawSource(source, raw)) {
            w = raw.Width, h = raw.Height;
            info.HalfWidth = raw.HalfWidth;
            info.HalfHeight = raw.HalfHeight;
            info.RawMemory = raw.Memory;
          }
        }
        break;
      case pack::TPackFormat::Photoshop: {
        const std::vector<std::uint8_t> head = Head(source);
        pack::ReadPhotoshopSize(head.data(), head.size(), w, h);
        break;
      }
      case pack::TPackFormat::Targa: {
        const std::vector<std::uint8_t> head = Head(source);
        pack::ReadTargaSize(head.data(), head.size(), w, h);
        break;
      }
      case pack::TPackFormat::Jpeg2000: {
        const std::vector<std::uint8_t> head = Head(source);
        if (pack::ReadJpeg2000Layout(head.data(), head.size(), info.Jpeg2000))
          w = info.Jpeg2000.Width, h = info.Jpeg2000.Height;
        break;
      }
      default:
        return false;
    }
    info.Format = format;
    if (w > 0 && h > 0) info.Width = w, info.Height = h;
    return true;
  } catch (...) {
    return false;
  }
}
