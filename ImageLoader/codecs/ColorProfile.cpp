/*
 * Uses Little CMS to bring pixels from a picture's ICC profile into sRGB, and sorts profiles by
 * the colour space their header declares. ToSrgb owns one silenced context and one transform;
 * callers build it, test it as a bool, then Run it over the pixels, in place when input and output
 * pixels have the same size. Grey profiles are applied through a lookup table of 256 entries and
 * RGB and CMYK profiles through a transform over each pixel, while SettleDecodedProfile decides
 * after a decode whether a profile is kept, applied or dropped.
 */
#include "ImageLoader/codecs/ColorProfile.h"

#include <lcms2.h>

#include <cstring>

#include "ImageLoader/codecs/ByteOrder.h"

namespace codecs {

namespace {

// Size of an ICC profile header; anything shorter is never handed to Little CMS.
constexpr size_t kHeaderBytes = 128;

void Silent(cmsContext, cmsUInt32Number, const char*) {}

// One Little CMS context and transform into sRGB, released together.
class ToSrgb {
 public:
  ToSrgb(const uint8_t* profile, size_t size, cmsColorSpaceSignature space, cmsUInt32Number inFormat,
         cmsUInt32Number outFormat, cmsUInt32Number flags) {
    // Every early return leaves transform_ null, so the object tests false; the size cap also
    // keeps the length within the cmsUInt32Number that Little CMS takes.
    if (!profile || size < kHeaderBytes || size > kMaxIccProfileBytes) return;
    context_ = cmsCreateContext(nullptr, nullptr);
    if (!context_) return;
    cmsSetLogErrorHandlerTHR(context_, Silent);
    cmsHPROFILE in = cmsOpenProfileFromMemTHR(context_, profile, cmsUInt32Number(size));
    if (!in) return;
    // The profile must be of the samples' colour model, or the transform
    // would read them as something they are not.
    if (cmsGetColorSpace(in) == space) {
      cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(context_);
      if (srgb) {
        transform_ = cmsCreateTransformTHR(context_, in, inFormat, srgb, outFormat, INTENT_PERCEPTUAL, flags);
        cmsCloseProfile(srgb);
      }
    }
    cmsCloseProfile(in);
  }
  ~ToSrgb() {
    if (transform_) cmsDeleteTransform(transform_);
    if (context_) cmsDeleteContext(context_);
  }
  ToSrgb(const ToSrgb&) = delete;
  ToSrgb& operator=(const ToSrgb&) = delete;

  explicit operator bool() const { return transform_ != nullptr; }
  // Little CMS reads each pixel before it writes it, so input and output
  // may be the same buffer when their pixels are the same size.
  void Run(const void* in, void* out, size_t count) const {
    constexpr size_t kRun = size_t(1) << 20;  // the count must fit the interface
    // Bytes per pixel come from the transform's own formats: TYPE_BGRA_8 gives 1 x (3 + 1) = 4,
    // and TYPE_GRAY_8 gives 1.
    const size_t inBytes = T_BYTES(cmsGetTransformInputFormat(transform_)) *
                           (T_CHANNELS(cmsGetTransformInputFormat(transform_)) +
                            T_EXTRA(cmsGetTransformInputFormat(transform_)));
    const size_t outBytes = T_BYTES(cmsGetTransformOutputFormat(transform_)) *
                            (T_CHANNELS(cmsGetTransformOutputFormat(transform_)) +
                             T_EXTRA(cmsGetTransformOutputFormat(transform_)));
    // Runs of 2^20 pixels: 3,000,000 pixels run as 1,048,576, then 1,048,576, then 902,848.
    for (size_t done = 0; done < count; done += kRun) {
      const size_t n = count - done < kRun ? count - done : kRun;
      cmsDoTransform(transform_, static_cast<const uint8_t*>(in) + done * inBytes,
                     static_cast<uint8_t*>(out) + done * outBytes, cmsUInt32Number(n));
    }
  }

