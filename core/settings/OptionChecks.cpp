/*
 * Runs the checks on a batch's options at OK, each returning nothing or the refusal the window
 * shows. Each refusal takes its message from the option table's row. The size check reads its
 * range from the width row. The mask check uses the name-mask rules and MaskRule. ChangesNothing
 * stands apart: it tells whether a batch would leave every picture as it is.
 */
#include "core/settings/OptionChecks.h"

#include "core/settings/MaskRule.h"
#include "core/settings/Profiles.h"
#include "core/common/name_mask.h"
#include "support/fileutils/wide_files.h"

namespace {

// A whole number within the size's range (an empty field is a wildcard,
// judged by the caller).
bool IsValidField(const QString& t) {
  if (t.isEmpty()) return false;
  // Only digits pass, so a sign or a blank refuses the field; toInt then fails only on a number
  // too large for an int, and "0" falls below the row's minimum of 1.
  for (QChar c : t)
    if (c < u'0' || c > u'9') return false;
  bool ok = false;
  const int n = t.toInt(&ok, 10);
  const TOptionInfo& row = OptionInfo(opWidth);
  return ok && n >= row.Min && n <= row.Max;
}

TOptionRefusal Refusal(TOptionId id) {
  TOptionRefusal r;
  r.Option = id;
  r.Message = QString::fromLatin1(OptionInfo(id).Refusal);
  return r;
}

}  // namespace

std::optional<TOptionRefusal> CheckResolution(const TBatchOptions& o) {
  bool wOk = IsValidField(o.Width), hOk = IsValidField(o.Height);
  const TOptionRefusal wildcard{
      opWidth, QStringLiteral("Wildcard (one field empty) can only be used in combination with \"%s\"."),
      {opKeepAspectRatio}, {}, {}};
  // A width of "" with height "600" and keep aspect off gives the wildcard refusal on opWidth, its
  // %s filled with the keep-aspect caption. With both fields empty neither branch runs, and the
  // width's resolution refusal follows.
  if (hOk && o.Width.isEmpty()) {
    wOk = true;
    if (!o.KeepAspectRatio) return wildcard;
  }
  if (wOk && o.Height.isEmpty()) {
    hOk = true;
    if (!o.KeepAspectRatio) {
      TOptionRefusal r = wildcard;
      r.Option = opHeight;
      return r;
    }
  }
  if (!wOk) return Refusal(opWidth);
  if (!hOk) return Refusal(opHeight);
  return std::nullopt;
}

std::optional<TOptionRefusal> CheckQuality(const TBatchOptions& o) {
  if (o.QualityApplies() && !OptionValueInRange(opQuality, o.Quality)) return Refusal(opQuality);
  return std::nullopt;
}

std::optional<TOptionRefusal> CheckMask(const TBatchOptions& o, bool singleFolderLastFileFirst) {
  const QString upper = o.FilenameMask.toUpper();
  // Typed characters are stopped at the key; a mask that came another way
  // (a profile, the saved defaults, the command line) is stopped here.
  if (!IsAllowedMaskText(o.FilenameMask)) {
    TOptionRefusal r = Refusal(opFilenameMask);
    r.Detail = QStringLiteral("A file name cannot hold the character \"%s\".");
    for (QChar c : o.FilenameMask)
      if (IsRefusedMaskChar(c)) {
        r.DetailArgument = c;
        break;
      }
    return r;
  }
  // Without %F or %N every output would get the same name, which is allowed only in the
  // single-folder case.
  if (o.FilenameMask.isEmpty() ||
      (!upper.contains(QStringLiteral("%F")) && !upper.contains(QStringLiteral("%N")) && !singleFolderLastFileFirst))
    return Refusal(opFilenameMask);
  // Resize original writes over the sources whatever the mask says.
  if (o.Action != baResizeOriginal &&
      (!MaskTextAccepted(o.FilenameMask) || !MaskNamesAFile(o.FilenameMask, SanitizeProfileName(o.Profile))))
    return Refusal(opFilenameMask);
  return std::nullopt;
}

std::optional<TOptionRefusal> CheckWatermarkFile(const TBatchOptions& o) {
  if (o.UseWatermark && o.Watermark.Mode == wmImage && !WideFileExists(o.Watermark.FileName))
    return Refusal(opWatermarkFile);
  return std::nullopt;
}

// Any change of resolution, format, quality or effect means work. Without one, copies change
// nothing only under the name "%F" (in any case), while resize original keeps the sources' names
// anyway.
bool ChangesNothing(const TBatchOptions& o, bool originalResolution) {
  if (!originalResolution) return false;
  if (o.Format != ofAsOriginal || o.Quality != kQualityMax) return false;
  if (o.UseWatermark || o.InvertColors || o.Grayscale || o.Sepia || o.AddBorder || o.AutoEnhance) return false;
  return o.Action == baResizeOriginal || o.FilenameMask.compare(QStringLiteral("%F"), Qt::CaseInsensitive) == 0;
}
