// Writes small seed files for the codec fuzzers, one folder per format, each
// file a different variant of the format (so the fuzzers start from every
// code path rather than find them by chance). Usage: codecs_make_seeds <dir>
#include <cstdio>

#include <gif_lib.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ImageLoader/codecs/ByteOrder.h"
#include "ImageLoader/codecs/Codec.h"

using namespace codecs;
namespace fs = std::filesystem;

// The seed folder given on the command line; main sets it before anything is written, and Save and
// Tiff build every path under it.
static std::string root;

// Creates <root>/<fmt> when it is missing, then writes the bytes as one binary file; an existing
// file of that name is truncated and replaced.
static void Save(const std::string& fmt, const std::string& name, const std::vector<uint8_t>& bytes) {
  fs::create_directories(root + "/" + fmt);
  std::ofstream(root + "/" + fmt + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Gradient test picture whose Color32 arguments come from the position: the first from x, the
// second from y, the third from x^y times 16 (cut to 8 bits, so it wraps from x^y = 16 on). For w
// = 24, x = 12 gives 12*255/24 = 127. With alpha, (x+y)*255/(w+h) runs from 0 at the top left to
// 242 at the bottom right of a 24 x 18 picture; without alpha every pixel is 255.
static TBitmap32 Picture(int w, int h, bool alpha) {
  TBitmap32 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b.ScanLine(y)[x] = Color32(uint8_t(x * 255 / w), uint8_t(y * 255 / h), uint8_t((x ^ y) * 16),
                                 alpha ? uint8_t((x + y) * 255 / (w + h)) : 255);
  return b;
}

// Runs the program's own encoder into a fresh buffer; `o` left at its defaults gives
// EncodeOptions' default settings for the format.
static std::vector<uint8_t> Encode(ImageFormat f, const TBitmap32& b, EncodeOptions o = {}) {
  std::vector<uint8_t> out;
  EncodeImage(f, b, o, out);
  return out;
}

// Small ICC profiles, so that the fuzzers reach the colour conversions.
static std::vector<uint8_t> SaveProfile(cmsHPROFILE p) {
  // lcms's two-call pattern: the first call with a null buffer only reports the size, the second
  // fills the buffer of that size.
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(p, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(p, bytes.data(), &size);
  // The profile is closed here, so each caller hands over a profile it must not use again.
  cmsCloseProfile(p);
  return bytes;
}

static std::vector<uint8_t> RgbProfile() { return SaveProfile(cmsCreate_sRGBProfile()); }

static std::vector<uint8_t> GreyProfile() {
  // A grey profile with a 1.8 gamma curve and the D50 white point; lcms keeps its own copy of the
  // curve, which is why it can be freed at once.
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.8);
  cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), curve);
  cmsFreeToneCurve(curve);
  return SaveProfile(p);
}

