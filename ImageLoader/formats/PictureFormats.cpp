/*
 * Keeps one compile-time table of format rows, whose extensions and decoded flags come from the
 * shared extension groups, and answers every lookup by scanning it in order. Lookups go by format,
 * by extension or file name, and by which loader claims a file. The same table also gives the
 * folder scan's extension list and the open dialog's entries. The first matching row wins, so a
 * format with several rows answers with its first one.
 */
#include "ImageLoader/formats/PictureFormats.h"

#include "core/common/picture_extensions.h"

#include <array>

namespace {

// The extensions of each row come from the table the file-manager
// extension reads too (core/common/picture_extensions.h).
constexpr std::span<const char* const> Ext(TExtensionGroup g) { return ExtensionGroupInfo(g).Extensions; }
constexpr bool Read(TExtensionGroup g) { return ExtensionGroupInfo(g).Read; }

using X = TExtensionGroup;

constexpr const char* kRawText = "Camera raw image files";

using F = TPictureFormat;

// Format, name, extensions, readers, decoded, several pictures, EXIF,
// written as original, dialog text, translated.
constexpr std::array kRows{
    TFormatRow{F::Bmp, "BMP", Ext(X::Bmp), frGeneral | frPack | frStandard, Read(X::Bmp), false, false, true, "Bitmap", false},
    TFormatRow{F::Jpeg, "JPEG", Ext(X::Jpeg), frJpegLibrary | frGeneral | frPack, Read(X::Jpeg), false, true, true, "JPEG", false},
    TFormatRow{F::Gif, "GIF", Ext(X::Gif), frGeneral | frPack | frStandard, Read(X::Gif), true, false, true, "GIF", false},
    TFormatRow{F::Png, "PNG", Ext(X::Png), frGeneral | frPack | frStandard, Read(X::Png), false, true, true, "PNG", false},
    TFormatRow{F::Tiff, "TIFF", Ext(X::Tiff), frGeneral | frCanon | frPack | frStandard, Read(X::Tiff), true, true, true, "TIFF",
               false},
    TFormatRow{F::Targa, "Targa", Ext(X::Targa), frPack, Read(X::Targa), false, false, false, "Truevision Targa", false},
    TFormatRow{F::Photoshop, "Photoshop", Ext(X::Photoshop), frPack | frStandard, Read(X::Photoshop), false, false, false, "Photoshop",
               false},
    TFormatRow{F::CameraRaw, "camera RAW", Ext(X::CanonCrw), frPack, Read(X::CanonCrw), false, true, false, kRawText, true},
    TFormatRow{F::CameraRaw, "camera RAW", Ext(X::CanonCr2), frCanon | frPack, Read(X::CanonCr2), false, true, false, kRawText, true},
    TFormatRow{F::CameraRaw, "camera RAW", Ext(X::CameraRaw), frPack, Read(X::CameraRaw), false, true, false, kRawText, true},
    TFormatRow{F::Icon, "ICO", Ext(X::Icon), frGeneral | frStandard, Read(X::Icon), false, false, false, "Icons and cursors", false},
    TFormatRow{F::Jpeg2000, "JPEG 2000", Ext(X::Jpeg2000), frPack, Read(X::Jpeg2000), false, false, false, "JPEG 2000", false},
    TFormatRow{F::PhotoCd, "Photo CD", Ext(X::PhotoCd), frPack, Read(X::PhotoCd), false, false, false, nullptr, false},
    TFormatRow{F::Emf, "EMF", Ext(X::Emf), frGeneral, Read(X::Emf), false, false, false, nullptr, false},
    TFormatRow{F::Wmf, "WMF", Ext(X::Wmf), frGeneral, Read(X::Wmf), false, false, false, nullptr, false},
    TFormatRow{F::LegacyRaster, "legacy raster", Ext(X::LegacyRaster), frStandard, Read(X::LegacyRaster), false, false, false, nullptr, false},
};

// Returned by FormatRow for any format with no row, Unknown included; its empty extension list is
// never matched.
const TFormatRow kUnknownRow{F::Unknown, "unknown", {}, 0, false, false, false, false, nullptr, false};

// An exact comparison: the caller must already have lower-cased the extension.
bool SameExtension(QStringView lower, const char* ext) { return lower == QLatin1StringView(ext); }

// Only A to Z are changed: "PHOTO.JPG" gives "photo.jpg", while letters outside ASCII stay as they
// are.
QString AsciiLower(QString text) {
  for (QChar& c : text)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
  return text;
}

}  // namespace

std::span<const TFormatRow> FormatRows() { return kRows; }

// A linear scan returning the first row of the format: for CameraRaw that is the row of the
// CanonCrw group.
const TFormatRow& FormatRow(TPictureFormat format) {
  for (const TFormatRow& row : kRows)
    if (row.Format == format) return row;
  return kUnknownRow;
}

const char* PictureFormatName(TPictureFormat format) { return FormatRow(format).Name; }

QString FileExtension(const QString& fileName) {
  // Only '/' is treated as a separator: "a.tar.gz" gives ".gz", "dir.v2/file" gives empty (a '/'
  // follows the dot), and "file" gives empty.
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
  // A name with no known extension is claimed by no reader.
  return row && (row->Readers & reader);
}

const QStringList& ScanExtensions() {
  // Built once on first use. A row is left out unless it is decoded and at least one batch loader
  // claims it, so the LegacyRaster row, claimed by frStandard alone, never adds its extensions.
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
    // Beyond the scan's rule, a row needs dialog text: the PhotoCd, Emf, Wmf and LegacyRaster rows
    // have none.
    if (!row.DialogText || !row.Decoded || !(row.Readers & kBatchReaders)) continue;
    const QString text = QString::fromLatin1(row.DialogText);
    TDialogEntry* entry = nullptr;
    // Rows with the same text share one entry: the three camera RAW rows give a single entry
    // holding all their masks in table order.
    for (TDialogEntry& e : entries)
      if (e.Text == text) entry = &e;
    if (!entry) {
      entries.append(TDialogEntry{text, row.DialogTextTranslated, {}});
      entry = &entries.last();
    }
    // Each extension becomes a mask: ".jpg" gives "*.jpg".
    for (const char* ext : row.Extensions) entry->Masks << u'*' + QString::fromLatin1(ext);
  }
  return entries;
}
