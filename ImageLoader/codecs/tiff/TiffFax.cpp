#include "ImageLoader/codecs/tiff/TiffFax.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace codecs {

namespace {

// A tile larger than this is not tried: its picture is read as libtiff reads it.
constexpr tmsize_t kMaxTrialTileBytes = tmsize_t(64) << 20;

// The rows of the first strip that decode before libtiff's first error or
// warning; for tiles, the first tile's rows when it decodes cleanly, else 0.
// `blockRows` is told the rows of that strip or tile.
uint32_t CleanRows(TIFF* tif, const TiffMessages& messages, uint32_t& blockRows) {
  const int errors = messages.errors, warnings = messages.warnings;
  const auto quiet = [&] { return messages.errors == errors && messages.warnings == warnings; };
  blockRows = 0;
  if (TIFFIsTiled(tif)) {
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &blockRows);
    const tmsize_t size = TIFFTileSize(tif);
    if (size <= 0 || size > kMaxTrialTileBytes) return 0;
    std::vector<uint8_t> tile(static_cast<size_t>(size));
    return TIFFReadEncodedTile(tif, 0, tile.data(), size) >= 0 && quiet() ? blockRows : 0;
  }
  uint32_t height = 0;
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &blockRows);
  blockRows = std::clamp<uint32_t>(blockRows, 1, std::max<uint32_t>(height, 1));
  const tmsize_t rowBytes = TIFFScanlineSize(tif);
  if (rowBytes <= 0) return 0;
  std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
  for (uint32_t y = 0; y < blockRows; ++y)
    if (TIFFReadScanline(tif, row.data(), y, 0) < 0 || !quiet()) return y;
  return blockRows;
}

// Modified Huffman rows without their byte padding: libtiff's mode for
// runs with neither end-of-line codes nor the end-of-page codes.
bool SwitchToRunsWithoutEndOfLine(TIFF* tif) {
  return TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE) == 1 &&
         TIFFSetField(tif, TIFFTAG_FAXMODE, FAXMODE_NORTC | FAXMODE_NOEOL) == 1;
}

}  // namespace

bool ReadGroup3WithoutEndOfLine(TIFF* tif, TiffMessages& messages) {
  uint16_t compression = 0;
  uint32_t options = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (compression != COMPRESSION_CCITTFAX3) return false;
  TIFFGetFieldDefaulted(tif, TIFFTAG_GROUP3OPTIONS, &options);
  if (options & GROUP3OPT_2DENCODING) return false;  // two-dimensional rows need their end-of-line codes
  const TiffMessages before = messages;
  const tdir_t directory = TIFFCurrentDirectory(tif);
  // A trial leaves the decoder in the middle of a strip: the directory is
  // read afresh after each, so that the real reading starts clean.
  const auto startOver = [&] { return TIFFSetDirectory(tif, directory) == 1; };
  uint32_t blockRows = 0;
  const uint32_t asStored = CleanRows(tif, messages, blockRows);
  bool withoutEndOfLine = false;
  if (asStored < blockRows && startOver() && SwitchToRunsWithoutEndOfLine(tif))
    withoutEndOfLine = CleanRows(tif, messages, blockRows) > asStored;
  const bool switched = startOver() && withoutEndOfLine && SwitchToRunsWithoutEndOfLine(tif);
  messages = before;
  return switched;
}

}  // namespace codecs
