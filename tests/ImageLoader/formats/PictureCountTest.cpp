// Whether a file holds several pictures: TIFF pages and GIF frames, read
// from the structure only.
#include "ImageLoader/formats/PictureCount.h"

#include <QFile>
#include <QTemporaryDir>

#include <gif_lib.h>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds a TIFF of `pages` directories, each one 8x4, 8-bit grey and all zero. With `reducedLast`,
// the last directory is marked as a reduced image instead of a page. It returns the path, or an
// empty string on any failure so that the caller can assert on it.
QString WriteTiff(const QString& path, int pages, bool reducedLast) {
  TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
  if (!t) return {};
  bool ok = true;
  std::vector<uint8_t> row(8, 0);
  for (int page = 0; ok && page < pages; ++page) {
    const bool reduced = reducedLast && page == pages - 1;
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, reduced ? uint32_t(FILETYPE_REDUCEDIMAGE) : uint32_t(FILETYPE_PAGE));
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(8));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(4));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISBLACK));
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(4));
    for (int y = 0; ok && y < 4; ++y) ok = TIFFWriteScanline(t, row.data(), uint32_t(y), 0) == 1;
    // Closing the directory makes the next pass's fields start a new one, so each pass adds one
    // directory.
    ok = ok && TIFFWriteDirectory(t) == 1;
  }
  TIFFClose(t);
  return ok ? path : QString();
}

// Builds a GIF with a 4x2 screen and a two-colour map, holding `frames` images that each cover the
// whole screen with index 1. It returns the path, or an empty string on failure.
QString WriteGif(const QString& path, int frames) {
  int err = 0;
  GifFileType* gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &err);
  if (!gif) return {};
  GifColorType colours[2] = {{0, 0, 0}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(2, colours);
  bool ok = map && EGifPutScreenDesc(gif, 4, 2, 1, 0, map) == GIF_OK;
  std::vector<GifPixelType> line(4, 1);
  for (int f = 0; ok && f < frames; ++f) {
    ok = EGifPutImageDesc(gif, 0, 0, 4, 2, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < 2; ++y) ok = EGifPutLine(gif, line.data(), 4) == GIF_OK;
  }
  GifFreeMapObject(map);
  // The file is closed even after an earlier failure, and a failed close also counts as a failure.
  if (EGifCloseFile(gif, &err) != GIF_OK) ok = false;
  return ok ? path : QString();
}

// Reads the whole file and asks from memory; an unreadable file answers false.
bool Several(const QString& path, TPictureFormat format) {
  std::vector<std::uint8_t> bytes;
  if (!codecs::ReadFileBytes(QFile::encodeName(path).toStdString(), bytes)) return false;
  return HoldsSeveralPictures(codecs::MemorySource(bytes.data(), bytes.size()), format);
}

TEST(PictureCount, PagesAndFramesButNotPreviews) {
  QTemporaryDir dir;
  struct Case {
    QString path;
    TPictureFormat format;
    bool several;
  } const cases[] = {
      {WriteTiff(dir.filePath("one.tif"), 1, false), TPictureFormat::Tiff, false},
      {WriteTiff(dir.filePath("two.tif"), 2, false), TPictureFormat::Tiff, true},
      // A reduced-resolution copy of the page is no page of its own.
      {WriteTiff(dir.filePath("preview.tif"), 2, true), TPictureFormat::Tiff, false},
      {WriteGif(dir.filePath("one.gif"), 1), TPictureFormat::Gif, false},
      {WriteGif(dir.filePath("three.gif"), 3), TPictureFormat::Gif, true},
      // Only the formats whose row says so are counted.
      {WriteTiff(dir.filePath("pages-as-jpeg.tif"), 2, false), TPictureFormat::Jpeg, false},
  };
  for (const Case& c : cases) {
    // A failed write would leave an empty path, which would otherwise be read as a quiet "false".
    ASSERT_FALSE(c.path.isEmpty());
    EXPECT_EQ(Several(c.path, c.format), c.several) << c.path.toStdString();
  }
}

// Covers a GIF signature followed by three stray bytes, a TIFF header with no directory inside the
// data, and an empty source. Each must answer false.
TEST(PictureCount, DamagedOrForeignDataAnswersFalse) {
  const std::uint8_t garbage[] = {'G', 'I', 'F', '8', '9', 'a', 1, 2, 3};
  const std::uint8_t tiffHead[] = {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F};
  EXPECT_FALSE(HoldsSeveralPictures(codecs::MemorySource(garbage, sizeof garbage), TPictureFormat::Gif));
  EXPECT_FALSE(HoldsSeveralPictures(codecs::MemorySource(tiffHead, sizeof tiffHead), TPictureFormat::Tiff));
  EXPECT_FALSE(HoldsSeveralPictures(codecs::MemorySource(nullptr, 0), TPictureFormat::Tiff));
}

}  // namespace
