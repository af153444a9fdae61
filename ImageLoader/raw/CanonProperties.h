#pragma once
// The camera properties the Canon loader stores in the metadata object as
// raw EXIF tags, in their EXIF tags, units and types, so that the EXIF
// write-back copies them into an output as any camera would have written
// them:
//
//   271 Make, 272 Model, 306 DateTime (ASCII "YYYY:MM:DD HH:NN:SS"),
//   274 Orientation (SHORT), 34855 ISOSpeedRatings (SHORT), 33437 FNumber
//   (RATIONAL), 37378 ApertureValue (RATIONAL, APEX), 37377 ShutterSpeedValue
//   (SRATIONAL, APEX), 33434 ExposureTime (RATIONAL, seconds), 37386
//   FocalLength (RATIONAL, mm), 41987 WhiteBalance, 40961 ColorSpace, 37385
//   Flash, 41990 SceneCaptureType (SHORT)
//
// in that order. Each comes from the file's own EXIF item when it has one
// (its value and type kept; a date text normalised to the form above), else
// from LibRaw's reading of the file, converted; a property neither gives
// adds no tag. White balance, colour space, flash and scene capture type
// come from EXIF only.
#include "ImageLoader/metadata/ExifItem.h"
#include "ImageLoader/metadata/MetaData.h"

namespace pack {

struct TRawIdentity;

// The properties as items, in the order above.
TExifItems CanonPropertyItems(const TExifItems& exif, const TRawIdentity& raw);

// Appends the properties to Meta.ExifTags (and their parsed fields to
// Meta.Exif); Meta.Exif.Orientation becomes the picture's orientation, or 1
// when neither source gives one. Answers the number of tags added.
int StoreCanonProperties(const TExifItems& exif, const TRawIdentity& raw, TQELMetaData& Meta);

// The rational a camera would write for an exposure time: 1/n for the
// usual fractions of a second, else the time in millionths, reduced.
void ExposureTimeRational(double seconds, std::uint32_t& numerator, std::uint32_t& denominator);

}  // namespace pack
