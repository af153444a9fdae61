/*
 * Holds one row per option id: its kind, its names in the window, the registry, the profile file
 * and the command line, its range, default, list entries and refusal message. It also converts
 * between a TBatchOptions and the options' values. GetOption and SetOption read and write each
 * field as a canonical QVariant: bool for flags, int for the other number kinds, QString for the
 * rest. SetOption refuses any other type, and any number out of range. The per-store functions
 * turn registry values, profile texts and command-line texts into such variants and back; the
 * registry and profile readers fall back to the row's default where a value is missing or out of
 * range.
 */
#include "core/settings/OptionTable.h"

#include "core/common/file_names.h"
#include "core/common/natural_order.h"
#include "core/common/opacity.h"
#include "core/gui/FontText.h"
#include "core/settings/MaskRule.h"
#include "core/settings/ProfileIni.h"
#include "core/settings/Profiles.h"
#include "support/SafeFormat.h"
#include "support/fileutils/wide_files.h"

#include <QColor>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <climits>

namespace {

using K = TOptionKind;
using S = TSavedAs;

// The texts the command line takes for list options, each with the enum value it selects; one
// value may have two texts, as in kFormatNames.
constexpr TOptionName kUnitNames[] = {{"percent", ruPercent}, {"pixels", ruPixels}};
constexpr TOptionName kFilterNames[] = {{"low", fqLow}, {"medium", fqMedium}, {"best", fqBest}};
// "original" and the empty text are matched exactly; the format names
// without regard to case.
constexpr TOptionName kFormatNames[] = {{"bmp", ofBmp}, {"jpg", ofJpeg}, {"jpeg", ofJpeg}, {"gif", ofGif},
                                        {"png", ofPng}, {"tif", ofTiff}, {"tiff", ofTiff}};
constexpr TOptionName kActionNames[] = {{"copy", baCreateCopies}, {"original", baResizeOriginal}, {"move", baMove}};
constexpr TOptionName kWatermarkModeNames[] = {{"image", wmImage}, {"text", wmText}};
constexpr TOptionName kPolicyNames[] = {
    {"always", rpAlways}, {"enlarge", rpEnlargeOnly}, {"reduce", rpReduceOnly}, {"pad", rpPadSmaller}};

// The entries the window's lists show, in value order, so an option's int value indexes them.
constexpr const char* kUnitItems[] = {"px", "%"};
constexpr const char* kFilterItems[] = {"Low", "Medium", "Best"};
constexpr const char* kFormatItems[] = {"as Original", "Bitmap (.BMP)", "JPEG (.JPG)",
                                        "GIF (.GIF)",  "PNG (.PNG)",    "TIFF (.TIF)"};
constexpr const char* kPolicyItems[] = {"Destination resolution", "Enlarge to destination resolution",
                                        "Reduce to destination resolution", "Pad smaller images with color"};
constexpr const char* kActionItems[] = {"Create Copies", "Resize Original", "Move"};
// The name masks offered after the default until the user's own take their
// places.
constexpr const char* kStockMasks[] = {"%F %M-%D-%YYYY", "Image_%N", "Image_%NNN"};

// Width and height share one message, since the window shows one resolution for both.
constexpr const char* kResolutionRefusal = "Please enter a valid resolution.";

// A row with the fields most rows leave empty.
constexpr TOptionInfo Row(TOptionId id, K kind, const char* name, const char* cmd, const char* reg, S saved,
                          const char* profile, int min, int max, int def, const char* defText,
                          const char* control, const char* caption) {
  // The row starts with no command-line names, no "otherwise" value (-1) and caseless name
  // matching. It has no list entries, refusal message, accept test or stock texts; the With...
  // helpers fill these in afterwards.
  return TOptionInfo{id,      kind,    name, cmd, reg, saved, profile, min, max, def, defText, {}, true, -1,
                     control, caption, {},   nullptr, nullptr, {}};
}

// An `otherwise` of -1 makes an unknown name a refusal; the unit row passes ruPixels, so any
// unknown unit text selects pixels.
constexpr TOptionInfo WithNames(TOptionInfo row, std::span<const TOptionName> names, int otherwise = -1,
                                bool caseless = true) {
  row.CmdNames = names;
  row.CmdOtherwise = otherwise;
  row.CmdNamesCaseless = caseless;
  return row;
}

constexpr TOptionInfo WithItems(TOptionInfo row, std::span<const char* const> items) {
  row.Items = items;
  return row;
}

constexpr TOptionInfo WithRefusal(TOptionInfo row, const char* refusal) {
  row.Refusal = refusal;
  return row;
}

constexpr TOptionInfo WithAccepts(TOptionInfo row, bool (*accepts)(const QString&)) {
  row.Accepts = accepts;
  return row;
}

constexpr TOptionInfo WithStock(TOptionInfo row, std::span<const char* const> stock) {
  row.Stock = stock;
  return row;
}

// The no-background colour as an int, the form the row's default and the option's QVariant take.
constexpr int kNoBackgroundInt = int(kNoBackground);
// The widest spacing of a watermark from the border and the widest border,
// in pixels: what their dialogs can show and take, and so what every store
// and the command line accept.
constexpr int kMaxWatermarkOffset = 9999;
constexpr int kMaxBorderWidth = 2000;

// The rows stand in TOptionId order because OptionInfo indexes the table by id, so each row's
// place must equal its Id.
const std::array<TOptionInfo, opCount> kTable = {{
    WithRefusal(Row(opWidth, K::Size, "Width", "w", "SWidth", S::WithDefaults, "Width", 1, INT_MAX, 0, "",
                    "edWidth", "Resolution:"),
                kResolutionRefusal),
    WithRefusal(Row(opHeight, K::Size, "Height", "h", "SHeight", S::WithDefaults, "Height", 1, INT_MAX, 0, "",
                    "edHeight", "Resolution:"),
                kResolutionRefusal),
    WithItems(WithNames(Row(opResUnit, K::Choice, "ResUnit", "unit", "ResUnit", S::WithDefaults, "ResUnit", 0, 1,
                            ruPixels, nullptr, "cbResUnit", "Resolution:"),
                        kUnitNames, ruPixels),
              kUnitItems),
    WithItems(WithNames(Row(opFiltering, K::Choice, "Filtering", "filter", "Filtering", S::WithDefaults,
                            "Filtering", 0, 2, fqBest, nullptr, "cbFiltering", "Filtering:"),
                        kFilterNames),
              kFilterItems),
    WithItems(WithNames(Row(opFormat, K::Choice, "Format", "format", "Format", S::WithDefaults, "Format", 0, 5,
                            ofAsOriginal, nullptr, "cbFormat", "Format:"),
                        kFormatNames),
              kFormatItems),
    WithRefusal(Row(opQuality, K::Number, "Quality", "quality", "Quality", S::WithDefaults, "Quality", kQualityMin,
                    kQualityMax, kQualityDefault, nullptr, "sedQuality", "Quality:"),
                "Please enter a quality value between 1 and 100."),
    Row(opKeepAspectRatio, K::Flag, "KeepAspectRatio", "aspectratio", "KeepAspectRatio", S::WithDefaults,
        "KeepAspectRatio", 0, 1, 1, nullptr, "ckKeepAspectRatio", "Keep aspect ratio of original"),
    Row(opAdjustPortrait, K::Flag, "AdjustPortrait", "adjustportrait", nullptr, S::Never, "AdjustPortrait", 0, 1,
        0, nullptr, "ckAdjustPortrait", "Adjust resolution for portrait"),
    Row(opCopyExif, K::Flag, "CopyExif", "exif", "CopyExif", S::WithDefaults, "CopyExif", 0, 1, 1, nullptr,
        "ckCopyExif", "Copy EXIF information (JPEG)"),
    WithStock(WithAccepts(WithRefusal(Row(opFilenameMask, K::Text, "FilenameMask", "mask", "FilenameMask",
                                          S::WithDefaults, "FilenameMask", 0, 0, 0, "%F [%P]", "cbFilenameMask",
                                          "Filename Mask:"),
                                      "Specify a valid mask for the output filename."),
                          &MaskTextAccepted),
              kStockMasks),
    Row(opUseWatermark, K::Flag, "UseWatermark", "watermark", "UseWatermark", S::WithDefaults, "UseWatermark", 0, 1,
        0, nullptr, "ckWatermark", "Integrate watermark"),
    WithNames(Row(opWatermarkMode, K::Choice, "WatermarkMode", "WmMode", "WatermarkMode", S::Always,
                  "WatermarkMode", wmImage, wmText, wmImage, nullptr, nullptr, nullptr),
              kWatermarkModeNames),
    WithRefusal(Row(opWatermarkFile, K::File, "WatermarkFile", "WmFile", "WatermarkFile", S::Always,
                    "WatermarkFile", 0, 0, 0, "", "btWatermark", nullptr),
                "Watermark file not found. Please specify a valid image file."),
    Row(opWatermarkText, K::Text, "WatermarkText", "WmText", "WatermarkText", S::Always, "WatermarkText", 0, 0, 0,
        "", nullptr, nullptr),
    Row(opWatermarkFont, K::Font, "WatermarkFont", "WmFont", "WatermarkFont", S::Always, "WatermarkFont", 0, 0, 0,
        "Arial|12|$00000000|0", nullptr, nullptr),
    Row(opWatermarkBackground, K::Color, "WatermarkBackground", "WmBackground", "WatermarkBackground", S::Always,
        "WatermarkBackground", 0, 0, kNoBackgroundInt, nullptr, nullptr, nullptr),
    Row(opWatermarkReduceFont, K::Flag, "WatermarkReduceFont", "WmReduceFont", "WatermarkReduceFont", S::Always,
        "WatermarkReduceFont", 0, 1, 1, nullptr, nullptr, nullptr),
    Row(opWatermarkAlpha, K::Opacity, "WatermarkAlpha", "WmAlpha", "WatermarkAlpha", S::Always, "WatermarkAlpha", 0,
        255, 255, nullptr, nullptr, nullptr),
    Row(opWatermarkOffsetX, K::Number, "WatermarkOffsetX", "WmSpaceX", "WatermarkOffsetX", S::Always,
        "WatermarkOffsetX", 0, kMaxWatermarkOffset, 0, nullptr, nullptr, nullptr),
    Row(opWatermarkOffsetY, K::Number, "WatermarkOffsetY", "WmSpaceY", "WatermarkOffsetY", S::Always,
        "WatermarkOffsetY", 0, kMaxWatermarkOffset, 0, nullptr, nullptr, nullptr),
    Row(opWatermarkPosition, K::Position, "WatermarkPosition", "WmPosition", "WatermarkPosition", S::Always,
        "WatermarkPosition", 0, 6, wpCenter, nullptr, nullptr, nullptr),
    Row(opInvertColors, K::Flag, "InvertColors", "invert", "InvertColors", S::WithDefaults, "InvertColors", 0, 1, 0,
        nullptr, "ckInvertColors", "Invert colors"),
    Row(opGrayscale, K::Flag, "Grayscale", "grayscale", "Grayscale", S::WithDefaults, "Grayscale", 0, 1, 0,
        nullptr, "ckGrayscale", "Convert to grayscale"),
    Row(opSepia, K::Flag, "Sepia", "sepia", "Sepia", S::WithDefaults, "Sepia", 0, 1, 0, nullptr, "ckSepia",
        "Sepia effect"),
    Row(opAddBorder, K::Flag, "AddBorder", "border", "AddBorder", S::WithDefaults, "AddBorder", 0, 1, 0, nullptr,
        "ckAddBorder", "Add border (canvas size)"),
    Row(opBorderColor, K::Color, "BorderColor", "BorderColor", "BorderColor", S::Always, "BorderColor", 0, 0, 0, nullptr,
        nullptr, nullptr),
    Row(opBorderTop, K::Number, "BorderTop", "BorderTop", "BorderTop", S::Always, "BorderTop", 0, kMaxBorderWidth, 0,
        nullptr, nullptr, nullptr),
    Row(opBorderLeft, K::Number, "BorderLeft", "BorderLeft", "BorderLeft", S::Always, "BorderLeft", 0,
        kMaxBorderWidth, 0, nullptr, nullptr, nullptr),
    Row(opBorderRight, K::Number, "BorderRight", "BorderRight", "BorderRight", S::Always, "BorderRight", 0,
        kMaxBorderWidth, 0, nullptr, nullptr, nullptr),
    Row(opBorderBottom, K::Number, "BorderBottom", "BorderBottom", "BorderBottom", S::Always, "BorderBottom", 0,
        kMaxBorderWidth, 0, nullptr, nullptr, nullptr),
    Row(opAutoEnhance, K::Flag, "AutoEnhance", "autoenhance", "AutoEnhance", S::WithDefaults, "AutoEnhance", 0, 1, 0,
        nullptr, "ckAutoEnhance", "Auto enhance"),
    WithItems(WithNames(Row(opResizeMode, K::Choice, "ResizeMode", "policy", "ResizeMode", S::WithDefaults, "ResizeMode", 0, 3,
                            rpAlways, nullptr, "cbResizeMode", "Resize policy:"),
                        kPolicyNames),
              kPolicyItems),
    Row(opPadColor, K::Color, "PadColor", "padcolor", "PadColor", S::WithDefaults, "PadColor", 0, 0, 0, nullptr,
        "clPadColor", nullptr),
    Row(opKeepFileDate, K::Flag, "KeepFileDate", "filedate", "KeepFiledate", S::WithDefaults, "KeepFiledate", 0, 1,
        0, nullptr, "ckKeepFileDate", "Keep original file date"),
    Row(opProfile, K::Profile, "Profile", "profile", "Profile", S::Always, nullptr, 0, 0, 0, "", "cbProfile",
        "Profile:"),
    WithItems(WithNames(Row(opAction, K::Choice, "Action", "action", "Action", S::WithDefaults, nullptr, 0, 2,
                            baCreateCopies, nullptr, "cbAction", "Action:"),
                        kActionNames),
              kActionItems),
    Row(opDestination, K::Folder, "Destination", "dest", "Folder", S::WithDefaults, nullptr, 0, 0, 0, "*",
        "cbFolder", "Destination:"),
    // A property of the machine rather than of a batch: kept always, in no
    // profile; 0 means one thread per core.
    Row(opThreads, K::Number, "Threads", "threads", "Threads", S::Always, nullptr, 0, kMaxBatchThreads, 0, nullptr,
        nullptr, nullptr),
    // Likewise, and set in the registry only: the MiB a batch's pictures in
    // flight may hold; 0 follows the machine's free memory.
    Row(opMemoryBudget, K::Number, "MemoryBudget", nullptr, "MemoryBudget", S::Always, nullptr, 0,
        kMaxMemoryBudgetMiB, 0, nullptr, nullptr, nullptr),
}};

// The kinds whose value is an int QVariant; Size stays a text, since an empty side is a wildcard.
bool IsIntKind(K kind) {
  return kind == K::Flag || kind == K::Number || kind == K::Choice || kind == K::Color || kind == K::Opacity ||
         kind == K::Position;
}

// "1" or "true" in any case; anything else, the empty text included, is off.
bool IsOn(const QString& v) { return v == u"1" || v.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0; }

// A decimal number of 32 bits with an optional sign.
std::optional<int> DecimalNumber(const QString& v) {
  // After the form test, toInt still refuses a number that does not fit an int, such as
  // "3000000000".
  if (!IsIntegerText(v)) return std::nullopt;
  bool ok = false;
  const int n = v.toInt(&ok, 10);
  if (!ok) return std::nullopt;
  return n;
}

// The counterpart of SetFolderText: "*" and "Desktop" mark the two fixed kinds, and any other text
// is the folder itself.
QString FolderText(const TBatchOptions& o) {
  switch (o.DestinationKind) {
    case dkSameFolder: return QStringLiteral("*");
    case dkDesktop: return QStringLiteral("Desktop");
    case dkFolder: break;
  }
  return o.Destination;
}

// "*" must match exactly and "Desktop" may be in any case; every other text, the empty one
// included, is taken as a folder path.
void SetFolderText(TBatchOptions& o, const QString& text) {
  if (text == u"*") {
    o.DestinationKind = dkSameFolder;
    o.Destination.clear();
  } else if (text.compare(QStringLiteral("Desktop"), Qt::CaseInsensitive) == 0) {
    o.DestinationKind = dkDesktop;
    o.Destination.clear();
  } else {
    o.DestinationKind = dkFolder;
    o.Destination = text;
  }
}

QString FontText(const TWatermarkInfo& w) { return FontToString(w.Font, ColorFromTColor(w.FontColor)); }

// An opacity is stored on 0..255 and given in per cent. A whole per cent
// names only some of the 256 steps, so a per cent with up to two decimals
// is taken too ("78.43"): one hundredth is far finer than a step (0.39 %),
// so every stored opacity has a text that reads back to it exactly.
std::optional<int> AlphaFromPercentText(const QString& v) {
  // A whole per cent takes the short path: "50" gives AlphaFromPercent(50), and anything outside
  // 0..100 is refused.
  if (const std::optional<int> n = DecimalNumber(v)) {
    if (*n < 0 || *n > 100) return std::nullopt;
    return int(AlphaFromPercent(*n));
  }
  // Without a dot, left(-1) returns the whole text; the test below refuses that case through dot <
  // 0.
  const qsizetype dot = v.indexOf(u'.');
  const QString whole = v.left(dot), fraction = v.mid(dot + 1);
  auto digits = [](const QString& t) {
    return !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
  };
  // Each side needs at least one digit, so ".5" and "5." are refused; at most three whole digits
  // and two decimals are allowed.
  if (dot < 0 || whole.size() > 3 || fraction.size() > 2 || !digits(whole) || !digits(fraction)) return std::nullopt;
  // A single decimal is padded: "78.4" becomes 78 x 100 + 40 = 7840 hundredths.
  const int hundredths = whole.toInt() * 100 + fraction.leftJustified(2, u'0').toInt();
  // Anything over 100.00 per cent, such as "100.01", is refused.
  if (hundredths > 10000) return std::nullopt;
  // nearest(hundredths x 255 / 10000), halves to even, as whole per cents.
  const int scaled = hundredths * 255;
  int alpha = scaled / 10000;
  const int rest = scaled % 10000;
  // For "78.43": 7843 x 255 = 1999965, which gives 199 with a rest of 9965, so 200. For "50.00":
  // 5000 x 255 = 1275000, which gives 127 with a rest of exactly 5000, and 127 is odd, so 128.
  if (rest > 5000 || (rest == 5000 && alpha % 2 == 1)) ++alpha;
  return alpha;
}

// A whole per cent is written only when it reads back to the same alpha, otherwise two decimals.
// Alpha 200 becomes "78.43" when no whole per cent reads back to it, and AlphaFromPercentText
// turns "78.43" into 200 again.
QString PercentTextFromAlpha(int alpha) {
  const int percent = PercentFromAlpha(alpha);
  if (AlphaFromPercent(percent) == alpha) return QString::number(percent);
  return QString::number(alpha * 100.0 / 255.0, 'f', 2);
}

}  // namespace

