#include "ImageLoader/formats/PictureFormats.h"

#include <array>

namespace {

constexpr const char* kBmp[] = {".bmp"};
constexpr const char* kJpeg[] = {".jpg", ".jpeg", ".jpe", ".jfif"};
constexpr const char* kGif[] = {".gif"};
constexpr const char* kPng[] = {".png"};
constexpr const char* kTiff[] = {".tif", ".tiff"};
constexpr const char* kTarga[] = {".tga"};
constexpr const char* kPhotoshop[] = {".psd"};
// Camera RAW by family: Canon's CR2 files are the Canon loader's as well.
constexpr const char* kCanonCrw[] = {".crw"};
constexpr const char* kCanonCr2[] = {".cr2"};
constexpr const char* kCameraRaw[] = {".nef", ".mrw", ".pef", ".srf", ".dng", ".raf", ".orf", ".arw",
                                      ".sr2", ".mef", ".rw2", ".cr3", ".srw", ".x3f", ".iiq", ".3fr",
                                      ".dcr", ".kdc", ".nrw", ".rwl", ".erf"};
constexpr const char* kIcon[] = {".ico", ".cur"};
constexpr const char* kJpeg2000[] = {".jp2", ".j2k", ".jpf", ".jpx"};
constexpr const char* kPhotoCd[] = {".pcd"};
constexpr const char* kEmf[] = {".emf"};
constexpr const char* kWmf[] = {".wmf"};
constexpr const char* kLegacy[] = {".rpf", ".bga", ".pic", ".sgi", ".cut", ".pal"};

constexpr const char* kRawText = "Camera raw image files";

using F = TPictureFormat;

// Format, name, extensions, readers, decoded, several pictures, EXIF,
// written as original, dialog text, translated.
const std::array kRows{
    TFormatRow{F::Bmp, "BMP", kBmp, frGeneral | frPack | frStandard, true, false, false, true, "Bitmap", false},
    TFormatRow{F::Jpeg, "JPEG", kJpeg, frJpegLibrary | frGeneral | frPack, true, false, true, true, "JPEG", false},
    TFormatRow{F::Gif, "GIF", kGif, frGeneral | frPack | frStandard, true, true, false, true, "GIF", false},
    TFormatRow{F::Png, "PNG", kPng, frGeneral | frPack | frStandard, true, false, true, true, "PNG", false},
    TFormatRow{F::Tiff, "TIFF", kTiff, frGeneral | frCanon | frPack | frStandard, true, true, true, true, "TIFF",
               false},
    TFormatRow{F::Targa, "Targa", kTarga, frPack, true, false, false, false, "Truevision Targa", false},
    TFormatRow{F::Photoshop, "Photoshop", kPhotoshop, frPack | frStandard, true, false, false, false, "Photoshop",
               false},
    TFormatRow{F::CameraRaw, "camera RAW", kCanonCrw, frPack, true, false, true, false, kRawText, true},
    TFormatRow{F::CameraRaw, "camera RAW", kCanonCr2, frCanon | frPack, true, false, true, false, kRawText, true},
    TFormatRow{F::CameraRaw, "camera RAW", kCameraRaw, frPack, true, false, true, false, kRawText, true},
    TFormatRow{F::Icon, "ICO", kIcon, frGeneral | frStandard, true, false, false, false, "Icons and cursors", false},
    TFormatRow{F::Jpeg2000, "JPEG 2000", kJpeg2000, frPack, true, false, false, false, "JPEG 2000", false},
    TFormatRow{F::PhotoCd, "Photo CD", kPhotoCd, frPack, false, false, false, false, nullptr, false},
    TFormatRow{F::Emf, "EMF", kEmf, frGeneral, false, false, false, false, nullptr, false},
    TFormatRow{F::Wmf, "WMF", kWmf, frGeneral, false, false, false, false, nullptr, false},
    TFormatRow{F::LegacyRaster, "legacy raster", kLegacy, frStandard, false, false, false, false, nullptr, false},
};

const TFormatRow kUnknownRow{F::Unknown, "unknown", {}, 0, false, false, false, false, nullptr, false};

bool SameExtension(QStringView lower, const char* ext) { return lower == QLatin1StringView(ext); }

QString AsciiLower(QString text) {
  for (QChar& c : text)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
  return text;
}

}  // namespace

std::span<const TFormatRow> FormatRows() { return kRows; }

const TFormatRow& FormatRow(TPictureFormat format) {
  for (const TFormatRow& row : kRows)
    if (row.Format == format) return row;
  return kUnknownRow;
}

const char* PictureFormatName(TPictureFormat format) { return FormatRow(format).Name; }

QString FileExtension(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  if (dot < 0 || fileName.indexOf(u'/', dot) >= 0) return {};
  return fileName.mid(dot);
}

const TFormatRow* FormatRowOfExtension(QStringView lowerExtension) {
  if (lowerExtension.isEmpty()) return nullptr;
  for (const TFormatRow& row : kRows)
    for (const char* ext : row.Extensions)
      if (SameExtension(lowerExtension, ext)) return &row;
  return nullptr;
}

QString LowerAsciiExtension(const QString& fileName) { return AsciiLower(FileExtension(fileName)); }

const TFormatRow* FormatRowOfFile(const QString& fileName) {
  return FormatRowOfExtension(LowerAsciiExtension(fileName));
}

bool ReaderClaims(TFormatReader reader, const QString& fileName) {
  const TFormatRow* row = FormatRowOfFile(fileName);
  return row && (row->Readers & reader);
}

const QStringList& ScanExtensions() {
  static const QStringList extensions = [] {
    QStringList list;
    for (const TFormatRow& row : kRows)
      if (row.Decoded && (row.Readers & kBatchReaders))
        for (const char* ext : row.Extensions) list << QString::fromLatin1(ext);
    return list;
  }();
  return extensions;
}

QList<TDialogEntry> DialogEntries() {
  QList<TDialogEntry> entries;
  for (const TFormatRow& row : kRows) {
    if (!row.DialogText || !row.Decoded || !(row.Readers & kBatchReaders)) continue;
    const QString text = QString::fromLatin1(row.DialogText);
    TDialogEntry* entry = nullptr;
    for (TDialogEntry& e : entries)
      if (e.Text == text) entry = &e;
    if (!entry) {
      entries.append(TDialogEntry{text, row.DialogTextTranslated, {}});
      entry = &entries.last();
    }
    for (const char* ext : row.Extensions) entry->Masks << u'*' + QString::fromLatin1(ext);
  }
  return entries;
}