// CMYK to L*a*b* through a table of 3 points a side.
static std::vector<uint8_t> CmykProfile() {
  // A version 4.3 output profile built by hand, so the CMYK JPEG seed carries a profile that needs
  // a lookup-table conversion.
  cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(p, 4.3);
  cmsSetDeviceClass(p, cmsSigOutputClass);
  cmsSetColorSpace(p, cmsSigCmykData);
  cmsSetPCS(p, cmsSigLabData);
  // The pipeline runs 4 identity input curves, the table, then 3 identity output curves (null
  // curves give identity ones).
  cmsPipeline* pipe = cmsPipelineAlloc(nullptr, 4, 3);
  // 3 grid points on each of 4 inputs gives 3^4 = 81 nodes, each holding 3 output values.
  cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 3, 4, 3, nullptr);
  cmsStageSampleCLut16bit(
      clut,
      [](const cmsUInt16Number in[], cmsUInt16Number out[], void*) -> cmsInt32Number {
        // L* falls with the fourth channel (0 gives 100, full gives 0), a* rises with the first
        // and b* with the third up to 60; the second channel has no effect. Returning 1 lets
        // sampling go on to the next node.
        cmsCIELab lab{100.0 * (1 - in[3] / 65535.0), 60.0 * in[0] / 65535.0, 60.0 * in[2] / 65535.0};
        cmsFloat2LabEncoded(out, &lab);
        return 1;
      },
      nullptr, 0);
  cmsPipelineInsertStage(pipe, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
  cmsPipelineInsertStage(pipe, cmsAT_END, clut);
  cmsPipelineInsertStage(pipe, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  // The tag is written from the pipeline, which is then freed here while the profile keeps what it
  // needs.
  cmsWriteTag(p, cmsSigAToB0Tag, pipe);
  cmsPipelineFree(pipe);
  return SaveProfile(p);
}

// JPEG variants through libjpeg directly.
static std::vector<uint8_t> Jpeg(int w, int h, J_COLOR_SPACE in, int comps, bool progressive, bool arith,
                                 int restart, int quality, const std::vector<uint8_t>& icc = {}) {
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  // The standard error manager, so a libjpeg failure ends the program rather than returning a
  // partial seed.
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  // libjpeg allocates buf and grows it while compressing; it is copied out and released with free
  // at the end.
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = comps;
  c.in_color_space = in;
  // jpeg_set_defaults reads in_color_space, so it must follow it, and it resets the colour space,
  // so the YCCK choice for CMYK input has to come after it.
  jpeg_set_defaults(&c);
  if (in == JCS_CMYK) jpeg_set_colorspace(&c, JCS_YCCK);
  jpeg_set_quality(&c, quality, TRUE);
  // Each seed varies one coding feature at a time: progressive scans, arithmetic coding, or
  // restart markers (restart = 1 puts one after every MCU).
  if (progressive) jpeg_simple_progression(&c);
  c.arith_code = arith ? TRUE : FALSE;
  c.restart_interval = JDIMENSION(restart);
  jpeg_start_compress(&c, TRUE);
  // The ICC profile is written after jpeg_start_compress and before any scanline, the only point
  // at which libjpeg accepts it.
  if (!icc.empty()) jpeg_write_icc_profile(&c, icc.data(), unsigned(icc.size()));
  std::vector<uint8_t> row(size_t(w * comps));
  for (int y = 0; y < h; ++y) {
    // x counts samples, not pixels, so with comps = 3 a 20-pixel row fills 60 bytes of the
    // pattern.
    for (int x = 0; x < w * comps; ++x) row[size_t(x)] = uint8_t((x * 7 + y * 13) & 255);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> out(buf, buf + size);
  free(buf);
  return out;
}

// PNG variants through libpng, written into `out` by a write callback; no flush function is given.
static std::vector<uint8_t> Png(int w, int h, int type, int depth, bool interlace, bool trns) {
  std::vector<uint8_t> out;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop i = png_create_info_struct(p);
  png_set_write_fn(p, &out, [](png_structp pp, png_bytep d, size_t n) {
    auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(pp));
    v->insert(v->end(), d, d + n);
  }, nullptr);
  png_set_IHDR(p, i, png_uint_32(w), png_uint_32(h), depth, type, interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (type == PNG_COLOR_TYPE_PALETTE) {
    png_color pal[256];
    for (int k = 0; k < 256; ++k) pal[k] = {uint8_t(k), uint8_t(255 - k), uint8_t(k * 3)};
    // 256 colours are built but only 1 << depth are handed over: 16 for the 4-bit seed.
    png_set_PLTE(p, i, pal, 1 << depth);
    if (trns) {
      png_byte a[3] = {0, 128, 255};
      // The first three palette entries get alpha 0, 128 and 255; the others stay opaque.
      png_set_tRNS(p, i, a, 3, nullptr);
    }
  } else if (trns) {
    // For a grey or RGB image the transparent key is the zeroed colour, so black samples become
    // transparent.
    png_color_16 key{};
    png_set_tRNS(p, i, nullptr, 0, &key);
  }
  png_write_info(p, i);
  const int ch = type == PNG_COLOR_TYPE_RGB ? 3 : type == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
  // Bytes per row round the bit count up: 13 pixels of 4-bit palette take (52+7)/8 = 7 bytes, 9
  // pixels of 16-bit RGB take 432/8 = 54.
  const size_t rowBytes = (size_t(w) * size_t(ch) * size_t(depth) + 7) / 8;
  std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(h), std::vector<uint8_t>(rowBytes));
  for (int y = 0; y < h; ++y)
    for (size_t x = 0; x < rowBytes; ++x) rows[size_t(y)][x] = uint8_t(x * 11 + size_t(y) * 5);
  std::vector<png_bytep> ptr;
  for (auto& r : rows) ptr.push_back(r.data());
  // png_write_image sends the full rows through the Adam7 passes itself when interlacing was
  // chosen in IHDR.
  png_write_image(p, ptr.data());
  png_write_end(p, nullptr);
  png_destroy_write_struct(&p, &i);
  return out;
}

static std::vector<uint8_t> Tiff(const char* mode, int w, int h, uint16_t photometric, uint16_t spp, uint16_t bps,
                                 uint16_t compression, bool tiled, uint16_t planar, uint16_t extra,
                                 uint16_t sampleFormat = SAMPLEFORMAT_UINT) {
  // libtiff writes to a named file, so each seed goes through a temporary file in the seed folder
  // that is read back and removed.
  const std::string path = root + "/.tmp.tif";
  // The "b" in a mode string makes libtiff write big-endian, which is what the "wb" seed adds over
  // the "w" ones.
  TIFF* t = TIFFOpen(path.c_str(), mode);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bps);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, planar);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  // Unsigned integers are the TIFF default, so the tag is written only for float and signed seeds.
  if (sampleFormat != SAMPLEFORMAT_UINT) TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, sampleFormat);
  // With this mode the pixels handed over are RGB and libtiff converts them to the stored YCbCr
  // itself.
  if (compression == COMPRESSION_JPEG) TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  if (extra) {
    uint16_t e[1] = {extra};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, e);
  }
  if (photometric == PHOTOMETRIC_PALETTE) {
    // The colour map has 1 << bps entries on a grey ramp: with bps = 4, 16 entries and step
    // 65535/15 = 4369.
    std::vector<uint16_t> r(size_t(1) << bps), g(r.size()), b(r.size());
    for (size_t k = 0; k < r.size(); ++k) r[k] = g[k] = b[k] = uint16_t(k * 65535 / (r.size() - 1));
    TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
  }
  // With separate planes each sample has its own strips or tiles, so every one is written once per
  // sample.
  const int planes = planar == PLANARCONFIG_SEPARATE ? spp : 1;
  if (tiled) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
    // Every tile gets the same filler bytes whatever the sample type; the seeds exercise layout
    // and coding, not pixel values.
    std::vector<uint8_t> tile(size_t(TIFFTileSize(t)), 0x5A);
    for (int ty = 0; ty < h; ty += 16)
      for (int tx = 0; tx < w; tx += 16)
        for (int p = 0; p < planes; ++p) TIFFWriteTile(t, tile.data(), uint32_t(tx), uint32_t(ty), 0, uint16_t(p));
  } else {
    // Strips of 8 rows, or 16 for JPEG so that each strip is a whole number of subsampled JPEG
    // blocks.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, compression == COMPRESSION_JPEG ? 16 : 8);
    // A scanline of 13 pixels at 12 bits is 156 bits, so TIFFScanlineSize gives 20 bytes.
    std::vector<uint8_t> row(size_t(TIFFScanlineSize(t)));
    // A plane is written in full, row by row, before the next begins.
    for (int p = 0; p < planes; ++p)
      for (int y = 0; y < h; ++y) {
        for (size_t x = 0; x < row.size(); ++x) row[x] = uint8_t(x * 3 + size_t(y) * 7 + size_t(p));
        TIFFWriteScanline(t, row.data(), uint32_t(y), uint16_t(p));
      }
  }
  TIFFClose(t);
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> out((std::istreambuf_iterator<char>(in)), {});
  fs::remove(path);
  return out;
}

