#pragma once
// The settings of one batch: what the main window fills in before the worker
// starts and the worker only reads. Also the watermark and border settings
// objects, which the dialogs edit and the saved defaults and profiles store.
//
// Colours are class-library colours ("TColor"): 0x00BBGGRR, blue in the
// highest of the three bytes, as stored in settings and profiles.
#include "core/settings/OptionId.h"
#include "core/settings/ProgramSettings.h"
#include "core/settings/QualityRange.h"

#include <QFont>
#include <QString>
#include <QStringList>

#include <cstdint>

using TColor = uint32_t;

// The most threads a batch may use.
inline constexpr int kMaxBatchThreads = 64;
// The largest memory budget the settings may give: 1 TiB.
inline constexpr int kMaxMemoryBudgetMiB = 1 << 20;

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

  // Every field at its option's default from the option table.
  void Reset();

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
  // The widths and the colour at their options' defaults.
  TBorderInfo() {
    SetValues(OptionDefaultNumber(opBorderLeft), OptionDefaultNumber(opBorderTop), OptionDefaultNumber(opBorderRight),
              OptionDefaultNumber(opBorderBottom), TColor(OptionDefaultNumber(opBorderColor)));
  }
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
// thread when the batch starts; the worker never reads a widget. The
// options start at the option table's defaults.
struct TBatchSettings {
  QStringList FileList;            // full source paths
  QString RootFolder;              // deepest folder common to the image list
  QString ProfileName;             // made safe for file names, for the %p tag
  QString FilenameMask;            // the mask with ".%ext" appended
  int32_t NewWidth = 0;            // pixels or per cent; 0 = field left empty
  int32_t NewHeight = 0;
  TResolutionUnit ResUnit = TResolutionUnit(OptionDefaultNumber(opResUnit));
  TOutputFormat OutputFormat = TOutputFormat(OptionDefaultNumber(opFormat));
  TFilterQuality Filtering = TFilterQuality(OptionDefaultNumber(opFiltering));
  bool KeepAspectRatio = OptionDefaultNumber(opKeepAspectRatio) != 0;
  bool AdjustPortrait = OptionDefaultNumber(opAdjustPortrait) != 0;
  TResizePolicy ResizeMode = TResizePolicy(OptionDefaultNumber(opResizeMode));
  bool KeepFileDate = OptionDefaultNumber(opKeepFileDate) != 0;
  // Pictures worked on at once (read, decoded, resampled and encoded ahead
  // of the worker, which still commits them one by one in list order);
  // 0: one per core, 1: all on the worker itself.
  int Threads = OptionDefaultNumber(opThreads);
  // What the pictures in flight may hold, in MiB; 0: a share of the memory
  // the machine has free when the batch starts (engine/worker/MemoryRules.h).
  int MemoryBudgetMiB = OptionDefaultNumber(opMemoryBudget);
  TBatchAction Action = TBatchAction(OptionDefaultNumber(opAction));
  bool SameFolder = false;
  QString Destination;
  uint8_t Quality = uint8_t(OptionDefaultNumber(opQuality));  // JPEG quality kQualityMin..kQualityMax
  bool CopyExif = OptionDefaultNumber(opCopyExif) != 0;
  bool UseWatermark = OptionDefaultNumber(opUseWatermark) != 0;
  TWatermarkInfo WatermarkInfo;
  bool AddBorder = OptionDefaultNumber(opAddBorder) != 0;
  TBorderInfo BorderInfo;
  bool AutoEnhance = OptionDefaultNumber(opAutoEnhance) != 0;
  bool InvertColors = OptionDefaultNumber(opInvertColors) != 0;
  bool Grayscale = OptionDefaultNumber(opGrayscale) != 0;
  bool Sepia = OptionDefaultNumber(opSepia) != 0;
  TColor PadColor = TColor(OptionDefaultNumber(opPadColor));
  TColor ReplacementColor = TColor(ProgramSettingInfo(psReplacementColor).Default);
  bool RecreateFolderStruct = ProgramSettingInfo(psRecreateFolderStruct).Default != 0;
  bool DebugInfo = ProgramSettingInfo(psDebugInfo).Default != 0;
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
