#include "ImageLoader/codecs/CodecResult.h"

namespace codecs {

std::string WithLibraryText(std::string ours, std::string_view library) {
  if (library.empty()) return ours;
  ours += kLibraryTextMark;
  // A library text never carries a mark of its own into the split.
  for (char c : library) ours += c == kLibraryTextMark ? ' ' : c;
  return ours;
}

ReasonTexts SplitReason(std::string_view reason) {
  const size_t mark = reason.find(kLibraryTextMark);
  if (mark == std::string_view::npos) return {std::string(reason), {}};
  // Text composed around a reason ("damaged TIFF picture: <reason>") keeps
  // whatever followed the library's words out of them: only the part up to
  // the next mark is the library's.
  return {std::string(reason.substr(0, mark)), std::string(reason.substr(mark + 1))};
}

}  // namespace codecs
