/*
 * Routes libjpeg's error callbacks into a JpegErrorManager. A fatal error stores its text and code
 * and longjmps to mgr.jump, warnings are counted with the first one kept, and nothing is printed.
 * InitJpegErrorManager must run before the library is used, and the driving function must call
 * setjmp on mgr.jump before any library call that can fail.
 */
#include "ImageLoader/codecs/jpeg/JpegErrors.h"

#include <cstring>

#include <jerror.h>

namespace codecs {

namespace {

JpegErrorManager& Manager(j_common_ptr cinfo) {
  // pub is the first member, so the library's pointer is the manager's.
  return *reinterpret_cast<JpegErrorManager*>(cinfo->err);
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  JpegErrorManager& mgr = Manager(cinfo);
  if (mgr.customError) {
    std::snprintf(mgr.message, sizeof mgr.message, "%s", mgr.customError);
    // -1 sets our own refusals apart from libjpeg's message codes.
    mgr.errorCode = -1;
  } else {
    (*cinfo->err->format_message)(cinfo, mgr.message);
    mgr.errorCode = cinfo->err->msg_code;
    mgr.errorNumber = cinfo->err->msg_parm.i[0];
  }
  std::longjmp(mgr.jump, 1);
}

void EmitMessage(j_common_ptr cinfo, int level) {
  // libjpeg passes -1 for warnings and 0 or more for trace levels.
  if (level >= 0) return;  // trace output: never wanted
  JpegErrorManager& mgr = Manager(cinfo);
  const int code = cinfo->err->msg_code;
  // Harmless oddities of otherwise sound files.
  if (code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM) return;
  if (code == JWRN_JPEG_EOF) mgr.dataEndedEarly = true;
  if (mgr.warnings++ == 0) {
    mgr.firstWarningCode = code;
    (*cinfo->err->format_message)(cinfo, mgr.firstWarning);
  }
  cinfo->err->num_warnings++;
}

void OutputMessage(j_common_ptr) {}

}  // namespace

jpeg_error_mgr* InitJpegErrorManager(JpegErrorManager& mgr) {
  // Clearing first zeroes the counters, flags and customError, which jpeg_std_error does not set.
  std::memset(&mgr, 0, sizeof mgr);
  jpeg_std_error(&mgr.pub);
  mgr.pub.error_exit = ErrorExit;
  mgr.pub.emit_message = EmitMessage;
  mgr.pub.output_message = OutputMessage;
  return &mgr.pub;
}

void JpegFail(j_common_ptr cinfo, const char* reason) {
  Manager(cinfo).customError = reason;
  ErrorExit(cinfo);
}

}  // namespace codecs
