#pragma once
// Everything the program knows of a picture format by name, in one table:
// the extensions that name it, which loaders claim it, whether a loader on
// this system decodes it, whether one file can hold several pictures,
// whether it carries EXIF and whether the batch can write it "as original".
//
// Every rule that goes by a file's name reads this table: the loaders'
// IsSupported, the image list's folder scan and named files, the open
// dialog's filter, the batch's format by extension. What a file's content
// says is told by PictureProbe.h, with the same formats.
//
// A format may have several rows (camera RAW files of different families,
// claimed by different loaders); every extension belongs to one row only.
// Extensions are lower case with their dot.
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <span>

enum class TPictureFormat : std::uint8_t {
  Unknown,
  Bmp,
  Jpeg,
  Gif,
  Png,
  Tiff,
  Targa,
  Photoshop,
  CameraRaw,
  Icon,          // icons and cursors
  Jpeg2000,      // JP2 files and raw codestreams
  PhotoCd,       // recognised so that the reason can be given; no reader here
  Emf,           // likewise
  Wmf,           // likewise
  LegacyRaster,  // the standard loader's old formats; no reader here
};

// The loaders that claim a format by its extensions.
enum TFormatReader : unsigned {
  frJpegLibrary = 1u << 0,  // TQELIJL2Loader
  frGeneral = 1u << 1,      // TQELGDIPLoader
  frCanon = 1u << 2,        // TQELCanonLoader
  frPack = 1u << 3,         // TQELiemLoader
  frStandard = 1u << 4,     // TQELStdLoader (not registered by the batch)
};
// The loaders the batch worker registers.
inline constexpr unsigned kBatchReaders = frJpegLibrary | frGeneral | frCanon | frPack;

struct TFormatRow {
  TPictureFormat Format;
  const char* Name;  // for messages: "JPEG", "camera RAW"
  std::span<const char* const> Extensions;
  unsigned Readers;         // TFormatReader bits
  bool Decoded;             // a loader of this system decodes it
  bool SeveralPictures;     // one file may hold several pictures (pages, frames)
  bool CarriesExif;         // the file may hold an EXIF block
  bool WrittenAsOriginal;   // "as original" writes this format (else JPEG)
  // The open dialog's entry (rows with the same text share one, in table
  // order); null: the dialog does not offer the row.
  const char* DialogText;
  bool DialogTextTranslated;
};

// The rows, in the open dialog's order.
std::span<const TFormatRow> FormatRows();

// The first row of a format (every row of a format shares its flags but
// the extensions and readers); the Unknown row for Unknown.
const TFormatRow& FormatRow(TPictureFormat format);
// "JPEG", "camera RAW", ...; "unknown".
const char* PictureFormatName(TPictureFormat format);

// A file name's extension: the text from its last '.', provided no '/'
// follows it; empty when there is none.
QString FileExtension(const QString& fileName);
// FileExtension lower-cased in the ASCII range only (the loaders' rule).
QString LowerAsciiExtension(const QString& fileName);
// The row of an extension given lower case with its dot; null when no row
// has it.
const TFormatRow* FormatRowOfExtension(QStringView lowerExtension);
// The row of a file name's extension, letter case ignored in the ASCII
// range only (the loaders' rule); null when no row has it.
const TFormatRow* FormatRowOfFile(const QString& fileName);

// True when `reader` claims the file by its extension (the loaders'
// IsSupported).
bool ReaderClaims(TFormatReader reader, const QString& fileName);

// The extensions a folder scan and a named file take: every row that a
// loader of the batch decodes, in table order.
const QStringList& ScanExtensions();

// One entry of the open dialog's filter.
struct TDialogEntry {
  QString Text;
  bool Translated = false;
  QStringList Masks;  // "*.jpg", ...
};
// The entries in table order (without the last one, "all supported").
QList<TDialogEntry> DialogEntries();
