/*
 * Checks the arguments of a resize call and turns them into a ResampleJob. The output area is the
 * whole destination, or dstRect when one is given. Scale factors are output size over region size,
 * computed in the requested precision. The job points at the area's first output pixel.
 */
#include "qelptv/request.h"

#include "qelptv/kernels.h"

namespace qelptv {

int PrepareJob(const ResizeArgs& a, FactorPrecision precision, ResampleJob* job) {
  if (!a.src || !a.dst) return QEL_STS_NULL_PTR;
  if (a.srcWidth < 1 || a.srcHeight < 1 || a.regionWidth < 1 || a.regionHeight < 1 ||
      a.dstWidth < 1 || a.dstHeight < 1)
    return QEL_STS_SIZE_ERR;

  int32_t outX = 0, outY = 0, outW = a.dstWidth, outH = a.dstHeight;
  if (a.dstRect) {
    outX = a.dstRect->x;
    outY = a.dstRect->y;
    outW = a.dstRect->width;
    outH = a.dstRect->height;
    if (outW < 1 || outH < 1) return QEL_STS_SIZE_ERR;
    // Writing outside the caller's image would corrupt memory that is not ours.
    if (outX < 0 || outY < 0 || int64_t(outX) + outW > a.dstWidth ||
        int64_t(outY) + outH > a.dstHeight)
      return QEL_STS_RECT_ERR;
  }
  if (a.regionX < 0 || a.regionY < 0) return QEL_STS_RECT_ERR;

  Method method;
  if (!MethodFromCode(a.interpolation, &method)) return QEL_STS_INTERPOLATION_ERR;

  double fx, fy;
  // Single precision divides in float and only then widens, so the float rounding stays in the
  // stored factor.
  if (precision == FactorPrecision::kSingle) {
    fx = double(float(outW) / float(a.regionWidth));
    fy = double(float(outH) / float(a.regionHeight));
  } else {
    fx = double(outW) / double(a.regionWidth);
    fy = double(outH) / double(a.regionHeight);
  }
  if (method == Method::kSuper && (fx > 1.0 || fy > 1.0)) return QEL_STS_RESIZE_FACTOR_ERR;

  // This comes after the interpolation and factor checks, so a bad code or factor is reported even
  // when nothing would be written.
  if (a.regionX >= a.srcWidth || a.regionY >= a.srcHeight) return QEL_STS_NO_OPERATION;

  job->src = static_cast<const uint8_t*>(a.src);
  job->srcWidth = a.srcWidth;
  job->srcHeight = a.srcHeight;
  job->regionX = a.regionX;
  job->regionY = a.regionY;
  job->regionWidth = a.regionWidth;
  job->regionHeight = a.regionHeight;
  // Rows are packed at 4 bytes per pixel. For example, outX 2, outY 1 and dstWidth 10 start the
  // output 40 + 8 = 48 bytes in.
  job->outStride = ptrdiff_t(a.dstWidth) * 4;
  job->out = static_cast<uint8_t*>(a.dst) + ptrdiff_t(outY) * job->outStride + ptrdiff_t(outX) * 4;
  job->outWidth = outW;
  job->outHeight = outH;
  job->factorX = fx;
  job->factorY = fy;
  job->method = FallbackMethod(method, a.srcWidth, a.srcHeight);
  return QEL_STS_NO_ERR;
}

}  // namespace qelptv
