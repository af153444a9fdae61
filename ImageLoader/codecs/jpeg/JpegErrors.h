#pragma once
// libjpeg error handling that never ends the process and never prints.
//
// libjpeg reports a fatal error by calling error_exit, which must not return;
// ours longjmps back to the setjmp of the function that drives the library.
// Such a function keeps every C++ object with a destructor outside the frame
// that calls setjmp, so the jump skips no destructor. Warnings are counted
// and the first one is kept as text for the log.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace codecs {

struct JpegErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];  // the fatal error, when there was one
  int errorCode;
  int errorNumber;  // the error's first number (a marker, a precision ...)
  // Non-fatal problems: damaged or missing data.
  int warnings;
  int firstWarningCode;
  char firstWarning[JMSG_LENGTH_MAX];
  bool dataEndedEarly;
  // A refusal of our own, reported through error_exit (e.g. too many scans).
  const char* customError;
};

// Sets up `mgr` and returns the pointer to store in cinfo.err.
jpeg_error_mgr* InitJpegErrorManager(JpegErrorManager& mgr);

// Ends the current libjpeg operation with our own reason (longjmps).
[[noreturn]] void JpegFail(j_common_ptr cinfo, const char* reason);

}  // namespace codecs
