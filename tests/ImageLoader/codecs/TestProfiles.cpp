/*
 * Test ICC profiles are built in memory with Little CMS and serialised to bytes. AdobeLike makes
 * the base RGB profile; the large variant adds a raw private tag to it before saving, and the grey
 * profile is built on its own. Save serialises a profile handle and closes it, so each builder
 * must not touch its handle afterwards. HostileProfiles damages the serialised Adobe-like bytes in
 * place or uses generated noise.
 */
#include "tests/ImageLoader/codecs/TestProfiles.h"

#include <lcms2.h>

namespace codecs::test {

namespace {

// The first call passes no buffer and only reports the needed size; the second writes into a
// buffer of exactly that size.
std::vector<uint8_t> Save(cmsHPROFILE p) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(p, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(p, bytes.data(), &size);
  // Save takes ownership of the profile and closes it once serialised.
  cmsCloseProfile(p);
  return bytes;
}

cmsHPROFILE AdobeLike() {
  const cmsCIExyY white{0.3127, 0.3290, 1.0};  // D65
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  // One tone curve serves all three channels.
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(gamma);
  return p;
}

}  // namespace

std::vector<uint8_t> MakeAdobeLikeProfile() { return Save(AdobeLike()); }

std::vector<uint8_t> MakeLargeRgbProfile() {
  cmsHPROFILE p = AdobeLike();
  std::vector<uint8_t> filler(100 * 1024);
  uint32_t x = 12345;
  // A fixed-seed linear congruential step makes the filler the same on every run; each byte is the
  // top byte of the 32-bit state.
  for (uint8_t& b : filler) {
    x = x * 1103515245u + 12345u;
    b = uint8_t(x >> 24);
  }
  cmsWriteRawTag(p, cmsTagSignature(0x70727674), filler.data(), cmsUInt32Number(filler.size()));  // 'prvt'
  return Save(p);
}

std::vector<uint8_t> MakeLinearGreyProfile() {
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), linear);
  cmsFreeToneCurve(linear);
  return Save(p);
}

std::vector<HostileProfile> HostileProfiles() {
  std::vector<HostileProfile> out;
  std::vector<uint8_t> noise(700);
  uint32_t x = 99;
  // Same kind of fixed-seed generator as the filler, giving 700 repeatable bytes.
  for (uint8_t& b : noise) {
    x = x * 1664525u + 1013904223u;
    b = uint8_t(x >> 24);
  }
  out.push_back({"random bytes", noise});
  const std::vector<uint8_t> sound = MakeAdobeLikeProfile();
  // The ICC header takes 128 bytes, so a 200-byte cut ends inside the tag table.
  out.push_back({"cut short", std::vector<uint8_t>(sound.begin(), sound.begin() + 200)});
  std::vector<uint8_t> huge = sound;
  // Bytes 0 to 3 hold the profile size big-endian; they now read 0xFFFFFFF0.
  huge[0] = huge[1] = huge[2] = 0xFF;
  huge[3] = 0xF0;
  out.push_back({"header claims 4 GB", huge, true});
  // A tag table that claims more tags than there are bytes.
  std::vector<uint8_t> tags = sound;
  // Bytes 128 and 129 are the high bytes of the big-endian tag count, so it claims at least
  // 0x7F7F0000 tags.
  tags[128] = tags[129] = 0x7F;
  out.push_back({"tag count beyond the end", tags});
  out.push_back({"a few bytes", {'I', 'C', 'C', 0, 1, 2}});
  return out;
}

}  // namespace codecs::test
