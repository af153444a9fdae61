#pragma once
// The metadata request set: a caller sets the bits it wants, each loader
// serves what it can and clears the bits it served (the EXIF bit may stay
// set so that a later loader reads EXIF again).
#include <cstdint>

using TMetaInfoFlags = std::uint8_t;

inline constexpr TMetaInfoFlags miFileInfo = 0x01;    // file times and size
inline constexpr TMetaInfoFlags miDimensions = 0x02;  // pixel width and height
inline constexpr TMetaInfoFlags miSideStream = 0x04;  // user rating and comment
inline constexpr TMetaInfoFlags miExif = 0x08;        // parsed and raw EXIF
inline constexpr TMetaInfoFlags miXmp = 0x20;         // raw XMP packet
inline constexpr TMetaInfoFlags miAll = 0x3F;         // what the batch worker asks for
