#pragma once
// The options of a batch by id, the kinds of value a settings row holds,
// and the option table's defaults as plain numbers for the settings objects
// that the table itself is built on (BatchSettings.h): they start from the
// table's rows instead of values of their own. The table is OptionTable.h.
#include <cstdint>

// The options, in the order in which the profiles store them; the ones
// profiles do not hold come last.
enum TOptionId : uint8_t {
  opWidth,
  opHeight,
  opResUnit,
  opFiltering,
  opFormat,
  opQuality,
  opKeepAspectRatio,
  opAdjustPortrait,
  opCopyExif,
  opFilenameMask,
  opUseWatermark,
  opWatermarkMode,
  opWatermarkFile,
  opWatermarkText,
  opWatermarkFont,
  opWatermarkBackground,
  opWatermarkReduceFont,
  opWatermarkAlpha,
  opWatermarkOffsetX,
  opWatermarkOffsetY,
  opWatermarkPosition,
  opInvertColors,
  opGrayscale,
  opSepia,
  opAddBorder,
  opBorderColor,
  opBorderTop,
  opBorderLeft,
  opBorderRight,
  opBorderBottom,
  opAutoEnhance,
  opResizeMode,
  opPadColor,
  opKeepFileDate,
  opProfile,
  opAction,
  opDestination,
  opThreads,
  opMemoryBudget,
  opCount
};

// What an option holds, and its canonical QVariant form.
enum class TOptionKind : uint8_t {
  Flag,      // bool
  Number,    // int within [Min, Max]
  Choice,    // int: an entry of a drop-down list, 0..Max
  Text,      // QString
  Color,     // int: a class-library colour 0x00BBGGRR
  Size,      // QString: the size field as typed; digits, or empty for a wildcard side (judged at OK)
  Opacity,   // int 0..255; profiles keep it as a per-cent text, the command line takes per cent
  Position,  // int 0..6; stored by name, given by number on the command line
  Font,      // QString: font and colour as a font text; an unreadable text leaves the font
  Folder,    // QString: "*" same folder, "Desktop", or the folder's text
  File,      // QString: a path; on the command line an existing file
  Profile,   // QString: the profile box's text (the registry keeps the entry's index)
};

// The row's default of an option held as a number: a flag as 0 or 1, a
// number, a list entry, a colour, an opacity or a position.
int OptionDefaultNumber(TOptionId id);
