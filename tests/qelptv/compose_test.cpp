// ResizeBitmap32WithMasterAlpha: resample, optional premultiply by the
// source's constant alpha, then compose with the destination region.
#include <gtest/gtest.h>

#include "qelptv/qelptv.h"
#include "tests/qelptv/reference.h"

using reftest::Image;

namespace {

Image Filled(int w, int h, uint8_t v) { return reftest::MakeImage(w, h, v); }

// Always resamples the whole source (origin 0,0 at full size) into `dst`, or into `rect` when one
// is given; `srcAlpha` and `dstAlpha` are the constant alphas of the two images, and the export's
// status comes back unchanged.
int Compose(const Image& src, int srcAlpha, Image* dst, const QelRect* rect, int dstAlpha, int code, int op) {
  return ResizeBitmap32WithMasterAlpha(src.px.data(), src.width, src.height, 0, 0, src.width, src.height,
                                       srcAlpha, dst->px.data(), dst->width, dst->height, rect, dstAlpha,
                                       code, op);
}

// Constant images A = 200 (alpha 128) over B = 100 (alpha 255 or 64): every
// byte of the result follows the operator's formula.
TEST(ResizeBitmap32WithMasterAlpha, OperatorsOnConstantImages) {
  // One operator case: the operator, the destination's constant alpha, the value every result byte
  // must equal, and a formula string that only serves as the failure message.
  struct Expect {
    int op, dstAlpha, want;
    const char* formula;
  };
  // Worked OVER row: (25600 + 12700) / 255 = 150.2, kept as 150. The 255 + 256*7 row must match
  // plain PLUS with alpha 255, since only its low byte, 255, is read.
  const Expect cases[] = {
      {QEL_COMP_OVER, 255, 150, "(200*128 + 100*255*127/255) / 255"},
      {QEL_COMP_IN, 255, 100, "200*128/255"},
      {QEL_COMP_OUT, 255, 0, "200*128*(255-255)"},
      {QEL_COMP_OUT, 64, 75, "200*128/255 * 191/255"},
      {QEL_COMP_ATOP, 64, 38, "200*128*64/255^2 + 100*64*127/255^2"},
      {QEL_COMP_XOR, 64, 88, "200*128*191/255^2 + 100*64*127/255^2"},
      {QEL_COMP_PLUS, 255, 200, "200*128/255 + 100"},
      {QEL_COMP_PLUS, 255 + 256 * 7, 200, "only the low byte of an alpha counts"},
      // Premultiplied: A is first scaled by its alpha (200*128/255 = 100).
      {6 + QEL_COMP_OVER, 255, 150, "100 + 100*127/255"},
      {6 + QEL_COMP_IN, 64, 25, "100*64/255"},
      {6 + QEL_COMP_OUT, 64, 75, "100*191/255"},
      {6 + QEL_COMP_ATOP, 64, 75, "100*64/255 + 100*127/255"},
      {6 + QEL_COMP_XOR, 64, 125, "100*191/255 + 100*127/255"},
      {6 + QEL_COMP_PLUS, 64, 200, "100 + 100"},
  };
  // The 12x10 source halves into the 6x5 destination. Because the source is constant, the
  // resampled source should stay 200 wherever it lands, so each result depends only on the
  // operator.
  const Image src = Filled(12, 10, 200);
  for (const Expect& e : cases) {
    // A fresh destination for each case, because every compose overwrites it.
    Image dst = Filled(6, 5, 100);
    // Interpolation code 2 with a source alpha of 128 throughout; the formula string is printed if
    // the call itself fails.
    ASSERT_EQ(Compose(src, 128, &dst, nullptr, e.dstAlpha, 2, e.op), QEL_STS_NO_ERR) << e.formula;
    // Every byte, byte 3 included, must equal the case's value.
    for (uint8_t b : dst.px) ASSERT_EQ(b, e.want) << "operator " << e.op << ": " << e.formula;
  }
  // Plus saturates.
  Image dst = Filled(6, 5, 100);
  // With a source alpha of 255, 200 + 100 = 300, which must clamp to 255.
  ASSERT_EQ(Compose(src, 255, &dst, nullptr, 255, 2, QEL_COMP_PLUS), QEL_STS_NO_ERR);
  for (uint8_t b : dst.px) ASSERT_EQ(b, 255);
}

// With both alphas at 255, OVER gives A*255/255 + B*0, so the result must be byte-for-byte what
// ResizeBitmap32 writes into an identical destination.
TEST(ResizeBitmap32WithMasterAlpha, OpaqueOverIsThePlainResize) {
  const Image src = reftest::NoiseImage(30, 20, 6);
  Image composed = Filled(50, 40, 9);
  const QelRect rect{5, 6, 15, 10};  // factors exact in single precision too
  ASSERT_EQ(Compose(src, 255, &composed, &rect, 255, 4, QEL_COMP_OVER), QEL_STS_NO_ERR);
  Image plain = Filled(50, 40, 9);
  // ResizeBitmap32 reports success as 1, not as a QEL status.
  ASSERT_EQ(ResizeBitmap32(src.px.data(), 30, 20, 0, 0, 30, 20, plain.px.data(), 50, 40, &rect, 4), 1);
  EXPECT_EQ(composed.px, plain.px);
}

TEST(ResizeBitmap32WithMasterAlpha, RefusalsReturnTheStatusAndLeaveTheDestination) {
  const Image src = reftest::NoiseImage(30, 20, 6);
  struct Refusal {
    const char* what;
    int code, op, status;
    QelRect rect;
  };
  // Each rule is broken once. Code 8 may not enlarge, and a rectangle 31 wide exceeds the region's
  // 30. A rectangle at x 35 that is 10 wide ends at 45, past the 40-pixel destination. A rectangle
  // of height 0 is empty.
  const Refusal cases[] = {
      {"super-sampling enlarging", 8, 0, QEL_STS_RESIZE_FACTOR_ERR, {0, 0, 31, 10}},
      {"unknown interpolation", 5, 0, QEL_STS_INTERPOLATION_ERR, {0, 0, 10, 10}},
      {"unknown operator", 2, 12, QEL_STS_BAD_ARG, {0, 0, 10, 10}},
      {"negative operator", 2, -1, QEL_STS_BAD_ARG, {0, 0, 10, 10}},
      {"rectangle outside", 2, 0, QEL_STS_RECT_ERR, {35, 0, 10, 10}},
      {"empty rectangle", 2, 0, QEL_STS_SIZE_ERR, {0, 0, 10, 0}},
  };
  for (const Refusal& r : cases) {
    // A new sentinel-filled destination per case, so every refusal is checked on its own for
    // leaving all bytes at 0x77.
    Image dst = Filled(40, 40, 0x77);
    EXPECT_EQ(Compose(src, 200, &dst, &r.rect, 100, r.code, r.op), r.status) << r.what;
    for (uint8_t b : dst.px) ASSERT_EQ(b, 0x77) << r.what;
  }
  Image dst = Filled(40, 40, 0x77);
  // A region width of 0 is a size error even without a rectangle.
  EXPECT_EQ(ResizeBitmap32WithMasterAlpha(src.px.data(), 30, 20, 0, 0, 0, 20, 200, dst.px.data(), 40, 40,
                                          nullptr, 100, 2, 0),
            QEL_STS_SIZE_ERR);
  EXPECT_EQ(ResizeBitmap32WithMasterAlpha(nullptr, 30, 20, 0, 0, 30, 20, 200, dst.px.data(), 40, 40, nullptr,
                                          100, 2, 0),
            QEL_STS_NULL_PTR);
  // A region origin outside the source resamples nothing, so nothing is composed.
  EXPECT_EQ(ResizeBitmap32WithMasterAlpha(src.px.data(), 30, 20, 30, 0, 5, 5, 200, dst.px.data(), 40, 40,
                                          nullptr, 100, 2, 0),
            QEL_STS_NO_OPERATION);
  // The three direct calls above share one destination, and it must still hold only 0x77.
  for (uint8_t b : dst.px) ASSERT_EQ(b, 0x77);
}

}  // namespace
