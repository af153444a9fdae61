#include "ImageLoader/codecs/CodecResult.h"

namespace codecs {

const char* StatusName(CodecStatus status) {
  switch (status) {
    case CodecStatus::Ok: return "ok";
    case CodecStatus::Partial: return "partial";
    case CodecStatus::FileMissing: return "file missing";
    case CodecStatus::ReadError: return "read error";
    case CodecStatus::UnknownFormat: return "unknown format";
    case CodecStatus::UnsupportedFormat: return "unsupported format";
    case CodecStatus::Corrupt: return "corrupt";
    case CodecStatus::TooLarge: return "too large";
    case CodecStatus::OutOfMemory: return "out of memory";
    case CodecStatus::InvalidArgument: return "invalid argument";
    case CodecStatus::WriteError: return "write error";
    case CodecStatus::TargetExists: return "target exists";
  }
  return "?";
}

}  // namespace codecs
