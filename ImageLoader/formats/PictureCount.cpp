/*
 * Answers whether a TIFF or GIF source holds more than one picture by walking only its structure
 * and stopping once a second picture is seen. TIFF goes through libtiff over the ByteSource with a
 * small allocation cap, counting directories that are not reduced-resolution copies. GIF goes
 * through giflib records read by ReadGif, counting image descriptors and passing over their data
 * and extension blocks. Both walks stop after kMaxRecords records.
 */
#include "ImageLoader/formats/PictureCount.h"

#include "ImageLoader/codecs/tiff/TiffClient.h"
#include "platform/names.h"

#include <gif_lib.h>

#include <memory>

namespace {

// A directory list is read, never a picture: small allocations only.
constexpr uint64_t kTiffAllocationLimit = 64u << 20;
// Loops in a directory chain or endless extension blocks stop here.
constexpr int kMaxRecords = 100000;

bool TiffHasSeveralPages(const codecs::ByteSource& source) {
  codecs::TiffStream stream;
  stream.source = &source;
  stream.size = source.Size();
  TIFF* tif = codecs::OpenTiffReader(stream, kTiffAllocationLimit);
  if (!tif) return false;
  int pages = 0;
  int directories = 0;
  do {
    // A directory with no subfile type tag counts as a page too.
    uint32_t kind = 0;
    // A reduced-resolution copy of a page (a preview) is no page of its own.
    if (!TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &kind) || !(kind & FILETYPE_REDUCEDIMAGE)) ++pages;
  } while (pages < 2 && ++directories < kMaxRecords && TIFFReadDirectory(tif));
  TIFFClose(tif);
  return pages > 1;
}

struct GifReader {
  const codecs::ByteSource* source;
  uint64_t pos = 0;
};

// giflib's read callback: it copies from the current position and advances by what was actually
// read, so a read at the end of the source returns a smaller count.
int ReadGif(GifFileType* gif, GifByteType* buffer, int count) {
  auto* r = static_cast<GifReader*>(gif->UserData);
  if (count <= 0) return 0;
  const size_t n = r->source->ReadAt(r->pos, buffer, size_t(count));
  r->pos += n;
  return int(n);
}

struct GifCloser {
  void operator()(GifFileType* g) const {
    int err = 0;
    DGifCloseFile(g, &err);
  }
};

bool GifHasSeveralFrames(const codecs::ByteSource& source) {
  GifReader reader{&source};
  int err = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, ReadGif, &err));
  if (!gif) return false;
  int frames = 0;
  for (int record = 0; record < kMaxRecords; ++record) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) break;
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif.get()) == GIF_ERROR) break;
      // The second descriptor decides the answer before its data is read.
      if (++frames > 1) return true;
      // The compressed data is passed over block by block, not decoded.
      int codeSize = 0;
      GifByteType* block = nullptr;
      if (DGifGetCode(gif.get(), &codeSize, &block) == GIF_ERROR) break;
      while (block) {
        // A damaged data block ends the walk with false, as a damaged extension block does below.
        if (DGifGetCodeNext(gif.get(), &block) == GIF_ERROR) return false;
      }
    } else if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) break;
      while (ext) {
        if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) return false;
      }
    } else {
      break;  // the end
    }
  }
  return false;
}

}  // namespace

bool HoldsSeveralPictures(const codecs::ByteSource& source, TPictureFormat format) {
  // Formats whose row says a file holds one picture are never opened.
  if (!FormatRow(format).SeveralPictures) return false;
  switch (format) {
    case TPictureFormat::Tiff: return TiffHasSeveralPages(source);
    case TPictureFormat::Gif: return GifHasSeveralFrames(source);
    default: return false;
  }
}