 private:
  cmsContext context_ = nullptr;
  cmsHTRANSFORM transform_ = nullptr;
};

// Grey pixels (B = G = R) through a table of the 256 levels.
bool GreyToSrgb(TBitmap32& bitmap, const uint8_t* profile, size_t size) {
  const ToSrgb convert(profile, size, cmsSigGrayData, TYPE_GRAY_8, TYPE_BGRA_8, 0);
  if (!convert) return false;
  uint8_t levels[256];
  TColor32 table[256];
  // Each of the 256 grey levels is converted once, so each pixel then costs one table lookup,
  // whatever the picture's size.
  for (int i = 0; i < 256; ++i) levels[i] = uint8_t(i);
  convert.Run(levels, table, 256);
  TColor32* p = bitmap.Bits();
  for (size_t i = 0, n = bitmap.PixelCount(); i < n; ++i)
    p[i] = (table[GreenComponent(p[i])] & 0x00FFFFFFu) | (p[i] & 0xFF000000u);
  return true;
}

}  // namespace

IccColourSpace ProfileColourSpace(const uint8_t* profile, size_t size) {
  // Following the ICC header layout, bytes 36 to 39 must hold the file signature and bytes 16 to
  // 19 hold the data colour space, read big-endian.
  if (!profile || size < kHeaderBytes || std::memcmp(profile + 36, "acsp", 4) != 0) return IccColourSpace::Unknown;
  switch (GetBE32(profile + 16)) {
    case cmsSigRgbData: return IccColourSpace::Rgb;
    case cmsSigGrayData: return IccColourSpace::Grey;
    case cmsSigCmykData: return IccColourSpace::Cmyk;
    case cmsSigXYZData: case cmsSigLabData: case cmsSigLuvData: case cmsSigYCbCrData: case cmsSigYxyData:
    case cmsSigHsvData: case cmsSigHlsData: case cmsSigCmyData: case cmsSig2colorData: case cmsSig3colorData:
    case cmsSig4colorData: case cmsSig5colorData: case cmsSig6colorData: case cmsSig7colorData:
    case cmsSig8colorData: case cmsSig9colorData: case cmsSig10colorData: case cmsSig11colorData:
    case cmsSig12colorData: case cmsSig13colorData: case cmsSig14colorData: case cmsSig15colorData:
      return IccColourSpace::Other;
    default:
      return IccColourSpace::Unknown;
  }
}

void SettleDecodedProfile(TBitmap32& bitmap, std::vector<uint8_t>& profile) {
  if (profile.empty()) return;
  if (profile.size() > kMaxIccProfileBytes) {
    profile.clear();
    return;
  }
  switch (ProfileColourSpace(profile.data(), profile.size())) {
    case IccColourSpace::Rgb:
    // RGB profiles travel on with the pixels, and so does a profile whose header cannot be read.
    case IccColourSpace::Unknown:
      return;
    case IccColourSpace::Grey:
      // The profile is cleared below whether or not this conversion ran.
      GreyToSrgb(bitmap, profile.data(), profile.size());
      break;
    case IccColourSpace::Cmyk:
    // CMYK and other spaces cannot describe RGB pixels, so their profile is dropped and the pixels
    // are left as they are.
    case IccColourSpace::Other:
      break;
  }
  profile.clear();
}

bool ConvertToSrgb(TBitmap32& bitmap, const uint8_t* profile, size_t size) {
  if (bitmap.Empty()) return true;
  switch (ProfileColourSpace(profile, size)) {
    case IccColourSpace::Grey: return GreyToSrgb(bitmap, profile, size);
    case IccColourSpace::Rgb: break;
    default: return false;
  }
  // Input and output are both four-byte BGRA, so the transform runs in place, and
  // cmsFLAGS_COPY_ALPHA carries each pixel's alpha through.
  const ToSrgb convert(profile, size, cmsSigRgbData, TYPE_BGRA_8, TYPE_BGRA_8, cmsFLAGS_COPY_ALPHA);
  if (!convert) return false;
  convert.Run(bitmap.Bits(), bitmap.Bits(), bitmap.PixelCount());
  return true;
}

bool ConvertCmykToSrgb(uint8_t* pixels, size_t count, bool inverted, const uint8_t* profile, size_t size) {
  if (ProfileColourSpace(profile, size) != IccColourSpace::Cmyk) return false;
  // Photoshop's inverted CMYK is Little CMS's "reversed" (vanilla) flavour.
  const ToSrgb convert(profile, size, cmsSigCmykData, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, TYPE_BGRA_8, 0);
  if (!convert) return false;
  convert.Run(pixels, pixels, count);
  // Alpha is set to 255 afterwards, because the CMYK input carries none.
  for (size_t i = 0; i < count; ++i) pixels[i * 4 + 3] = 255;
  return true;
}

}  // namespace codecs