static std::vector<uint8_t> Gif(int w, int h, bool interlace, int frames, int transparent) {
  std::vector<uint8_t> out;
  int err = 0;
  // giflib hands every block of output to this callback, which appends it to the vector reached
  // through UserData.
  GifFileType* g = EGifOpen(&out, [](GifFileType* gf, const GifByteType* d, int n) {
    auto* v = static_cast<std::vector<uint8_t>*>(gf->UserData);
    v->insert(v->end(), d, d + n);
    return n;
  }, &err);
  // The GIF89 version is needed for the graphics control extensions written before each frame.
  EGifSetGifVersion(g, true);
  GifColorType c[16];
  for (int k = 0; k < 16; ++k) c[k] = {GifByteType(k * 16), GifByteType(255 - k * 16), GifByteType(k * 5)};
  ColorMapObject* map = GifMakeMapObject(16, c);
  // A 16-colour global map; the screen descriptor keeps its own copy, so `map` is freed after the
  // file is closed.
  EGifPutScreenDesc(g, w, h, 8, 0, map);
  for (int f = 0; f < frames; ++f) {
    // A negative `transparent` writes no control extension at all; otherwise the frame gets a 10
    // delay and that transparent index.
    if (transparent >= 0) {
      GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 10, transparent};
      GifByteType ext[4];
      EGifGCBToExtension(&gcb, ext);
      EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    }
    // Frame f sits at (f, f) and is 2f smaller each way, so it stays inside the screen: frame 1 of
    // the 10 x 8 seed is 8 x 6 at (1, 1).
    const int fw = w - f * 2, fh = h - f * 2;
    EGifPutImageDesc(g, f, f, fw, fh, interlace, nullptr);
    std::vector<GifPixelType> row(static_cast<size_t>(fw));
    for (int y = 0; y < fh; ++y) {
      // Indices stay within the 16 colours of the global map because of the & 15.
      for (int x = 0; x < fw; ++x) row[size_t(x)] = GifPixelType((x / 3 + y / 2 + f) & 15);
      EGifPutLine(g, row.data(), fw);
    }
  }
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
  return out;
}

