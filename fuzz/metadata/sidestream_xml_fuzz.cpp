// The side stream's XML on any bytes; what it yields must come back the same
// through the written form.
#include "ImageLoader/metadata/MetaData.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool Writable(const QString& text) {
  for (QChar c : text) {
    const ushort u = c.unicode();
    if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF ||
        c.isSurrogate())
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TQELMetaData meta;
  meta.ReadSideStreamXml(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
  if (!Writable(meta.Comment)) return 0;
  TQELMetaData back;
  back.Interest = 12345;
  back.ReadSideStreamXml(meta.SideStreamXml());
  if (back.Interest != meta.Interest || back.Comment != meta.Comment) std::abort();
  return 0;
}
