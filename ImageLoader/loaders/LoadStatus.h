#pragma once
// The status byte every load, information and save operation answers, and the
// decode modes a caller may ask for.
#include <cstdint>

enum TLoadStatus : std::uint8_t {
  lsFailed = 0,       // nothing done, or the operation failed
  lsLoaded = 1,       // picture decoded, or the operation done
  lsInfoRead = 2,     // information read
  lsFileMissing = 3,  // the file does not exist (LoadImage only)
  lsUnsupported = 4,  // not handled by this loader, a required argument is null,
                      // or the loader raised an exception
};

// 3 has no name: the JPEG library loader treats it as lmReduced. Any value
// above 4 is refused by the loaders that look at the mode.
enum TLoadMode : std::uint8_t {
  lmFull = 0,       // decode at full size
  lmReduced = 1,    // the loader may decode smaller (JPEG: DCT scaling towards the hint)
  lmThumbnail = 2,  // decode the embedded thumbnail
  lmPreview = 4,    // a small preview: LoadPreview instead of LoadFromFile
};
