/*
 * Gives TBatchOptions its behaviour and turns options into the worker's settings. Defaults and
 * equality go over the option table's rows through SetOption and GetOption. MakeBatchSettings
 * copies the options field by field and fills in what only the context knows. The position names
 * are the text form of TWatermarkPosition.
 */
#include "core/settings/BatchOptions.h"

#include "core/common/file_names.h"
#include "core/settings/OptionTable.h"
#include "core/settings/Profiles.h"

#include <algorithm>

TBatchOptions::TBatchOptions() {
  // Every option's default comes from the table.
  for (const TOptionInfo& row : OptionTable()) SetOption(*this, row.Id, OptionDefault(row.Id));
}

void TBatchOptions::SetGrayscale(bool on) {
  Grayscale = on;
  if (on) Sepia = false;
}

void TBatchOptions::SetSepia(bool on) {
  Sepia = on;
  if (on) Grayscale = false;
}

bool TBatchOptions::operator==(const TBatchOptions& other) const {
  for (const TOptionInfo& row : OptionTable())
    if (GetOption(*this, row.Id) != GetOption(other, row.Id)) return false;
  // The font text leaves out what it cannot say; the font must match whole.
  return Watermark == other.Watermark && Border == other.Border;
}

namespace {

// The number of a size field: 0 for an empty or unreadable text.
int SizeNumber(const QString& t) {
  bool ok = false;
  // Base 10 and positive only: "640" gives 640, while "-5", "0", "12px" and "" all give 0, the
  // wildcard value.
  const int n = t.toInt(&ok, 10);
  return ok && n > 0 ? n : 0;
}

}  // namespace

TBatchSettings MakeBatchSettings(const TBatchOptions& o, const TBatchContext& c) {
  TBatchSettings s;
  s.FileList = c.FileList;
  s.RootFolder = c.RootFolder.isEmpty() ? DeepestCommonFolder(c.FileList) : c.RootFolder;
  s.RecreateFolderStruct = c.RecreateFolderStruct;
  s.NewWidth = SizeNumber(o.Width);
  s.NewHeight = SizeNumber(o.Height);
  s.ResUnit = o.ResUnit;
  s.ProfileName = SanitizeProfileName(o.Profile);
  s.Filtering = o.Filtering;
  s.OutputFormat = o.Format;
  // Clamped again so that an out-of-range Quality cannot wrap when it is narrowed to uint8_t.
  s.Quality = uint8_t(std::clamp(o.Quality, kQualityMin, kQualityMax));
  s.SameFolder = o.DestinationKind == dkSameFolder;
  // The same folder leaves Destination empty and sets SameFolder instead; the desktop takes the
  // context's folder; only dkFolder uses the typed text.
  s.Destination = o.DestinationKind == dkSameFolder ? QString()
                  : o.DestinationKind == dkDesktop  ? c.DesktopFolder
                                                    : o.Destination;
  s.UseWatermark = o.UseWatermark;
  s.WatermarkInfo = o.Watermark;
  s.InvertColors = o.InvertColors;
  s.Grayscale = o.Grayscale;
  s.Sepia = o.Sepia;
  s.AddBorder = o.AddBorder;
  s.BorderInfo = o.Border;
  s.AutoEnhance = o.AutoEnhance;
  // The mask is kept without its extension, so "photo" becomes "photo.%ext".
  s.FilenameMask = o.FilenameMask + QStringLiteral(".%ext");
  s.KeepAspectRatio = o.KeepAspectRatio;
  s.AdjustPortrait = o.AdjustPortrait;
  s.CopyExif = o.CopyExif;
  s.ResizeMode = o.ResizeMode;
  s.PadColor = o.PadColor;
  s.ReplacementColor = c.ReplacementColor;
  s.KeepFileDate = o.KeepFileDate;
  s.Threads = o.Threads;
  s.MemoryBudgetMiB = o.MemoryBudgetMiB;
  s.Action = o.Action;
  s.DebugInfo = c.DebugInfo;
  return s;
}

QString WatermarkPositionName(int position) {
  static const char* const names[] = {"topleft", "topcenter", "topright", "bottomleft", "bottomcenter", "bottomright"};
  // Indices 0..5 follow TWatermarkPosition; 6, negative and larger values all give "center".
  return position >= 0 && position < 6 ? QString::fromLatin1(names[position]) : QStringLiteral("center");
}

TWatermarkPosition WatermarkPositionFromName(const QString& name) {
  // Only the six edge and corner names are tried, so "TopRight" gives wpTopRight, while "center"
  // and any unknown name fall through to wpCenter.
  for (int p = 0; p < 6; ++p)
    if (name.compare(WatermarkPositionName(p), Qt::CaseInsensitive) == 0) return TWatermarkPosition(p);
  return wpCenter;
}