// Little-endian: 0x01020304 is appended as 04 03 02 01.
static void Append32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// A BMP from a DIB header description and raw pixel bytes.
static std::vector<uint8_t> Bmp(uint32_t hs, int32_t w, int32_t h, int bpp, uint32_t comp,
                                const std::vector<uint32_t>& palette, const std::vector<uint32_t>& masks,
                                const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> dib;
  Append32(dib, hs);
  if (hs == 12) {
    dib.push_back(uint8_t(w)); dib.push_back(uint8_t(w >> 8));
    dib.push_back(uint8_t(h)); dib.push_back(uint8_t(h >> 8));
    dib.push_back(1); dib.push_back(0);
    dib.push_back(uint8_t(bpp)); dib.push_back(0);
  } else {
    Append32(dib, uint32_t(w));
    Append32(dib, uint32_t(h));
    dib.push_back(1); dib.push_back(0);
    dib.push_back(uint8_t(bpp)); dib.push_back(0);
    Append32(dib, comp);
    // The image size field is the length of the pixel bytes given, which is 0 when none are.
    Append32(dib, uint32_t(pixels.size()));
    // 2835 pixels per metre, about 72 dots per inch, on both axes.
    Append32(dib, 2835);
    Append32(dib, 2835);
    Append32(dib, uint32_t(palette.size()));
    Append32(dib, 0);
    // With hs = 40 the masks end up after the 40-byte header; with a larger hs they lie inside it.
    for (uint32_t m : masks) Append32(dib, m);
    dib.resize(std::max<size_t>(dib.size(), hs), 0);
    // A header longer than 40 gets its size field rewritten to the length built: 108 for the
    // four-mask seed, whose 56 bytes are padded up to 108.
    if (hs > 40) PutLE32(dib.data(), uint32_t(dib.size()));
  }
  // Palette entries go low byte first, three bytes each in a core header and four (with a zero
  // fourth byte) otherwise.
  for (uint32_t c : palette) {
    dib.push_back(uint8_t(c)); dib.push_back(uint8_t(c >> 8)); dib.push_back(uint8_t(c >> 16));
    if (hs != 12) dib.push_back(0);
  }
  std::vector<uint8_t> v = {'B', 'M'};
  // File size and pixel offset count the 14-byte file header: for pal8.bmp the DIB is 40 + 3*4 =
  // 52 bytes, so pixels start at 66 and the file is 74 bytes.
  Append32(v, uint32_t(14 + dib.size() + pixels.size()));
  Append32(v, 0);
  Append32(v, uint32_t(14 + dib.size()));
  v.insert(v.end(), dib.begin(), dib.end());
  v.insert(v.end(), pixels.begin(), pixels.end());
  return v;
}

// LZW data of a GIF frame, coded from codes of `startBits` bits; the table
// is kept full (no clear code) when `deferClear`.
static std::vector<uint8_t> GifLzw(const std::vector<uint8_t>& pixels, int startBits, bool deferClear) {
  std::vector<uint8_t> out;
  // Codes are packed least significant bit first: each is ORed in above the `held` bits waiting,
  // and whole bytes are taken off the bottom.
  uint64_t acc = 0;
  int held = 0, bits = startBits;
  const auto put = [&](unsigned code) {
    acc |= uint64_t(code) << held;
    for (held += bits; held >= 8; held -= 8, acc >>= 8) out.push_back(uint8_t(acc));
  };
  // startBits is the first code width, so the clear code is 1 << (startBits - 1), the end code the
  // one after, and the first free code clear + 2.
  const unsigned clear = 1u << (startBits - 1);
  std::map<std::pair<unsigned, unsigned>, unsigned> codes;
  // The dictionary maps (prefix code, next pixel) to a code; the single pixels are their own codes
  // and are never stored.
  unsigned next = clear + 2;
  put(clear);
  int prefix = -1;
  for (uint8_t v : pixels) {
    if (prefix < 0) {
      prefix = v;
      continue;
    }
    // While the string so far plus this pixel is known, it keeps growing; the prefix is sent only
    // when the string is new.
    if (const auto it = codes.find({unsigned(prefix), v}); it != codes.end()) {
      prefix = int(it->second);
      continue;
    }
    // At 4096 entries nothing more is added, which is what keeps the table full when deferClear
    // holds.
    if (next < 4096) codes[{unsigned(prefix), v}] = next++;
    put(unsigned(prefix));
    prefix = v;
    // The width grows once next passes 1 << bits: from startBits 5, next starts at 18 and the
    // width becomes 6 when next reaches 33. It stops at 12, since next never exceeds 4096.
    if (next == (1u << bits) + 1) ++bits;
    // Without deferClear a full table sends a clear code and starts again from startBits.
    if (next == 4096 && !deferClear) {
      put(clear);
      codes.clear();
      next = clear + 2;
      bits = startBits;
    }
  }
  // The last string and the end code close the data; a partly filled last byte is written with
  // zero padding.
  put(unsigned(prefix));
  put(clear + 1);
  if (held > 0) out.push_back(uint8_t(acc));
  return out;
}

