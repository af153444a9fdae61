#pragma once
// CMYK and CIE L*a*b* samples into sRGB pixels, for the decoders of
// pictures stored in those colour models (TIFF, Photoshop).
//
// CMYK goes through the picture's own ICC profile when it has a CMYK one
// (Little CMS, perceptual intent); otherwise through the plain formula
// R = (1 - C)(1 - K) and so on, as readers without colour management show
// it. L*a*b* is converted from D50 through Little CMS. Nothing is printed:
// Little CMS's messages go to a context of our own that drops them.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/bitmap/Bitmap32.h"

namespace codecs {

class SrgbConversion {
 public:
  // CMYK samples; `profile` is the picture's ICC profile (null or empty:
  // none). A profile that is not a CMYK one, or that Little CMS cannot
  // read, leaves the plain formula.
  static SrgbConversion FromCmyk(const uint8_t* profile, size_t profileSize);
  // L*a*b* samples in the ICC encoding: L 0..65535 for 0..100, a and b
  // 0..65535 for -128..127 (0x8080 is 0).
  static SrgbConversion FromLab();

  SrgbConversion(SrgbConversion&&) noexcept;
  SrgbConversion& operator=(SrgbConversion&&) noexcept;
  ~SrgbConversion();

  // `count` pixels of interleaved 16-bit samples (C, M, Y, K with 0 for no
  // ink; or L, a, b) into `out` (B, G, R; alpha set to 255).
  void Convert(const uint16_t* samples, TColor32* out, size_t count) const;

 private:
  struct State;
  explicit SrgbConversion(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace codecs
