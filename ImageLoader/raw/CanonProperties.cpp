/*
 * Builds the camera-property EXIF items for a Canon RAW picture and stores them in the metadata
 * object. CanonPropertyItems looks up each tag in the file's own items with FindItem and appends
 * it unchanged when present. Otherwise it makes a new item from the LibRaw identity, converted to
 * EXIF units and types. A positive EXIF FNumber or exposure time is preferred over LibRaw's when
 * deriving the items the file lacks, so those agree with the copied ones. StoreCanonProperties
 * then converts each item into a tag and its parsed field.
 */
#include "ImageLoader/raw/CanonProperties.h"

#include "ImageLoader/metadata/ExifConvert.h"
#include "ImageLoader/raw/ExifDate.h"
#include "ImageLoader/raw/ExifItemValues.h"
#include "ImageLoader/raw/LibRawDecoder.h"

#include <cmath>
#include <ctime>
#include <numeric>
#include <optional>

namespace pack {

namespace {

constexpr std::uint16_t kMake = 271, kModel = 272, kDateTime = 306, kOrientation = 274, kIso = 34855,
                        kFNumber = 33437, kAperture = 37378, kShutter = 37377, kExposure = 33434,
                        kFocal = 37386, kWhiteBalance = 41987, kColorSpace = 40961, kFlash = 37385,
                        kSceneCapture = 41990, kDateTimeOriginal = 36867;

// Empty when the tag is absent or its type holds no number; a rational with a zero denominator
// reads as 0, which the callers' > 0 tests reject.
std::optional<double> Real(const TExifItems& exif, std::uint16_t tag) {
  if (const TExifItem* i = FindItem(exif, tag)) return FirstReal(*i);
  return std::nullopt;
}

// A date text in the EXIF form, from a text that holds a date.
QByteArray NormalisedDate(const QByteArray& text) {
  int v[6];
  // Empty when SplitExifDate rejects the text, such as an all-zero date or month 13; "2009-07-14
  // 18:30:05" becomes "2009:07:14 18:30:05".
  if (!SplitExifDate(text, v)) return {};
  return FormatExifDateTime(v[0], v[1], v[2], v[3], v[4], v[5]);
}

QByteArray DateText(const TExifItems& exif, std::time_t timestamp) {
  // DateTimeOriginal is tried before DateTime, and a tag whose text holds no valid date falls
  // through to the next, then to LibRaw's timestamp.
  for (std::uint16_t tag : {kDateTimeOriginal, kDateTime})
    if (const TExifItem* i = FindItem(exif, tag))
      if (QByteArray d = NormalisedDate(AsciiText(*i)); !d.isEmpty()) return d;
  std::tm local{};
  // A timestamp of 0 or less means none; localtime_r counts years from 1900 and months from 0,
  // hence the +1900 and +1.
  if (timestamp > 0 && localtime_r(&timestamp, &local))
    return FormatExifDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                              local.tm_sec);
  return {};
}

// A positive real as a rational with the given denominator.
TExifItem Rational(std::uint16_t tag, double v, std::uint32_t denominator) {
  // Rounded to the nearest 1/denominator: f/5.6 with 10 is 56/10, and the aperture value
  // 2·log2(5.6) ≈ 4.970 with 100 is 497/100.
  return RationalItem(tag, std::uint32_t(std::lround(v * denominator)), denominator);
}

}  // namespace

void ExposureTimeRational(double seconds, std::uint32_t& numerator, std::uint32_t& denominator) {
  // Times under a second within 1% of some 1/n become 1/n: 0.0166 s has inverse 60.24, which
  // rounds to 60, off by 0.4%, giving 1/60.
  if (seconds > 0 && seconds < 1) {
    const double inverse = 1 / seconds;
    const double n = std::round(inverse);
    // n up to 4e9 still fits the uint32_t denominator.
    if (n >= 1 && n <= 4e9 && std::fabs(n - inverse) <= inverse * 0.01) {
      numerator = 1;
      denominator = std::uint32_t(n);
      return;
    }
  }
  // Otherwise microseconds, capped at 4000 s so 4e9 fits the numerator: 2.5 s is 2500000/1000000,
  // reduced by gcd 500000 to 5/2; zero or negative gives 0/1.
  const double micro = std::round(std::min(seconds, 4000.0) * 1e6);
  std::uint64_t num = micro > 0 ? std::uint64_t(micro) : 0, den = 1000000;
  const std::uint64_t g = std::gcd(num, den);
  if (g > 1) num /= g, den /= g;
  numerator = std::uint32_t(num);
  denominator = std::uint32_t(den);
}

