/*
 * Encodes a bitmap as a one-frame GIF into a byte vector. EncodeGif checks the size and has
 * QuantizeBitmap build an indexed image. Encode then drives giflib's writer, whose WriteFn appends
 * each chunk to the vector passed as UserData. Encode writes the screen descriptor with a
 * power-of-two global palette, then a graphic control extension only when there is a transparent
 * index, then the image descriptor and the rows in order. Any failure leaves `out` empty.
 */
#include "ImageLoader/codecs/gif/GifOutput.h"

#include <gif_lib.h>

#include <new>

#include "ImageLoader/codecs/gif/GifQuantize.h"

namespace codecs {

namespace {

// Returning 0 instead of len when the vector cannot grow lets giflib report a write error, so no
// exception crosses its C code.
int WriteFn(GifFileType* gif, const GifByteType* data, int len) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  try {
    out->insert(out->end(), data, data + len);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return len;
}

CodecResult GifFailure(int code) {
  const char* text = GifErrorString(code);
  return CodecResult::Failure(CodecStatus::WriteError,
                              WithLibraryText("GIF: the picture could not be encoded", text ? text : ""));
}

CodecResult Encode(const IndexedImage& img, std::vector<uint8_t>& out) {
  // GIF palette sizes are powers of two from 2 to 256. For example, 5 entries step through 2, 4
  // and 8, and the three unused entries stay black.
  int size = 2;
  while (size < int(img.palette.size())) size *= 2;
  std::vector<GifColorType> colours(size_t(size), GifColorType{0, 0, 0});
  for (size_t i = 0; i < img.palette.size(); ++i)
    colours[i] = {GifByteType(img.palette[i] >> 16), GifByteType(img.palette[i] >> 8), GifByteType(img.palette[i])};
  ColorMapObject* map = GifMakeMapObject(size, colours.data());
  if (!map) return CodecResult::Failure(CodecStatus::OutOfMemory, "out of memory encoding a GIF picture");

  int err = 0;
  GifFileType* gif = EGifOpen(&out, WriteFn, &err);
  if (!gif) {
    GifFreeMapObject(map);
    return GifFailure(err);
  }
  EGifSetGifVersion(gif, true);
  // 8 is the colour resolution and 0 the background colour index.
  bool ok = EGifPutScreenDesc(gif, img.width, img.height, 8, 0, map) == GIF_OK;
  if (ok && img.transparentIndex >= 0) {
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, img.transparentIndex};
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK;
  }
  ok = ok && EGifPutImageDesc(gif, 0, 0, img.width, img.height, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < img.height; ++y)
    ok = EGifPutLine(gif, const_cast<GifPixelType*>(img.pixels.data() + size_t(y) * size_t(img.width)),
                     img.width) == GIF_OK;
  // The error code is read before closing, because the close frees the writer; the first failure's
  // code is then reported ahead of the close's.
  const int lastError = gif->Error;
  // Closing writes the trailer and frees the writer in every case.
  const bool closed = EGifCloseFile(gif, &err) == GIF_OK;
  GifFreeMapObject(map);
  if (!ok) return GifFailure(lastError);
  if (!closed) return GifFailure(err);
  return {};
}

}  // namespace

CodecResult EncodeGif(const TBitmap32& bitmap, const GifEncodeOptions& options, std::vector<uint8_t>& out) {
  out.clear();
  if (bitmap.Empty()) return CodecResult::Failure(CodecStatus::InvalidArgument, "no picture to save as GIF");
  // GIF stores each side in 16 bits.
  if (bitmap.Width() > 65535 || bitmap.Height() > 65535)
    return CodecResult::Failure(CodecStatus::TooLarge, "picture too large for GIF (at most 65535 pixels a side)");
  try {
    const IndexedImage img = QuantizeBitmap(bitmap, options.dither);
    CodecResult r = Encode(img, out);
    if (!r) out.clear();
    return r;
  } catch (const std::bad_alloc&) {
    out.clear();
    return CodecResult::Failure(CodecStatus::OutOfMemory, "out of memory encoding a GIF picture");
  }
}

}  // namespace codecs
