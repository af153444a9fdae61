/*
 * Builds small ICC profiles in memory with Little CMS and computes the sRGB pixels that CMYK inks
 * give, with and without a profile. MakeCmykProfile fills a version 4 output profile whose A-to-B0
 * pipeline is identity curves around a table sampled by Sample. Both Make functions call
 * cmsSaveProfileToMem twice: first to learn the size, then to fill a vector of that size.
 * CmykThroughProfile reads the profile bytes back and transforms four 16-bit samples per pixel
 * into BGRA pixels.
 */
#include "tests/ImageLoader/codecs/CmykProfile.h"

#include <lcms2.h>

#include <cmath>

namespace codecs::test {

namespace {

// CMYK to L*a*b*: black ink darkens, cyan ink reddens (a real profile would
// make it blue-green), yellow ink yellows, magenta ink does nothing.
cmsInt32Number Sample(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
  // Magenta, in[1], is never read, so it has no effect on the colour. Each sample is scaled from
  // 0..65535 to 0..1.
  const double c = in[0] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
  cmsCIELab lab;
  // Full cyan with no black gives L = 100 * 1 * 0.6 = 60.
  lab.L = 100 * (1 - k) * (1 - 0.4 * c);
  lab.a = 70 * c;
  lab.b = 70 * y;
  cmsFloat2LabEncoded(out, &lab);
  return 1;
}

}  // namespace

std::vector<uint8_t> MakeCmykProfile() {
  cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(p, 4.3);
  cmsSetDeviceClass(p, cmsSigOutputClass);
  cmsSetColorSpace(p, cmsSigCmykData);
  cmsSetPCS(p, cmsSigLabData);
  cmsPipeline* pipe = cmsPipelineAlloc(nullptr, 4, 3);
  // The table has 9 grid points on each of the 4 ink axes (9^4 = 6561 nodes) and 3 outputs, each
  // node filled by Sample.
  cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
  cmsStageSampleCLut16bit(clut, Sample, nullptr, 0);
  // The shape a version 4 A-to-B table takes: curves, table, curves.
  cmsPipelineInsertStage(pipe, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  cmsPipelineInsertStage(pipe, cmsAT_END, clut);
  cmsPipelineInsertStage(pipe, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsWriteTag(p, cmsSigAToB0Tag, pipe);
  cmsPipelineFree(pipe);
  cmsUInt32Number size = 0;
  // With a null buffer this call only reports the size the bytes need.
  cmsSaveProfileToMem(p, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(p, bytes.data(), &size);
  cmsCloseProfile(p);
  return bytes;
}

std::vector<uint8_t> MakeSrgbProfile() {
  cmsHPROFILE p = cmsCreate_sRGBProfile();
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(p, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(p, bytes.data(), &size);
  cmsCloseProfile(p);
  return bytes;
}

std::vector<TColor32> CmykThroughProfile(const std::vector<uint8_t>& profile, const std::vector<uint16_t>& inks) {
  cmsHPROFILE in = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_CMYK_16, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
  // Each pixel takes four samples, so 8 values give 2 pixels and any leftover samples are ignored.
  std::vector<TColor32> out(inks.size() / 4, 0);
  cmsDoTransform(t, inks.data(), out.data(), cmsUInt32Number(out.size()));
  cmsDeleteTransform(t);
  cmsCloseProfile(srgb);
  cmsCloseProfile(in);
  // Forces the top byte of each pixel to 0xFF, which gives the alpha of 255 that the header
  // promises.
  for (TColor32& c : out) c |= 0xFF000000u;
  return out;
}

TColor32 CmykThroughProfile(const std::vector<uint8_t>& profile, uint16_t c, uint16_t m, uint16_t y, uint16_t k) {
  return CmykThroughProfile(profile, std::vector<uint16_t>{c, m, y, k})[0];
}

TColor32 PlainCmyk(uint16_t c, uint16_t m, uint16_t y, uint16_t k) {
  const auto channel = [k](uint16_t ink) {
    // For C = 200*257 and K = 30*257: 255 * 0.2157 * 0.8824 = 48.5, which rounds to 49.
    return uint8_t(std::lround(255.0 * (1 - ink / 65535.0) * (1 - k / 65535.0)));
  };
  return Color32(channel(c), channel(m), channel(y));
}

}  // namespace codecs::test
