#include "ImageLoader/codecs/tiff/TiffFax.h"

#include <cstdint>

namespace codecs {

namespace {

// Bit `i` of the data as the decoder takes it, first bit first.
bool Bit(const uint8_t* data, int i, bool lsbFirst) {
  const int shift = lsbFirst ? i % 8 : 7 - i % 8;
  return (data[i / 8] >> shift) & 1;
}

}  // namespace

bool ReadGroup3WithoutEndOfLine(TIFF* tif) {
  uint16_t compression = 0, fillOrder = FILLORDER_MSB2LSB;
  uint32_t options = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (compression != COMPRESSION_CCITTFAX3) return false;
  TIFFGetFieldDefaulted(tif, TIFFTAG_GROUP3OPTIONS, &options);
  if (options & GROUP3OPT_2DENCODING) return false;  // two-dimensional rows need their end-of-line tags
  TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
  // The first bits of the first block: an end-of-line code (after fill
  // bits, which are zeros too) opens with at least eleven zero bits, and
  // no run code does.
  uint8_t head[4] = {};
  const tmsize_t got = TIFFIsTiled(tif) ? TIFFReadRawTile(tif, 0, head, sizeof head)
                                        : TIFFReadRawStrip(tif, 0, head, sizeof head);
  if (got < 2) return false;
  const bool lsbFirst = fillOrder == FILLORDER_LSB2MSB;
  int zeros = 0;
  while (zeros < int(got) * 8 && !Bit(head, zeros, lsbFirst)) ++zeros;
  if (zeros >= 11) return false;
  // Modified Huffman rows without their byte padding: libtiff's mode for
  // runs with neither end-of-line codes nor the end-of-page codes.
  return TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE) == 1 &&
         TIFFSetField(tif, TIFFTAG_FAXMODE, FAXMODE_NORTC | FAXMODE_NOEOL) == 1;
}

}  // namespace codecs