TExifItems CanonPropertyItems(const TExifItems& exif, const TRawIdentity& raw) {
  TExifItems out;
  // Appends the file's item unchanged and answers whether it existed, so each "!copy(tag) && ..."
  // makes an item only for a tag the file lacks.
  const auto copy = [&](std::uint16_t tag) {
    if (const TExifItem* i = FindItem(exif, tag)) {
      out << *i;
      return true;
    }
    return false;
  };

  if (!copy(kMake) && !raw.Make.isEmpty()) out << AsciiItem(kMake, raw.Make);
  if (!copy(kModel) && !raw.Model.isEmpty()) out << AsciiItem(kModel, raw.Model);
  if (const QByteArray date = DateText(exif, raw.Timestamp); !date.isEmpty()) out << AsciiItem(kDateTime, date);

  const TExifItem* o = FindItem(exif, kOrientation);
  const std::optional<std::int64_t> orientation = o ? FirstInteger(*o) : std::nullopt;
  // The file's orientation is kept only when its first value is 1 to 8; otherwise
  // raw.ExifOrientation is written, so every result holds an Orientation item.
  if (orientation && *orientation >= 1 && *orientation <= 8) out << *o;
  else out << ShortItem(kOrientation, std::uint16_t(raw.ExifOrientation));

  // Rounded and clamped to 65535 so the ISO fits a SHORT.
  if (!copy(kIso) && raw.IsoSpeed > 0)
    out << ShortItem(kIso, std::uint16_t(std::min(65535L, std::lround(raw.IsoSpeed))));

  // f/4 gives FNumber 40/10 and ApertureValue 2·log2(4) = 4, written as 400/100.
  const std::optional<double> fnumber = Real(exif, kFNumber);
  const double f = fnumber && *fnumber > 0 ? *fnumber : raw.FNumber;
  if (!copy(kFNumber) && f > 0) out << Rational(kFNumber, f, 10);
  if (!copy(kAperture) && f > 0) out << Rational(kAperture, 2 * std::log2(f), 100);

  const std::optional<double> exposure = Real(exif, kExposure);
  const double t = exposure && *exposure > 0 ? *exposure : raw.ExposureTime;
  // ShutterSpeedValue is the APEX value −log2(t), signed since exposures over a second give
  // negative values: 1/250 s is 797/100, 2 s is −100/100.
  if (!copy(kShutter) && t > 0) out << SRationalItem(kShutter, std::int32_t(std::lround(-std::log2(t) * 100)), 100);
  if (!copy(kExposure) && t > 0) {
    std::uint32_t num = 0, den = 1;
    ExposureTimeRational(t, num, den);
    out << RationalItem(kExposure, num, den);
  }

  // Focal length comes from LibRaw only when the file lacks the tag: 50 mm is 500/10.
  if (!copy(kFocal) && raw.FocalLength > 0) out << Rational(kFocal, raw.FocalLength, 10);
  // These four are copied only, never made; when absent they add nothing.
  copy(kWhiteBalance);
  copy(kColorSpace);
  copy(kFlash);
  copy(kSceneCapture);
  return out;
}

int StoreCanonProperties(const TExifItems& exif, const TRawIdentity& raw, TQELMetaData& Meta) {
  int added = 0;
  // Starts at 1, so it keeps 1 unless a converted orientation item sets it.
  Meta.Exif.Orientation = 1;
  for (const TExifItem& item : CanonPropertyItems(exif, raw)) {
    TExifTag tag;
    // Items ExifItemToTag cannot convert are skipped and not counted.
    if (!ExifItemToTag(item, tag)) continue;
    StoreExifField(item, Meta.Exif);
    Meta.ExifTags.Add() = tag;
    ++added;
  }
  // Any value outside 1..8 left by StoreExifField falls back to 1.
  if (Meta.Exif.Orientation < 1 || Meta.Exif.Orientation > 8) Meta.Exif.Orientation = 1;
  return added;
}

}  // namespace pack