std::span<const TOptionInfo> OptionTable() { return kTable; }

// at throws for an id outside the table, opCount included.
const TOptionInfo& OptionInfo(TOptionId id) { return kTable.at(id); }

// Returns the first row whose command-line name matches in any case; rows without one, such as the
// memory budget, are never found.
const TOptionInfo* FindCommandLineOption(const QString& name) {
  for (const TOptionInfo& row : kTable)
    if (row.CmdName && name.compare(QLatin1String(row.CmdName), Qt::CaseInsensitive) == 0) return &row;
  return nullptr;
}

int OptionDefaultNumber(TOptionId id) { return OptionInfo(id).Default; }

// Flags give a bool, the other number kinds the row's int, and text kinds the row's default text,
// or the empty text when the row has none.
QVariant OptionDefault(TOptionId id) {
  const TOptionInfo& row = OptionInfo(id);
  if (row.Kind == K::Flag) return row.Default != 0;
  if (IsIntKind(row.Kind)) return row.Default;
  return QString::fromLatin1(row.DefaultText ? row.DefaultText : "");
}

// Every field comes back in the form SetOption takes: the font as its font text, the destination
// as "*", "Desktop" or the folder. opCount gives an invalid QVariant.
QVariant GetOption(const TBatchOptions& o, TOptionId id) {
  switch (id) {
    case opWidth: return o.Width;
    case opHeight: return o.Height;
    case opResUnit: return int(o.ResUnit);
    case opFiltering: return int(o.Filtering);
    case opFormat: return int(o.Format);
    case opQuality: return o.Quality;
    case opKeepAspectRatio: return o.KeepAspectRatio;
    case opAdjustPortrait: return o.AdjustPortrait;
    case opCopyExif: return o.CopyExif;
    case opFilenameMask: return o.FilenameMask;
    case opUseWatermark: return o.UseWatermark;
    case opWatermarkMode: return int(o.Watermark.Mode);
    case opWatermarkFile: return o.Watermark.FileName;
    case opWatermarkText: return o.Watermark.Text;
    case opWatermarkFont: return FontText(o.Watermark);
    case opWatermarkBackground: return int(o.Watermark.Background);
    case opWatermarkReduceFont: return o.Watermark.ReduceFont;
    case opWatermarkAlpha: return int(o.Watermark.Alpha);
    case opWatermarkOffsetX: return int(o.Watermark.OffsetX);
    case opWatermarkOffsetY: return int(o.Watermark.OffsetY);
    case opWatermarkPosition: return int(o.Watermark.Position);
    case opInvertColors: return o.InvertColors;
    case opGrayscale: return o.Grayscale;
    case opSepia: return o.Sepia;
    case opAddBorder: return o.AddBorder;
    case opBorderColor: return int(o.Border.Color);
    case opBorderTop: return int(o.Border.Top);
    case opBorderLeft: return int(o.Border.Left);
    case opBorderRight: return int(o.Border.Right);
    case opBorderBottom: return int(o.Border.Bottom);
    case opAutoEnhance: return o.AutoEnhance;
    case opResizeMode: return int(o.ResizeMode);
    case opPadColor: return int(o.PadColor);
    case opKeepFileDate: return o.KeepFileDate;
    case opProfile: return o.Profile;
    case opAction: return int(o.Action);
    case opDestination: return FolderText(o);
    case opThreads: return o.Threads;
    case opMemoryBudget: return o.MemoryBudgetMiB;
    case opCount: break;
  }
  return {};
}