// A one-frame GIF coded by GifLzw; `colours` 0 writes no colour table.
static std::vector<uint8_t> RawGif(int w, int h, int colours, int startBits, bool deferClear) {
  // The packed field 0x80 | 3 flags a global table of 2^(3+1) = 16 colours, matching the 16
  // triples written; with colours 0 the field is 0 and no table follows.
  std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8),
                            uint8_t(colours ? 0x80 | 3 : 0), 0, 0};
  for (int i = 0; colours && i < 16; ++i) g.insert(g.end(), {uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i)});
  // One image descriptor covering the whole screen at (0, 0), with no local table and no
  // interlacing.
  g.insert(g.end(), {0x2C, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0});
  // The LZW minimum code size written is one less than the first code width, as GifLzw's clear
  // code assumes.
  g.push_back(uint8_t(startBits - 1));
  std::vector<uint8_t> pixels(size_t(w) * size_t(h));
  uint32_t seed = 7;
  // A fixed seed, so every run gives the same 4-bit pixels and byte-identical seed files.
  for (auto& p : pixels) p = uint8_t(((seed = seed * 1103515245u + 12345u) >> 16) & 15);
  const std::vector<uint8_t> data = GifLzw(pixels, startBits, deferClear);
  // The data is split into sub-blocks of at most 255 bytes, each led by its length: 600 bytes
  // become 255, 255 and 90.
  for (size_t i = 0; i < data.size(); i += 255) {
    const size_t n = std::min<size_t>(255, data.size() - i);
    g.push_back(uint8_t(n));
    g.insert(g.end(), data.begin() + long(i), data.begin() + long(i + n));
  }
  // A zero-length block ends the image data, then the trailer byte ends the file.
  g.push_back(0);
  g.push_back(0x3B);
  return g;
}

