#include "ImageLoader/codecs/SrgbConversion.h"

#include <lcms2.h>

#include <algorithm>

namespace codecs {

namespace {

void Silent(cmsContext, cmsUInt32Number, const char*) {}

}  // namespace

struct SrgbConversion::State {
  cmsContext context = nullptr;
  cmsHTRANSFORM transform = nullptr;  // null: the plain CMYK formula
  bool lab = false;

  ~State() {
    if (transform) cmsDeleteTransform(transform);
    if (context) cmsDeleteContext(context);
  }

  // A transform from `input` to sRGB (the profiles are closed here).
  bool MakeTransform(cmsHPROFILE input, cmsUInt32Number format, cmsUInt32Number flags) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(context);
    if (input && srgb)
      transform = cmsCreateTransformTHR(context, input, format, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL, flags);
    if (srgb) cmsCloseProfile(srgb);
    if (input) cmsCloseProfile(input);
    return transform != nullptr;
  }
};

SrgbConversion::SrgbConversion(std::unique_ptr<State> state) : state_(std::move(state)) {}
SrgbConversion::SrgbConversion(SrgbConversion&&) noexcept = default;
SrgbConversion& SrgbConversion::operator=(SrgbConversion&&) noexcept = default;
SrgbConversion::~SrgbConversion() = default;

SrgbConversion SrgbConversion::FromCmyk(const uint8_t* profile, size_t profileSize) {
  auto state = std::make_unique<State>();
  if (profile && profileSize > 0 && profileSize <= UINT32_MAX) {
    state->context = cmsCreateContext(nullptr, nullptr);
    if (state->context) {
      cmsSetLogErrorHandlerTHR(state->context, Silent);
      cmsHPROFILE input = cmsOpenProfileFromMemTHR(state->context, profile, cmsUInt32Number(profileSize));
      if (input && cmsGetColorSpace(input) != cmsSigCmykData) {
        cmsCloseProfile(input);
        input = nullptr;
      }
      if (input) state->MakeTransform(input, TYPE_CMYK_16, 0);
    }
  }
  return SrgbConversion(std::move(state));
}

SrgbConversion SrgbConversion::FromLab() {
  auto state = std::make_unique<State>();
  state->lab = true;
  state->context = cmsCreateContext(nullptr, nullptr);
  if (state->context) {
    cmsSetLogErrorHandlerTHR(state->context, Silent);
    // Unoptimised: the fast transform's table is off by several units in
    // colours at the edge of sRGB's reach, and L*a*b* pictures are rare.
    state->MakeTransform(cmsCreateLab4ProfileTHR(state->context, nullptr), TYPE_Lab_16, cmsFLAGS_NOOPTIMIZE);
  }
  return SrgbConversion(std::move(state));
}

void SrgbConversion::Convert(const uint16_t* samples, TColor32* out, size_t count) const {
  if (state_->transform) {
    // In runs, so that the pixel count always fits the interface.
    constexpr size_t kRun = size_t(1) << 20;
    const size_t channels = T_CHANNELS(cmsGetTransformInputFormat(state_->transform));
    for (size_t done = 0; done < count; done += kRun) {
      const size_t n = std::min(kRun, count - done);
      cmsDoTransform(state_->transform, samples + done * channels, out + done, cmsUInt32Number(n));
    }
    for (size_t i = 0; i < count; ++i) out[i] |= 0xFF000000u;
    return;
  }
  // Without a profile the plain formula for CMYK; L*a*b* has no such
  // fallback (Little CMS could not start) and comes out black.
  if (state_->lab) {
    std::fill(out, out + count, 0xFF000000u);
    return;
  }
  for (size_t i = 0; i < count; ++i, samples += 4) {
    const uint64_t white = 65535u - samples[3];
    const auto channel = [white](uint16_t ink) {
      return uint8_t(((65535u - ink) * white / 65535u * 255u + 32767u) / 65535u);
    };
    out[i] = Color32(channel(samples[0]), channel(samples[1]), channel(samples[2]));
  }
}

}  // namespace codecs