// The type must match exactly, so QVariant(QString("5")) for the quality is refused, not
// converted. Colours take any int since their rows hold no range, and any text passes here.
bool OptionValueInRange(TOptionId id, const QVariant& v) {
  const TOptionInfo& row = OptionInfo(id);
  if (row.Kind == K::Flag) return v.typeId() == QMetaType::Bool;
  if (IsIntKind(row.Kind)) {
    if (v.typeId() != QMetaType::Int) return false;
    if (row.Kind == K::Color) return true;
    const int n = v.toInt();
    return n >= row.Min && n <= row.Max;
  }
  if (v.typeId() != QMetaType::QString) return false;
  return true;
}

// The accept test runs after the range check; of the rows in the table, only the mask row sets
// one.
bool OptionValueReadable(TOptionId id, const QVariant& v) {
  if (!OptionValueInRange(id, v)) return false;
  const TOptionInfo& row = OptionInfo(id);
  return !row.Accepts || row.Accepts(v.toString());
}

bool SetOption(TBatchOptions& o, TOptionId id, const QVariant& v) {
  // Checking first leaves the options untouched on a wrong type or range, so the conversions below
  // are exact.
  if (!OptionValueInRange(id, v)) return false;
  const bool b = v.toBool();
  const int n = v.toInt();
  const QString t = v.toString();
  switch (id) {
    case opWidth: o.Width = t; break;
    case opHeight: o.Height = t; break;
    case opResUnit: o.ResUnit = TResolutionUnit(n); break;
    case opFiltering: o.Filtering = TFilterQuality(n); break;
    case opFormat: o.Format = TOutputFormat(n); break;
    case opQuality: o.Quality = n; break;
    case opKeepAspectRatio: o.KeepAspectRatio = b; break;
    case opAdjustPortrait: o.AdjustPortrait = b; break;
    case opCopyExif: o.CopyExif = b; break;
    case opFilenameMask: o.FilenameMask = t; break;
    case opUseWatermark: o.UseWatermark = b; break;
    case opWatermarkMode: o.Watermark.Mode = TWatermarkMode(n); break;
    case opWatermarkFile: o.Watermark.FileName = t; break;
    case opWatermarkText: o.Watermark.Text = t; break;
    // The font text is parsed into copies of the font and colour, so an unreadable text leaves
    // both as they were and returns false.
    case opWatermarkFont: {
      QColor color = ColorFromTColor(o.Watermark.FontColor);
      QFont font = o.Watermark.Font;
      if (!StringToFont(t, font, color)) return false;
      o.Watermark.Font = font;
      o.Watermark.FontColor = TColorFromColor(color);
      break;
    }
    case opWatermarkBackground: o.Watermark.Background = TColor(n); break;
    case opWatermarkReduceFont: o.Watermark.ReduceFont = b; break;
    case opWatermarkAlpha: o.Watermark.Alpha = n; break;
    case opWatermarkOffsetX: o.Watermark.OffsetX = n; break;
    case opWatermarkOffsetY: o.Watermark.OffsetY = n; break;
    case opWatermarkPosition: o.Watermark.Position = TWatermarkPosition(n); break;
    case opInvertColors: o.InvertColors = b; break;
    // Grayscale and sepia go through the options' own setters instead of a plain assignment.
    case opGrayscale: o.SetGrayscale(b); break;
    case opSepia: o.SetSepia(b); break;
    case opAddBorder: o.AddBorder = b; break;
    case opBorderColor: o.Border.Color = TColor(n); break;
    case opBorderTop: o.Border.Top = n; break;
    case opBorderLeft: o.Border.Left = n; break;
    case opBorderRight: o.Border.Right = n; break;
    case opBorderBottom: o.Border.Bottom = n; break;
    case opAutoEnhance: o.AutoEnhance = b; break;
    case opResizeMode: o.ResizeMode = TResizePolicy(n); break;
    case opPadColor: o.PadColor = TColor(n); break;
    case opKeepFileDate: o.KeepFileDate = b; break;
    case opProfile: o.Profile = t; break;
    case opAction: o.Action = TBatchAction(n); break;
    case opDestination: SetFolderText(o, t); break;
    case opThreads: o.Threads = n; break;
    case opMemoryBudget: o.MemoryBudgetMiB = n; break;
    // opCount is no option, so nothing is set.
    case opCount: return false;
  }
  return true;
}