// An OS/2 bitmap array of an 8-bit bitmap and a colour icon (mask and
// 24-bit colour bitmap), headers first, pixels after, offsets absolute.
static std::vector<uint8_t> Os2Array() {
  struct Os2Bitmap {
    const char* type;
    std::vector<uint8_t> dib;  // header and palette
    std::vector<uint8_t> pixels;
  };
  // A 12-byte header has one-byte width and height fields, so sizes stay below 256; other sizes
  // take 32-bit ones and are padded with zeros to `size`.
  const auto header = [](uint32_t size, int w, int h, int bpp) {
    std::vector<uint8_t> d;
    Append32(d, size);
    if (size == 12) {
      d.insert(d.end(), {uint8_t(w), 0, uint8_t(h), 0, 1, 0, uint8_t(bpp), 0});
    } else {
      Append32(d, uint32_t(w));
      Append32(d, uint32_t(h));
      d.insert(d.end(), {1, 0, uint8_t(bpp), 0});
      d.resize(size, 0);
    }
    return d;
  };
  std::vector<uint8_t> pal8 = header(12, 4, 2, 8);
  for (int i = 0; i < 256; ++i) pal8.insert(pal8.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
  // The mask is 4 wide and 4 high, twice the colour bitmap's 2 rows, with a two-entry 3-byte
  // palette.
  std::vector<uint8_t> mask = header(12, 4, 4, 1);
  mask.insert(mask.end(), {0, 0, 0, 255, 255, 255});
  // Pixel rows are padded to 4 bytes: the 8-bit bitmap is 2 rows of 4, the mask 4 rows of 4 (one
  // byte used), the 24-bit image 2 rows of 12.
  const std::vector<std::vector<Os2Bitmap>> entries = {
      {{"BM", pal8, {1, 2, 3, 4, 5, 6, 7, 8}}},
      {{"CI", mask, {0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0}},
       {"CI", header(64, 4, 2, 24), std::vector<uint8_t>(24, 0x7F)}}};
  std::vector<uint8_t> v;
  std::vector<std::pair<size_t, const std::vector<uint8_t>*>> fixups;
  for (size_t e = 0; e < entries.size(); ++e) {
    const size_t at = v.size();
    // Each array entry has a 14-byte header; the 4 bytes at offset 6 point at the next entry, and
    // the last entry keeps 0 there.
    v.insert(v.end(), {'B', 'A'});
    for (int i = 0; i < 12; ++i) v.push_back(0);
    for (const Os2Bitmap& p : entries[e]) {
      v.insert(v.end(), {uint8_t(p.type[0]), uint8_t(p.type[1])});
      // Each bitmap's file header has its size and hotspot zeroed, then the pixel offset, which is
      // only known once all headers are laid out.
      for (int i = 0; i < 8; ++i) v.push_back(0);
      // The position of the offset field is noted with the pixels it must point to; the vectors
      // live in `entries` until the function returns.
      fixups.emplace_back(v.size(), &p.pixels);
      Append32(v, 0);
      v.insert(v.end(), p.dib.begin(), p.dib.end());
    }
    if (e + 1 < entries.size()) PutLE32(v.data() + at + 6, uint32_t(v.size()));
  }
  // Pixels follow all headers, and each offset is set to where its pixels start in the file.
  for (const auto& [field, pixels] : fixups) {
    PutLE32(v.data() + field, uint32_t(v.size()));
    v.insert(v.end(), pixels->begin(), pixels->end());
  }
  return v;
}

// An old-style JPEG TIFF: one JPEG stream (JPEGInterchangeFormat), one strip.
static std::vector<uint8_t> OldStyleJpegTiff(int w, int h) {
  const std::vector<uint8_t> jpeg = Jpeg(w, h, JCS_RGB, 3, false, false, 0, 80);
  std::vector<uint8_t> t = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto put16 = [&t](uint32_t v) { t.insert(t.end(), {uint8_t(v), uint8_t(v >> 8)}); };
  // The BitsPerSample triple does not fit in an entry, so it sits after the 8-byte header, 2-byte
  // count, 13 entries of 12 bytes and 4-byte next-directory link: 8 + 2 + 156 + 4 = 170. Its three
  // shorts take 6 bytes, so the JPEG stream starts at 176.
  const uint32_t entries = 13, bpsAt = 8 + 2 + entries * 12 + 4, jpegAt = bpsAt + 6;
  // Entries are tag, type (3 short, 4 long), count and value, in ascending tag order; both the
  // strip and the JPEG interchange entries point at the same embedded stream and give its length.
  const uint32_t dir[entries][4] = {{256, 3, 1, uint32_t(w)}, {257, 3, 1, uint32_t(h)}, {258, 3, 3, bpsAt},
                                    {259, 3, 1, 6}, {262, 3, 1, 6}, {273, 4, 1, jpegAt}, {277, 3, 1, 3},
                                    {278, 3, 1, uint32_t(h)}, {279, 4, 1, uint32_t(jpeg.size())}, {284, 3, 1, 1},
                                    {512, 3, 1, 1}, {513, 4, 1, jpegAt}, {514, 4, 1, uint32_t(jpeg.size())}};
  put16(entries);
  for (const auto& e : dir) {
    put16(e[0]);
    put16(e[1]);
    Append32(t, e[2]);
    Append32(t, e[3]);
  }
  // A zero next-directory link: the file has one directory.
  Append32(t, 0);
  put16(8);
  put16(8);
  put16(8);
  t.insert(t.end(), jpeg.begin(), jpeg.end());
  return t;
}

int main(int argc, char** argv) {
  // Exactly one argument, the seed folder; otherwise usage goes to stderr and the exit code is 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  root = argv[1];
  const TBitmap32 pic = Picture(24, 18, false), picA = Picture(24, 18, true);

  // JPEG
  EncodeOptions q;
  q.jpeg.quality = 75;
  Save("jpeg", "baseline420.jpg", Encode(ImageFormat::Jpeg, pic, q));
  q.jpeg.quality = 95;
  q.jpeg.markers = {{0xE1, {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}}};
  // A 17 x 13 picture is not a whole number of 8- or 16-pixel blocks, so the decoder's edge
  // handling is reached.
  Save("jpeg", "baseline444_exif.jpg", Encode(ImageFormat::Jpeg, Picture(17, 13, false), q));
  Save("jpeg", "progressive.jpg", Jpeg(20, 12, JCS_RGB, 3, true, false, 0, 80));
  Save("jpeg", "grey.jpg", Jpeg(19, 9, JCS_GRAYSCALE, 1, false, false, 0, 80));
  Save("jpeg", "ycck.jpg", Jpeg(16, 16, JCS_CMYK, 4, false, false, 0, 80));
  Save("jpeg", "arith_restart.jpg", Jpeg(24, 16, JCS_RGB, 3, false, true, 1, 60));
  Save("jpeg", "grey_icc.jpg", Jpeg(19, 9, JCS_GRAYSCALE, 1, false, false, 0, 80, GreyProfile()));
  Save("jpeg", "ycck_icc.jpg", Jpeg(16, 16, JCS_CMYK, 4, false, false, 0, 80, CmykProfile()));
  EncodeOptions icc;
  // One sRGB profile shared by the JPEG, PNG and TIFF options, so each format has a seed with an
  // embedded profile.
  icc.jpeg.iccProfile = icc.png.iccProfile = icc.tiff.iccProfile = RgbProfile();
  Save("jpeg", "rgb_icc.jpg", Encode(ImageFormat::Jpeg, pic, icc));

  // PNG
  Save("png", "rgb8.png", Encode(ImageFormat::Png, pic));
  Save("png", "rgba8.png", Encode(ImageFormat::Png, picA));
  Save("png", "pal4_trns.png", Png(13, 7, PNG_COLOR_TYPE_PALETTE, 4, false, true));
  Save("png", "grey1.png", Png(13, 7, PNG_COLOR_TYPE_GRAY, 1, false, false));
  Save("png", "grey16_key.png", Png(9, 5, PNG_COLOR_TYPE_GRAY, 16, false, true));
  Save("png", "ga8.png", Png(9, 5, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false));
  Save("png", "rgb16.png", Png(9, 5, PNG_COLOR_TYPE_RGB, 16, false, false));
  Save("png", "rgba_adam7.png", Png(11, 9, PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false));
  Save("png", "rgb_icc.png", Encode(ImageFormat::Png, pic, icc));

  // GIF
  EncodeOptions d;
  d.gif.dither = true;
  // The picture with alpha, quantised to a palette with dithering by the program's own encoder.
  Save("gif", "quantised.gif", Encode(ImageFormat::Gif, picA, d));
  Save("gif", "flat.gif", Gif(16, 10, false, 1, -1));
  Save("gif", "interlaced_transparent.gif", Gif(12, 11, true, 1, 3));
  Save("gif", "two_frames.gif", Gif(10, 8, false, 2, 0));
  // Codes 12 bits wide from the first one, the largest GIF allows, with the clear code at 2048.
  Save("gif", "codes12_from_start.gif", RawGif(16, 12, 16, 12, false));
  // deferClear keeps coding with the full table rather than sending a clear code when it fills.
  Save("gif", "deferred_clear.gif", RawGif(128, 128, 16, 5, true));
  Save("gif", "no_colour_table.gif", RawGif(9, 7, 0, 5, false));

  // TIFF
  Save("tiff", "rgb_lzw.tif", Encode(ImageFormat::Tiff, pic));
  Save("tiff", "rgb_icc.tif", Encode(ImageFormat::Tiff, pic, icc));
  Save("tiff", "rgba_deflate.tif", [&] {
    EncodeOptions o;
    o.tiff.compression = TiffCompression::Deflate;
    return Encode(ImageFormat::Tiff, picA, o);
  }());
  Save("tiff", "grey_be.tif", Tiff("wb", 13, 9, PHOTOMETRIC_MINISBLACK, 1, 8, COMPRESSION_NONE, false, PLANARCONFIG_CONTIG, 0));
  Save("tiff", "rgba_tiled_assoc.tif", Tiff("w", 20, 20, PHOTOMETRIC_RGB, 4, 8, COMPRESSION_PACKBITS, true, PLANARCONFIG_CONTIG, EXTRASAMPLE_ASSOCALPHA));
  Save("tiff", "palette4.tif", Tiff("w", 13, 9, PHOTOMETRIC_PALETTE, 1, 4, COMPRESSION_NONE, false, PLANARCONFIG_CONTIG, 0));
  Save("tiff", "rgb16_planes.tif", Tiff("w", 9, 9, PHOTOMETRIC_RGB, 3, 16, COMPRESSION_LZW, false, PLANARCONFIG_SEPARATE, 0));
  Save("tiff", "jpeg_ycbcr.tif", Tiff("w", 16, 16, PHOTOMETRIC_YCBCR, 3, 8, COMPRESSION_JPEG, false, PLANARCONFIG_CONTIG, 0));
  Save("tiff", "bilevel_fax.tif", Tiff("w", 32, 8, PHOTOMETRIC_MINISWHITE, 1, 1, COMPRESSION_CCITTFAX4, false, PLANARCONFIG_CONTIG, 0));
  Save("tiff", "grey16_alpha_planes_tiled.tif",
       Tiff("w", 20, 20, PHOTOMETRIC_MINISBLACK, 2, 16, COMPRESSION_ADOBE_DEFLATE, true, PLANARCONFIG_SEPARATE, EXTRASAMPLE_UNASSALPHA));
  Save("tiff", "grey12_lzw.tif", Tiff("w", 13, 9, PHOTOMETRIC_MINISBLACK, 1, 12, COMPRESSION_LZW, false, PLANARCONFIG_CONTIG, 0));
  Save("tiff", "rgb_float32_tiled.tif",
       Tiff("w", 20, 20, PHOTOMETRIC_RGB, 3, 32, COMPRESSION_NONE, true, PLANARCONFIG_CONTIG, 0, SAMPLEFORMAT_IEEEFP));
  Save("tiff", "grey_int16.tif", Tiff("w", 9, 5, PHOTOMETRIC_MINISBLACK, 1, 16, COMPRESSION_NONE, false, PLANARCONFIG_CONTIG, 0, SAMPLEFORMAT_INT));
  Save("tiff", "cmyk16_planes.tif", Tiff("w", 9, 5, PHOTOMETRIC_SEPARATED, 4, 16, COMPRESSION_NONE, false, PLANARCONFIG_SEPARATE, 0));
  Save("tiff", "fax_g3.tif", Tiff("w", 64, 8, PHOTOMETRIC_MINISWHITE, 1, 1, COMPRESSION_CCITTFAX3, false, PLANARCONFIG_CONTIG, 0));
  Save("tiff", "old_style_jpeg.tif", OldStyleJpegTiff(16, 16));

  // BMP
  Save("bmp", "rgb24.bmp", Encode(ImageFormat::Bmp, pic));
  Save("bmp", "argb32_v5.bmp", Encode(ImageFormat::Bmp, picA));
  Save("bmp", "pal8.bmp", Bmp(40, 4, 2, 8, 0, {0xFF0000, 0x00FF00, 0x0000FF}, {}, {0, 1, 2, 1, 2, 1, 0, 0}));
  Save("bmp", "pal4_topdown.bmp", Bmp(40, 5, -2, 4, 0, {0x111111, 0x222222}, {}, {0x01, 0x10, 0x00, 0, 0x10, 0x01, 0x10, 0}));
  Save("bmp", "pal1_core.bmp", Bmp(12, 9, 2, 1, 0, {0, 0xFFFFFF}, {}, {0xAA, 0x80, 0, 0, 0x55, 0x00, 0, 0}));
  Save("bmp", "rle8.bmp", Bmp(40, 6, 3, 8, 1, {0, 0xFF0000, 0x00FF00, 0x0000FF},
                              {}, {3, 1, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 2, 1, 2, 3, 0, 1}));
  Save("bmp", "rle4.bmp", Bmp(40, 8, 2, 4, 2, {0, 0xFF0000, 0x00FF00, 0x0000FF},
                              {}, {5, 0x12, 0, 3, 0x31, 0x20, 0, 0, 8, 0x33, 0, 1}));
  Save("bmp", "rgb565.bmp", Bmp(40, 2, 2, 16, 3, {}, {0xF800, 0x07E0, 0x001F}, {0xE0, 0x07, 0x1F, 0x00, 0x00, 0xF8, 0xFF, 0xFF}));
  Save("bmp", "bitfields32_v4.bmp", Bmp(108, 2, 1, 32, 3, {}, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, {1, 2, 3, 4, 5, 6, 7, 8}));
  Save("bmp", "os2_rle24.bmp", Bmp(64, 5, 2, 24, 4, {}, {},
                                   {2, 0xFF, 0, 0, 0, 3, 0, 0, 0xFF, 0, 0xFF, 0, 9, 9, 9, 0, 0, 0, 5, 1, 2, 3, 0, 1}));
  // The pixel offset is moved back to 14 + 40 = 54, the start of the palette, while the real
  // pixels begin 12 bytes later at 66.
  Save("bmp", "offset_in_palette.bmp", [&] {
    std::vector<uint8_t> v = Bmp(40, 4, 2, 8, 0, {0xFF0000, 0x00FF00, 0x0000FF}, {}, {0, 1, 2, 1, 2, 1, 0, 0});
    PutLE32(v.data() + 10, 14 + 40);
    return v;
  }());
  Save("bmp", "os2_array.bmp", Os2Array());

  // ICO: a masked 8-bit image, a 32-bit image and a PNG image.
  {
    // An icon image is a bare DIB: the header gives twice the 8-pixel height for the colour and
    // mask rows, and the 14-byte file header is cut off.
    std::vector<uint8_t> masked = Bmp(40, 8, 16, 8, 0, {0x0000FF, 0x00FF00}, {}, {});
    masked.erase(masked.begin(), masked.begin() + 14);
    // 64 one-byte indices for the 8 x 8 colour rows, then 8 mask rows of 4 bytes (8 bits used,
    // padded to 4).
    for (int i = 0; i < 64; ++i) masked.push_back(uint8_t(i & 1));
    for (int i = 0; i < 8; ++i) { masked.push_back(0xF0); masked.push_back(0); masked.push_back(0); masked.push_back(0); }
    std::vector<uint8_t> bgra = Encode(ImageFormat::Bmp, Picture(8, 8, true));
    bgra.erase(bgra.begin(), bgra.begin() + 14);
    // The encoder's 32-bit BMP, file header removed; the height field at DIB offset 8 is doubled
    // to 16, and 8 mask rows of 4 zero bytes are added.
    PutLE32(bgra.data() + 8, 16);
    bgra.resize(bgra.size() + 32, 0);
    const std::vector<uint8_t> png = Encode(ImageFormat::Png, Picture(12, 12, true));
    const std::vector<std::vector<uint8_t>> images = {masked, bgra, png};
    // The same three images are written twice, with directory type 1 as an icon and type 2 as a
    // cursor.
    for (uint16_t type : {1, 2}) {
      std::vector<uint8_t> v = {0, 0, uint8_t(type), 0, uint8_t(images.size()), 0};
      // Image data starts after the 6-byte header and three 16-byte entries, at 54; each image
      // follows the one before.
      uint32_t offset = uint32_t(6 + 16 * images.size());
      for (const auto& img : images) {
        // The 8 bytes before each size and offset (sizes, colour count and planes or hotspot) are
        // all zero.
        for (int i = 0; i < 8; ++i) v.push_back(0);
        Append32(v, uint32_t(img.size()));
        Append32(v, offset);
        offset += uint32_t(img.size());
      }
      for (const auto& img : images) v.insert(v.end(), img.begin(), img.end());
      Save("ico", type == 1 ? "three.ico" : "three.cur", v);
    }
    // A 1 x 1 cursor whose image header gives its own height (1), not the doubled one.
    std::vector<uint8_t> dot = Bmp(40, 1, 1, 32, 0, {}, {}, {10, 20, 30, 200, 0, 0, 0, 0});
    dot.erase(dot.begin(), dot.begin() + 14);
    // A cursor with one entry, 1 x 1, hotspot at 0, its image at 6 + 16 = 22.
    std::vector<uint8_t> v = {0, 0, 2, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0};
    Append32(v, uint32_t(dot.size()));
    Append32(v, 22);
    v.insert(v.end(), dot.begin(), dot.end());
    Save("ico", "dot_1x1.cur", v);
  }
  return 0;
}
