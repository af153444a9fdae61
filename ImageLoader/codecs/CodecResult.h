#pragma once
// Outcome of every codec call: a status the loaders map onto their status
// bytes, and a short English reason for the event log.
#include <cstdint>
#include <string>
#include <string_view>

namespace codecs {

enum class CodecStatus : uint8_t {
  Ok,                 // decoded completely, or written
  Partial,            // decoded, but the data was damaged or ended early: the
                      // picture is whole in size, the missing parts filled in
  FileMissing,        // no such file
  ReadError,          // the file exists but could not be read
  UnknownFormat,      // the content matches no format we know
  UnsupportedFormat,  // a format (or variant) we recognise but do not decode
  Corrupt,            // damaged or invalid data; nothing usable
  TooLarge,           // dimensions over the pixel cap or the format's limits
  OutOfMemory,
  InvalidArgument,    // e.g. an empty bitmap handed to an encoder
  WriteError,         // the output could not be written
  TargetExists,       // a new file was to be written, and its name was taken meanwhile
};

// A reason is shown to the user, so it is a sentence of ours. A library's
// own message (libtiff's "TIFFFillStrip: Read error on strip 0; ..."),
// useful to whoever looks into a file, travels behind it after
// kLibraryTextMark: WithLibraryText joins the two, SplitReason takes them
// apart again. Whoever shows a reason shows its text; the library's words
// go to the detailed log only.
inline constexpr char kLibraryTextMark = '\x1f';
std::string WithLibraryText(std::string ours, std::string_view library);
struct ReasonTexts {
  std::string text;     // ours
  std::string library;  // empty when the library said nothing
};
ReasonTexts SplitReason(std::string_view reason);

struct CodecResult {
  CodecStatus status = CodecStatus::Ok;
  // Empty for Ok; otherwise what went wrong (or, for Partial, what is missing).
  std::string reason;

  // Ok and Partial both mean: there is a picture (or the file was written).
  bool Succeeded() const { return status == CodecStatus::Ok || status == CodecStatus::Partial; }
  explicit operator bool() const { return Succeeded(); }

  static CodecResult Success() { return {}; }
  static CodecResult Failure(CodecStatus status, std::string reason) {
    return CodecResult{status, std::move(reason)};
  }
};

}  // namespace codecs