// ---- registry -----------------------------------------------------------------------

plat::RegValue OptionToRegistry(const TBatchOptions& o, TOptionId id) {
  // Flags are stored as DWORD 0 or 1 and the position by its name. Other ints are stored as
  // DWORDs, a negative one as its 32-bit pattern. Every text, sizes included, is stored as a
  // string.
  const TOptionInfo& row = OptionInfo(id);
  const QVariant v = GetOption(o, id);
  if (row.Kind == K::Flag) return plat::RegValue::FromDWord(v.toBool() ? 1 : 0);
  if (row.Kind == K::Position) return plat::RegValue::FromString(WatermarkPositionName(v.toInt()));
  if (IsIntKind(row.Kind)) return plat::RegValue::FromDWord(uint32_t(v.toInt()));
  return plat::RegValue::FromString(v.toString());
}

std::optional<QVariant> OptionFromRegistry(TOptionId id, const std::optional<plat::RegValue>& stored) {
  const TOptionInfo& row = OptionInfo(id);
  const QVariant def = OptionDefault(id);
  if (row.Kind == K::Position) {
    // A missing or non-text value is read as the empty name.
    const QString name = stored && stored->type == plat::RegType::String ? stored->text : QString();
    return int(WatermarkPositionFromName(name));
  }
  if (IsIntKind(row.Kind)) {
    std::optional<int> n;
    // The DWORD is read back through int32_t, so a stored 0xFFFFFFFF gives -1 again; a string
    // value is read as a trimmed decimal number.
    if (stored && stored->type == plat::RegType::DWord) n = int(int32_t(stored->dword));
    else if (stored && stored->type == plat::RegType::String) n = DecimalNumber(stored->text.trimmed());
    if (!n) return def;
    const QVariant v = row.Kind == K::Flag ? QVariant(*n != 0) : QVariant(*n);
    // A number out of range gives the default, so a stored quality of 500 reads as the default
    // quality.
    return OptionValueInRange(id, v) ? v : def;
  }
  // A missing or non-string value falls back to the default text, which is then judged like a
  // stored one.
  const QString text = stored && stored->type == plat::RegType::String ? stored->text : def.toString();
  if (!OptionValueReadable(id, text)) return def;
  if (row.Kind == K::Font) {
    QFont font;
    QColor color;
    // An unreadable font gives no value, so the caller keeps the current font.
    if (!StringToFont(text, font, color)) return std::nullopt;
  }
  return text;
}

