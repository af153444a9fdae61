#pragma once
// The settings of one batch: what the main window fills in before the worker
// starts and the worker only reads. Also the watermark and border settings
// objects, which the dialogs edit and the saved defaults and profiles store.
//
// Colours are class-library colours ("TColor"): 0x00BBGGRR, blue in the
// highest of the three bytes, as stored in settings and profiles.
#include <QFont>
#include <QString>
#include <QStringList>

#include <cstdint>

using TColor = uint32_t;

// The JPEG quality of the outputs. The option table and everything that
// needs a quality take these; 100 also means "leave an unchanged JPEG as it
// is" when nothing else changes.
inline constexpr int kQualityMin = 1;
inline constexpr int kQualityMax = 100;
inline constexpr int kQualityDefault = 90;
// The most threads a batch may use.
inline constexpr int kMaxBatchThreads = 64;

// No background behind the watermark text.
constexpr TColor kNoBackground = 0x1FFFFFFF;

enum TResolutionUnit : uint8_t { ruPixels = 0, ruPercent = 1 };

enum TOutputFormat : uint8_t {
  ofAsOriginal = 0, ofBmp = 1, ofJpeg = 2, ofGif = 3, ofPng = 4, ofTiff = 5
};

enum TFilterQuality : uint8_t { fqLow = 0, fqMedium = 1, fqBest = 2 };

enum TResizePolicy : uint8_t {
  rpAlways = 0, rpEnlargeOnly = 1, rpReduceOnly = 2, rpPadSmaller = 3
};

enum TBatchAction : uint8_t { baCreateCopies = 0, baResizeOriginal = 1, baMove = 2 };

// Format of the current source, from its content.
enum TSourceFormat : uint8_t {
  sfBmp = 0, sfJpeg = 1, sfGif = 2, sfPng = 3, sfTiff = 4, sfOther = 5, sfUnknown = 255
};

enum TWatermarkMode : uint8_t { wmImage = 0, wmText = 1 };

enum TWatermarkPosition : uint8_t {
  wpTopLeft = 0, wpTopCenter = 1, wpTopRight = 2,
  wpBottomLeft = 3, wpBottomCenter = 4, wpBottomRight = 5, wpCenter = 6
};

// Overwrite policy of a batch (changed by the overwrite dialog's "apply to all").
enum TOverwriteBehavior : uint8_t { obAsk = 0, obOverwriteAll = 1, obSkipAll = 2, obRenameAll = 3 };

class TWatermarkInfo {
 public:
  TWatermarkInfo() { Reset(); }

  // Image mode, no file, no text, Arial 12 black, no background, wrap (not
  // shrink), centred, no offsets, opaque.
  void Reset() {
    Mode = wmImage;
    FileName.clear();
    Text.clear();
    Font = QFont(QStringLiteral("Arial"));
    Font.setPointSize(12);
    FontColor = 0x000000;
    Background = kNoBackground;
    ReduceFont = false;
    Position = wpCenter;
    OffsetX = 0;
    OffsetY = 0;
    Alpha = 255;
  }

  bool operator==(const TWatermarkInfo&) const = default;

  TWatermarkMode Mode;
  QString FileName;
  QString Text;            // lines separated by line breaks
  QFont Font;              // family, size in points, bold/italic/underline/strike-out
  TColor FontColor;        // the font's colour
  TColor Background;       // kNoBackground = none
  bool ReduceFont;         // shrink the font until the text fits instead of wrapping
  TWatermarkPosition Position;
  int32_t OffsetX;
  int32_t OffsetY;
  int32_t Alpha;           // 0..255
};

class TBorderInfo {
 public:
  TBorderInfo() { SetValues(0, 0, 0, 0, 0); }
  void SetValues(int32_t left, int32_t top, int32_t right, int32_t bottom, TColor color) {
    Left = left;
    Top = top;
    Right = right;
    Bottom = bottom;
    Color = color;
  }
  bool operator==(const TBorderInfo&) const = default;
  int32_t Left, Top, Right, Bottom;
  TColor Color;
};

// The settings group of the worker, copied by the main window on the UI
// thread when the batch starts; the worker never reads a widget.
struct TBatchSettings {
  QStringList FileList;            // full source paths
  QString RootFolder;              // deepest folder common to the image list
  QString ProfileName;             // made safe for file names, for the %p tag
  QString FilenameMask;            // the mask with ".%ext" appended
  int32_t NewWidth = 0;            // pixels or per cent; 0 = field left empty
  int32_t NewHeight = 0;
  TResolutionUnit ResUnit = ruPixels;
  TOutputFormat OutputFormat = ofAsOriginal;
  TFilterQuality Filtering = fqLow;
  bool KeepAspectRatio = false;
  bool AdjustPortrait = false;
  TResizePolicy ResizeMode = rpAlways;
  bool KeepFileDate = false;
  // Pictures worked on at once (read, decoded, resampled and encoded ahead
  // of the worker, which still commits them one by one in list order);
  // 0: one per core, 1: all on the worker itself.
  int Threads = 1;
  TBatchAction Action = baCreateCopies;
  bool SameFolder = false;
  QString Destination;
  uint8_t Quality = kQualityDefault;  // JPEG quality kQualityMin..kQualityMax
  bool CopyExif = false;
  bool UseWatermark = false;
  TWatermarkInfo WatermarkInfo;
  bool AddBorder = false;
  TBorderInfo BorderInfo;
  bool AutoEnhance = false;
  bool InvertColors = false;
  bool Grayscale = false;
  bool Sepia = false;
  TColor PadColor = 0;
  TColor ReplacementColor = 0;
  bool RecreateFolderStruct = false;
  bool DebugInfo = false;
};

// The lines at the head of a batch's log, built by the main window from its
// labels and controls when the batch starts (the worker never reads a widget).
// Each entry is logged as an information entry, or as a check-state entry
// when `IsCheck` is set.
struct TLogHeadLine {
  QString Text;
  bool IsCheck = false;
  bool Checked = false;
  // With UseWatermark, the worker's watermark set-up entries ("Using
  // watermark file ...") belong right after this line (the watermark check
  // box's line). When no line has it, they follow the whole head.
  bool WatermarkSetupFollows = false;
};
using TLogHead = QList<TLogHeadLine>;
