#pragma once
// TBatchOptions: every option of a batch that the user chooses, as plain
// values, with no window behind them. The main window shows and edits one;
// the command line, the saved defaults, the profiles, the checks at OK, the
// log head and the batch-file export read and write it through the option
// table (OptionTable.h), so each option's names, default and range are
// written once.
//
// A fresh object holds every option's default from the table.
#include "core/settings/BatchSettings.h"

#include <QString>

// Where the outputs go.
enum TDestinationKind : uint8_t { dkSameFolder = 0, dkDesktop = 1, dkFolder = 2 };

struct TBatchOptions {
  TBatchOptions();

  // The profile box's text: a profile's name, a fixed entry's caption, or
  // whatever was typed. Feeds the %P tag and the log head.
  QString Profile;

  // The size fields as typed: digits, or empty for a wildcard side.
  QString Width;
  QString Height;
  TResolutionUnit ResUnit;
  TFilterQuality Filtering;
  TOutputFormat Format;
  int Quality;
  bool KeepAspectRatio;
  bool AdjustPortrait;
  bool CopyExif;

  bool UseWatermark;
  TWatermarkInfo Watermark;

  QString FilenameMask;  // without the extension tag
  bool KeepFileDate;
  bool InvertColors;
  bool Grayscale;
  bool Sepia;
  bool AddBorder;
  TBorderInfo Border;
  bool AutoEnhance;
  TResizePolicy ResizeMode;
  TColor PadColor;

  TBatchAction Action;
  TDestinationKind DestinationKind;
  QString Destination;  // the folder's text, for dkFolder

  int Threads;  // pictures worked on at once; 0: one per core
  int MemoryBudgetMiB;  // what the pictures in flight may hold; 0: follows the machine

  // Grayscale and sepia exclude each other: turning one on turns the other
  // off.
  void SetGrayscale(bool on);
  void SetSepia(bool on);

  // Whether the quality applies: the formats "as original" and JPEG.
  bool QualityApplies() const { return Format == ofAsOriginal || Format == ofJpeg; }

  bool operator==(const TBatchOptions& other) const;
  bool operator!=(const TBatchOptions& other) const { return !(*this == other); }
};

// What a batch needs besides the options: the pictures and the values that
// come from elsewhere (the settings dialog, the registry, the desktop).
struct TBatchContext {
  QStringList FileList;
  QString RootFolder;           // empty: the deepest folder common to FileList
  bool RecreateFolderStruct = ProgramSettingInfo(psRecreateFolderStruct).Default != 0;
  TColor ReplacementColor = TColor(ProgramSettingInfo(psReplacementColor).Default);
  bool DebugInfo = ProgramSettingInfo(psDebugInfo).Default != 0;
  QString DesktopFolder;        // where the desktop destination points
};

// The worker's settings for a batch of these options. Call after the
// options passed the checks at OK (CheckBatchOptions): the size fields are
// read as numbers, a wildcard side as 0.
TBatchSettings MakeBatchSettings(const TBatchOptions& options, const TBatchContext& context);

// Names of the watermark positions in settings and profiles, by position
// 0..6 ("center" for 6 and anything else).
QString WatermarkPositionName(int position);
// A position name read without regard to case; centre for anything else.
TWatermarkPosition WatermarkPositionFromName(const QString& name);