// ---- profiles --------------------------------------------------------------------------

QString OptionToProfile(const TBatchOptions& o, TOptionId id) {
  const TOptionInfo& row = OptionInfo(id);
  const QVariant v = GetOption(o, id);
  switch (row.Kind) {
    case K::Flag: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // The opacity is written as a whole per cent followed by '%', so a profile keeps no decimals
    // of it.
    case K::Opacity: return SafeWideFormat(QStringLiteral("%d%%"), {PercentFromAlpha(v.toInt())});
    case K::Position: return WatermarkPositionName(v.toInt());
    default: break;
  }
  if (IsIntKind(row.Kind)) return QString::number(v.toInt());
  return v.toString();
}

std::optional<QVariant> OptionFromProfile(TOptionId id, const std::optional<QString>& text, bool* percent,
                                          bool* refused) {
  const TOptionInfo& row = OptionInfo(id);
  // Both out flags are reset first, so a caller can read them after each call.
  if (percent) *percent = false;
  if (refused) *refused = false;
  const QVariant def = OptionDefault(id);
  if (row.Kind == K::Font) {
    // A missing font key parses the default font text instead.
    const QString t = text.value_or(def.toString());
    QFont font;
    QColor color;
    if (!StringToFont(t, font, color)) return std::nullopt;
    return t;
  }
  if (row.Kind == K::Opacity) {
    if (!text) return def;
    try {
      // An unreadable text makes ParseAlpha throw EConvertError.
      return int(ParseAlpha(*text));
    } catch (const EConvertError&) {
      // "abc%": the opacity keeps its value; the rest of the profile applies.
      return std::nullopt;
    }
  }
  if (!text) return def;
  if (row.Kind == K::Position) return int(WatermarkPositionFromName(*text));
  if (row.Kind == K::Size) {
    // Digits, then at most a unit: what a hand-edited file may hold. Any
    // other letter means the text is something else, whose digits alone
    // would make a size nobody asked for.
    static const QRegularExpression size(QStringLiteral(R"(^\s*[0-9]*\s*(?:px|%)?\s*$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (!size.match(*text).hasMatch()) {
      if (refused) *refused = true;
      return std::nullopt;
    }
    bool isPercent = false;
    const QString digits = ParseProfileSize(*text, &isPercent);
    // isPercent tells the caller to switch the unit to per cent.
    if (percent) *percent = isPercent;
    return digits;
  }
  if (IsIntKind(row.Kind)) {
    int n = 0;
    // An unreadable number is refused and reported; a readable one out of range, such as
    // Filtering=7, gives the default instead.
    if (!TProfileIni::ParseInteger(*text, &n)) {
      if (refused) *refused = true;
      return std::nullopt;
    }
    const QVariant v = row.Kind == K::Flag ? QVariant(n != 0) : QVariant(n);
    return OptionValueInRange(id, v) ? v : def;
  }
  // A text the row refuses, such as a mask holding '/', gives the default, here the default mask.
  return OptionValueReadable(id, *text) ? QVariant(*text) : def;
}

// ---- command line ------------------------------------------------------------------------

std::optional<QVariant> OptionFromCommandLine(TOptionId id, const QString& v) {
  const TOptionInfo& row = OptionInfo(id);
  switch (row.Kind) {
    // Flags are never refused: "1" and "true" in any case turn the option on, and "yes" or "on"
    // turn it off.
    case K::Flag: return QVariant(IsOn(v));
    case K::Size: {
      // A size the window would refuse at OK is refused here already: a
      // negative or zero side makes no picture ("-w=-5" once gave 5 x 3).
      const std::optional<int> n = DecimalNumber(v);
      // "0" and "-5" fall below the minimum of 1; the text is returned as given, not the parsed
      // number.
      if (!n || *n < row.Min || *n > row.Max) return std::nullopt;
      return v;
    }
    case K::Choice: {
      // Only the empty text and lower-case "original" match here; other spellings go through the
      // format names, which do not hold "original", and are refused.
      if (id == opFormat && (v.isEmpty() || v == u"original")) return int(ofAsOriginal);
      const Qt::CaseSensitivity cs = row.CmdNamesCaseless ? Qt::CaseInsensitive : Qt::CaseSensitive;
      for (const TOptionName& name : row.CmdNames)
        if (v.compare(QLatin1String(name.Text), cs) == 0) return name.Value;
      // Only a row given an otherwise value takes unknown texts; the unit row maps them to pixels.
      if (row.CmdOtherwise >= 0) return row.CmdOtherwise;
      return std::nullopt;
    }
    case K::Number:
    case K::Position: {
      const std::optional<int> n = DecimalNumber(v);
      // Positions are given by number here, 0..6, while the stores keep them by name.
      if (!n || !OptionValueInRange(id, *n)) return std::nullopt;
      return *n;
    }
    case K::Opacity:
      // Per cent, as the watermark dialog shows the opacity.
      {
        const std::optional<int> alpha = AlphaFromPercentText(v);
        if (!alpha || !OptionValueInRange(id, *alpha)) return std::nullopt;
        return *alpha;
      }
    case K::Text:
      if (!OptionValueReadable(id, v)) return std::nullopt;
      return v;
    case K::File: {
      // The path is made absolute first, so the path that was checked is the path stored.
      const QString file = AbsolutePath(v);
      if (file.isEmpty() || !WideFileExists(file)) return std::nullopt;
      return file;
    }
    case K::Folder: {
      // "same" and "desktop" match only in lower case; any other spelling is taken as a folder
      // path.
      if (v.isEmpty() || v == u"same") return QStringLiteral("*");
      if (v == u"desktop") return QStringLiteral("Desktop");
      // A relative path names a folder below the current one, as every path
      // on the command line does ("./out" too): the folder that passed the
      // test is the folder the outputs go to, not one beside each picture.
      const QString folder = AbsolutePath(v);
      if (!WideDirectoryExists(folder)) return std::nullopt;
      // A folder literally named "*" or "Desktop" must stay a folder.
      if (folder == u"*" || folder.compare(QStringLiteral("Desktop"), Qt::CaseInsensitive) == 0) return std::nullopt;
      return folder;
    }
    case K::Color: {
      if (v.compare(QStringLiteral("none"), Qt::CaseInsensitive) == 0) return kNoBackgroundInt;
      // "#RRGGBB", as colours are written everywhere else.
      bool ok = false;
      // The parse runs before the form test, but both must hold. "#FF8000" gives 0xFF8000, turned
      // into the class library's colour. "FF8000" and "#F80" are refused. "none" gives the
      // no-background value for every colour option.
      const uint rgb = v.mid(1).toUInt(&ok, 16);
      if (!v.startsWith(u'#') || v.size() != 7 || !ok) return std::nullopt;
      return int(TColorFromColor(QColor(QRgb(rgb))));
    }
    case K::Font: {
      QFont font;
      QColor color;
      if (!StringToFont(v, font, color)) return std::nullopt;
      return v;
    }
    // The profile text is passed on unchanged; the SelectProfile hook decides whether it names an
    // entry.
    case K::Profile: return v;
  }
  return std::nullopt;
}

// The counterpart of OptionFromCommandLine, giving texts it reads back: "1" or "0", a list value's
// command-line name, the opacity in per cent, "#RRGGBB" or "none", and "same", "desktop" or the
// folder.
QString OptionToCommandLine(const TBatchOptions& o, TOptionId id) {
  const TOptionInfo& row = OptionInfo(id);
  const QVariant v = GetOption(o, id);
  switch (row.Kind) {
    case K::Flag: return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case K::Choice: {
      if (id == opFormat && v.toInt() == ofAsOriginal) return QStringLiteral("original");
      // The first name with the value wins, so JPEG is written as "jpg".
      for (const TOptionName& name : row.CmdNames)
        if (name.Value == v.toInt()) return QString::fromLatin1(name.Text);
      return QString();  // the "otherwise" value: any other text
    }
    case K::Opacity: return PercentTextFromAlpha(v.toInt());
    case K::Color:
      if (TColor(v.toInt()) == kNoBackground) return QStringLiteral("none");
      // QColor::name gives "#rrggbb"; it is put in upper case, the form colours are written in
      // elsewhere.
      return ColorFromTColor(TColor(v.toInt())).name().toUpper();
    case K::Folder:
      if (o.DestinationKind == dkSameFolder) return QStringLiteral("same");
      if (o.DestinationKind == dkDesktop) return QStringLiteral("desktop");
      return o.Destination;
    default: break;
  }
  if (IsIntKind(row.Kind)) return QString::number(v.toInt());
  return v.toString();
}

// ---- the window and the log ----------------------------------------------------------

QStringList OptionItems(TOptionId id) {
  // The row's English entries, in value order.
  QStringList items;
  for (const char* item : OptionInfo(id).Items) items << QString::fromLatin1(item);
  return items;
}

// The default comes first, then the row's stock texts; for the mask that is "%F [%P]" followed by
// the three stock masks.
QStringList OptionStockTexts(TOptionId id) {
  QStringList texts{OptionDefault(id).toString()};
  for (const char* text : OptionInfo(id).Stock) texts << QString::fromLatin1(text);
  return texts;
}
