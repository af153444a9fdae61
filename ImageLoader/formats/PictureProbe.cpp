/*
 * Decides a picture's format from its bytes, and for Targa also from its name. DetectPictureFormat
 * reads up to the first 64 bytes once and tests them in a fixed order: Photoshop, JPEG 2000, the
 * RAW signatures of RawSignature, then the codec layer's probe mapped through
 * PictureFormatOfCodec. An icon answer is kept only if its directory leads to an image, and a TIFF
 * answer is refined by the directory walk of ReadTiffRawSigns. Only when all of that answers
 * Unknown does it read further into the file, for the Photo CD mark, the Targa footer and the file
 * name.
 */
#include "ImageLoader/formats/PictureProbe.h"

#include "ImageLoader/codecs/ImageFormat.h"
#include "ImageLoader/codecs/ico/IcoInput.h"
#include "ImageLoader/formats/TiffRawSigns.h"

#include <cstring>

namespace {

// True only when at least offset + length bytes were read and they match text there. A short read
// therefore never matches: a 3-byte file fails every 4-byte test instead of comparing bytes that
// were not read.
bool At(const std::uint8_t* head, std::size_t got, std::size_t offset, const char* text, std::size_t length) {
  return got >= offset + length && std::memcmp(head + offset, text, length) == 0;
}

bool RawSignature(const std::uint8_t* h, std::size_t n) {
  // Byte-order marks of a TIFF-like header; CRW needs one of them plus its own tag at offset 6.
  const bool intel = At(h, n, 0, "II", 2), motorola = At(h, n, 0, "MM", 2);
  if ((intel || motorola) && At(h, n, 6, "HEAPCCDR", 8)) return true;  // CRW
  if (At(h, n, 4, "ftypcrx ", 8)) return true;                          // CR3
  if (At(h, n, 0, "FUJIFILMCCD-RAW", 15)) return true;                  // RAF
  if (At(h, n, 0, "IIRO", 4) || At(h, n, 0, "IIRS", 4) || At(h, n, 0, "MMOR", 4)) return true;  // ORF
  // The literal holds an embedded zero byte; the explicit length 4 makes memcmp compare it, where
  // a string compare would stop early.
  if (At(h, n, 0, "IIU\0", 4)) return true;                             // RW2, RWL
  if (At(h, n, 0, "\0MRM", 4)) return true;                             // MRW
  if (At(h, n, 0, "FOVb", 4)) return true;                              // X3F
  return false;
}

bool TargaFooter(const codecs::ByteSource& src) {
  static const char kSignature[] = "TRUEVISION-XFILE.";  // then a zero byte
  const std::uint64_t size = src.Size();
  // Files shorter than 44 bytes (18 + 26) are never taken as carrying a footer.
  if (size < 18 + 26) return false;
  std::uint8_t tail[18];
  // The last 18 bytes must be the 17 signature characters followed by a zero; a failed read
  // answers false.
  return src.ReadExact(size - 18, tail, 18) && std::memcmp(tail, kSignature, 17) == 0 && tail[17] == 0;
}

}  // namespace

TPictureFormat PictureFormatOfCodec(codecs::ImageFormat f) {
  switch (f) {
    case codecs::ImageFormat::Jpeg: return TPictureFormat::Jpeg;
    case codecs::ImageFormat::Png: return TPictureFormat::Png;
    case codecs::ImageFormat::Gif: return TPictureFormat::Gif;
    case codecs::ImageFormat::Tiff: return TPictureFormat::Tiff;
    case codecs::ImageFormat::Bmp: return TPictureFormat::Bmp;
    case codecs::ImageFormat::Ico: return TPictureFormat::Icon;
    case codecs::ImageFormat::Emf: return TPictureFormat::Emf;
    case codecs::ImageFormat::Wmf: return TPictureFormat::Wmf;
    // Unknown, and any value the switch does not name, leads to the Unknown answer below.
    case codecs::ImageFormat::Unknown: break;
  }
  return TPictureFormat::Unknown;
}

TPictureFormat DetectPictureFormat(const codecs::ByteSource& src, const QString& fileName) {
  std::uint8_t h[64];
  // n may be below 64 for a short file, or 0 when nothing could be read; At bounds every test by
  // it.
  const std::size_t n = src.ReadAt(0, h, sizeof h);
  if (At(h, n, 0, "8BPS", 4)) return TPictureFormat::Photoshop;
  if (At(h, n, 0, "\0\0\0\x0CjP  \r\n\x87\n", 12) || At(h, n, 0, "\xFF\x4F\xFF\x51", 4))
    return TPictureFormat::Jpeg2000;
  // Checked before the codec probe, so a file that matches a RAW signature and a codec format is
  // answered as CameraRaw.
  if (RawSignature(h, n)) return TPictureFormat::CameraRaw;
  TPictureFormat common = PictureFormatOfCodec(codecs::ProbeFormat(h, n));
  // First bytes that could open an icon directory, from a directory that
  // leads to no image, are no icon: the file is what its footer or name
  // says (a Targa header can look like one).
  if (common == TPictureFormat::Icon && !codecs::IcoDirectoryLeadsToAnImage(src)) common = TPictureFormat::Unknown;
  // TIFF-based RAW files share the TIFF signature, so only the walk of their directories tells
  // them apart.
  if (common == TPictureFormat::Tiff)
    return ReadTiffRawSigns(src).CameraRaw() ? TPictureFormat::CameraRaw : TPictureFormat::Tiff;
  if (common != TPictureFormat::Unknown) return common;
  std::uint8_t pcd[7];
  // Needs 2055 bytes; a shorter file fails ReadExact and the probe moves on.
  if (src.ReadExact(2048, pcd, 7) && std::memcmp(pcd, "PCD_IPI", 7) == 0) return TPictureFormat::PhotoCd;
  const TFormatRow* named = FormatRowOfFile(fileName);
  // A footer names Targa whatever the file is called; otherwise a null row or a row of another
  // format leaves Unknown.
  if (TargaFooter(src) || (named && named->Format == TPictureFormat::Targa)) return TPictureFormat::Targa;
  return TPictureFormat::Unknown;
}

// Any other format, Unknown included, answers false.
bool AlwaysStartsWithSignature(TPictureFormat format) {
  switch (format) {
    case TPictureFormat::Jpeg:
    case TPictureFormat::Png:
    case TPictureFormat::Gif:
    case TPictureFormat::Bmp:
    case TPictureFormat::Tiff:
      return true;
    default:
      return false;
  }
}
