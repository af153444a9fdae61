#ifndef QELPTV_QELPTV_H_
#define QELPTV_QELPTV_H_
/* The resampling library libqelptv.so: its exported functions and records.
 *
 * Plain C linkage, no name decoration. Pointers are native (64-bit here);
 * every other argument and result is a signed 32-bit integer. The library
 * keeps no state between calls and starts no threads: both resize functions
 * may run on any thread, also at the same time, on distinct buffers.
 *
 * Images are a pointer to the first pixel plus a width and a height. A pixel
 * is 4 bytes, rows follow each other top-down without gaps (width x 4 bytes).
 * ResizeBitmap32 and ResizeBitmap32WithMasterAlpha do not interpret the four
 * bytes: all four channels, alpha included, are filtered alike (no
 * premultiplication). ResizeBitmap32Ex can instead take byte 3 as straight
 * alpha. The caller owns every buffer.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Destination rectangle: output written at (x, y) of the destination image
 * with the rectangle's size; the row length stays the destination's width. */
typedef struct QelRect {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
} QelRect;

/* Interpolation codes. */
enum {
  QEL_INTERP_NEAREST = 1,
  QEL_INTERP_LINEAR = 2,
  QEL_INTERP_CUBIC = 4,    /* Catmull-Rom (Keys, a = -0.5) */
  QEL_INTERP_SUPER = 8,    /* area averaging; reduction only */
  QEL_INTERP_LANCZOS = 16  /* three lobes */
};

/* Composition operators of ResizeBitmap32WithMasterAlpha. 0..5 take plain
 * pixels, 6..11 the same operations on premultiplied pixels. */
enum {
  QEL_COMP_OVER = 0,
  QEL_COMP_IN = 1,
  QEL_COMP_OUT = 2,
  QEL_COMP_ATOP = 3,
  QEL_COMP_XOR = 4,
  QEL_COMP_PLUS = 5,
  QEL_COMP_PREMUL_OFFSET = 6
};

/* Status values of ResizeBitmap32WithMasterAlpha (0 or positive: success). */
enum {
  QEL_STS_NO_ERR = 0,
  QEL_STS_NO_OPERATION = 1,         /* warning: region origin outside the source, nothing written */
  QEL_STS_BAD_ARG = -5,             /* unknown composition operator */
  QEL_STS_SIZE_ERR = -6,            /* a width or height below 1 */
  QEL_STS_NULL_PTR = -8,
  QEL_STS_NO_MEM = -9,
  QEL_STS_RECT_ERR = -13,           /* negative region origin, destination rectangle outside the image */
  QEL_STS_INTERPOLATION_ERR = -22,  /* unknown interpolation code */
  QEL_STS_RESIZE_FACTOR_ERR = -23   /* super-sampling asked to enlarge */
};

/* The library's version record. */
typedef struct QelLibVersionRecord {
  int32_t major;
  int32_t minor;
  int32_t build;
  const char* name;
  const char* version;
  const char* subVersion;
  const char* buildDate;
  const char* callingConvention;
} QelLibVersionRecord;

/* Resamples the source region into the destination (whole image, or the
 * rectangle when dstRect is given). Returns 1 on success (a region origin
 * outside the source writes nothing and also returns 1), 0 when refused; a
 * refused call leaves the destination as it was. */
int32_t ResizeBitmap32(const void* src, int32_t srcWidth, int32_t srcHeight, int32_t regionX,
                       int32_t regionY, int32_t regionWidth, int32_t regionHeight, void* dst,
                       int32_t dstWidth, int32_t dstHeight, const QelRect* dstRect,
                       int32_t interpolation);

/* Resamples as ResizeBitmap32 into a temporary image, premultiplies it by the
 * constant srcAlpha for operators 6..11, then composes it with the
 * destination region (constant alphas srcAlpha and dstAlpha, low byte only)
 * into the destination region. Returns a QEL_STS_ value. */
int32_t ResizeBitmap32WithMasterAlpha(const void* src, int32_t srcWidth, int32_t srcHeight,
                                      int32_t regionX, int32_t regionY, int32_t regionWidth,
                                      int32_t regionHeight, int32_t srcAlpha, void* dst,
                                      int32_t dstWidth, int32_t dstHeight,
                                      const QelRect* dstRect, int32_t dstAlpha,
                                      int32_t interpolation, int32_t compositionOperator);

/* Flags of ResizeBitmap32Ex. */
enum {
  /* Byte 3 of each pixel is straight (not premultiplied) alpha: colours are
   * filtered weighted by it, so that transparent pixels lend no colour to
   * their neighbours, and the output is straight alpha again. A pixel whose
   * alpha comes out 0 is (0, 0, 0, 0). Opaque pictures give the same bytes
   * as without the flag, at the same speed. */
  QEL_RESIZE_ALPHA_WEIGHTED = 1
};

/* ResizeBitmap32 with flags (QEL_RESIZE_ values, or 0 for exactly the
 * behaviour of ResizeBitmap32). Unknown flags are refused (0, nothing
 * written). Added after the other exports: callers bind it when present. */
int32_t ResizeBitmap32Ex(const void* src, int32_t srcWidth, int32_t srcHeight, int32_t regionX,
                         int32_t regionY, int32_t regionWidth, int32_t regionHeight, void* dst,
                         int32_t dstWidth, int32_t dstHeight, const QelRect* dstRect,
                         int32_t interpolation, int32_t flags);

const QelLibVersionRecord* LibVersion(void);

/* Types of the exports, for binding them at run time. */
typedef int32_t (*QelResizeBitmap32Fn)(const void*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                       int32_t, void*, int32_t, int32_t, const QelRect*, int32_t);
typedef int32_t (*QelResizeBitmap32WithMasterAlphaFn)(const void*, int32_t, int32_t, int32_t,
                                                      int32_t, int32_t, int32_t, int32_t, void*,
                                                      int32_t, int32_t, const QelRect*, int32_t,
                                                      int32_t, int32_t);
typedef int32_t (*QelResizeBitmap32ExFn)(const void*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                         int32_t, void*, int32_t, int32_t, const QelRect*, int32_t,
                                         int32_t);
typedef const QelLibVersionRecord* (*QelLibVersionFn)(void);

#ifdef __cplusplus
}
#endif

#endif /* QELPTV_QELPTV_H_ */
