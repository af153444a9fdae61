#pragma once
// RGB and grey ICC profiles made with Little CMS for the colour tests, and
// damaged ones as hostile files carry them.
#include <cstdint>
#include <vector>

namespace codecs::test {

// Adobe RGB (1998)'s primaries and white with a 2.2 gamma: colours stored
// in it look washed out when read as sRGB.
std::vector<uint8_t> MakeAdobeLikeProfile();
// The same with a private tag of about 100 KB: more than one JPEG segment holds.
std::vector<uint8_t> MakeLargeRgbProfile();
// A grey profile with a linear tone curve (D50 white): mid-grey 128 is a
// light grey in sRGB.
std::vector<uint8_t> MakeLinearGreyProfile();

// Profiles no reader should trust: random bytes, a sound profile cut short,
// one whose header claims 4 GB, one whose tag table runs past its end, and
// a few bytes.
struct HostileProfile {
  const char* name;
  std::vector<uint8_t> bytes;
  // Little CMS reads it all the same (the 4 GB claim: everything it needs
  // is there).
  bool readable = false;
};
std::vector<HostileProfile> HostileProfiles();

}  // namespace codecs::test
