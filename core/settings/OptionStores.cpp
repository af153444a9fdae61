/*
 * Moves options between a TBatchOptions and three stores: the saved defaults in the registry, the
 * sections of the profile file, and the command line. Each function walks the option table and
 * leaves each value's conversion to the table's OptionFrom.../OptionTo... functions, applying
 * results through SetOption. A value that cannot be read comes back empty and leaves its option
 * unchanged. The command line follows a fixed order of ids and stops at the first value it
 * refuses.
 */
#include "core/settings/OptionStores.h"

#include "core/settings/ProfileIni.h"

namespace {

bool SkippedByStores(const TOptionInfo& row) { return row.Kind == TOptionKind::Profile; }

// SetOption may still refuse a value of the wrong type or range, and then nothing changes either.
void Apply(TBatchOptions& o, TOptionId id, const std::optional<QVariant>& v) {
  if (v) SetOption(o, id, *v);
}

}  // namespace

void ReadSavedOptions(TBatchOptions& o, TSavedAs when) {
  for (const TOptionInfo& row : OptionTable()) {
    // Rows without a registry name, rows of the other saved class and rows of kind Profile are
    // skipped.
    if (!row.RegName || row.Saved != when || SkippedByStores(row)) continue;
    const auto stored =
        plat::Registry::ReadValue(plat::RegRoot::CurrentUser, kSettingsKey, QString::fromLatin1(row.RegName));
    Apply(o, row.Id, OptionFromRegistry(row.Id, stored));
  }
}

QList<std::pair<QString, plat::RegValue>> SavedOptionValues(const TBatchOptions& o) {
  QList<std::pair<QString, plat::RegValue>> values;
  // Every row with a registry name is written, whatever its saved class.
  for (const TOptionInfo& row : OptionTable())
    if (row.RegName && !SkippedByStores(row))
      values.append({QString::fromLatin1(row.RegName), OptionToRegistry(o, row.Id)});
  return values;
}

void ReadProfileOptions(TBatchOptions& o, const TProfileIni& ini, const QString& section,
                        QStringList* refusedKeys) {
  auto text = [&](const TOptionInfo& row) -> std::optional<QString> {
    const QString key = QString::fromLatin1(row.ProfileKey);
    // A missing key gives nullopt, which OptionFromProfile turns into the option's default; a key
    // that is present but empty gives the empty text.
    if (!ini.ValueExists(section, key)) return std::nullopt;
    return ini.ReadString(section, key, QString());
  };
  const TOptionInfo& unit = OptionInfo(opResUnit);
  bool refused = false;
  // Each OptionFromProfile call resets `refused` first, so note reads the verdict of the call just
  // made.
  const auto note = [&](const TOptionInfo& row) {
    if (refused && refusedKeys) *refusedKeys << QString::fromLatin1(row.ProfileKey);
  };
  Apply(o, opResUnit, OptionFromProfile(opResUnit, text(unit), nullptr, &refused));
  note(unit);
  // Fields the section cannot set, such as a font whose text is unreadable, keep the watermark
  // defaults instead of the values of the previous section.
  o.Watermark.Reset();
  for (const TOptionInfo& row : OptionTable()) {
    if (!row.ProfileKey || row.Id == opResUnit) continue;
    bool percent = false;
    Apply(o, row.Id, OptionFromProfile(row.Id, text(row), &percent, &refused));
    note(row);
    // "Width=50%" reads the width as 50 and switches the unit to per cent, whatever ResUnit said,
    // because the unit was applied before the loop.
    if (percent) o.ResUnit = ruPercent;
  }
}

void WriteProfileOptions(const TBatchOptions& o, TProfileIni& ini, const QString& section) {
  for (const TOptionInfo& row : OptionTable())
    if (row.ProfileKey) ini.WriteString(section, QString::fromLatin1(row.ProfileKey), OptionToProfile(o, row.Id));
}

void ResetOptionsForRun(TBatchOptions& o) {
  for (TOptionId id : {opFiltering, opFormat, opQuality, opKeepAspectRatio, opAdjustPortrait, opCopyExif,
                       opWatermarkAlpha, opWatermarkPosition, opFilenameMask, opAction})
    SetOption(o, id, OptionDefault(id));
}

void SetActionWithMask(TBatchOptions& o, TBatchAction action, const QString& copyWord) {
  o.Action = action;
  o.FilenameMask = action == baCreateCopies ? QStringLiteral("%F (") + copyWord + u')' : QStringLiteral("%F");
}

TCommandLineOutcome ApplyCommandLineOptions(TBatchOptions& o, const TOptionSource& args,
                                            const TCommandLineHooks& hooks) {
  TCommandLineOutcome out;
  auto has = [&](TOptionId id) { return args.HasOption(QString::fromLatin1(OptionInfo(id).CmdName)); };
  auto value = [&](TOptionId id) { return args.OptionValue(QString::fromLatin1(OptionInfo(id).CmdName)); };
  auto refuse = [&](TOptionId id) {
    out.Refused = QString::fromLatin1(OptionInfo(id).CmdName);
    return out;
  };

  // The reset comes before the profile and the options, so both land on the fixed values of a run.
  if (args.HasOption(QStringLiteral("run")) && hooks.ResetForRun) hooks.ResetForRun();

  if (has(opProfile)) {
    // A missing hook refuses the profile just as a false answer does, and nothing after it is
    // applied.
    if (!hooks.SelectProfile || !hooks.SelectProfile(value(opProfile))) return refuse(opProfile);
  }

  // opFilenameMask comes before opAction, so a given mask has already passed its own check when
  // the action's case restores it. opWatermarkFile sets image mode before opWatermarkMode may
  // change it.
  static constexpr TOptionId kOrder[] = {
      opWidth,           opHeight,           opResUnit,        opFiltering,        opFormat,
      opQuality,         opKeepAspectRatio,  opAdjustPortrait, opCopyExif,         opWatermarkFile,
      opWatermarkAlpha,  opWatermarkPosition, opWatermarkOffsetX, opWatermarkOffsetY, opFilenameMask,
      opKeepFileDate,    opInvertColors,     opGrayscale,      opSepia,            opAction,
      opDestination,
      // Options beyond the classic set, so that every option of a batch can
      // be given (the exported batch file writes them).
      opUseWatermark,    opWatermarkMode,    opWatermarkText,  opWatermarkFont,    opWatermarkBackground,
      opWatermarkReduceFont, opAddBorder,    opBorderColor,    opBorderTop,        opBorderLeft,
      opBorderRight,     opBorderBottom,     opAutoEnhance,    opResizeMode,       opPadColor,
      opThreads};
  for (TOptionId id : kOrder) {
    if (!has(id)) continue;
    // A value after '=' comes whole; blanks around a number or a name mean
    // nothing, while a text (a watermark, a mask, a path) keeps them.
    const TOptionKind kind = OptionInfo(id).Kind;
    const bool textKind = kind == TOptionKind::Text || kind == TOptionKind::File || kind == TOptionKind::Folder ||
                          kind == TOptionKind::Font || kind == TOptionKind::Profile;
    const QString text = textKind ? value(id) : value(id).trimmed();
    // An empty quality or mask leaves the option as it is.
    if ((id == opQuality || id == opFilenameMask) && text.isEmpty()) continue;
    // An empty size written as "-h=" is a wildcard side.
    const bool wildcard = OptionInfo(id).Kind == TOptionKind::Size && text.isEmpty() &&
                          args.ValueWrittenWithOption(QString::fromLatin1(OptionInfo(id).CmdName));
    const std::optional<QVariant> v = wildcard ? std::optional<QVariant>(QString()) : OptionFromCommandLine(id, text);
    // The options before the refused one stay applied.
    if (!v) {
      out.WatermarkFileMissing = id == opWatermarkFile;
      return refuse(id);
    }
    switch (id) {
      // Naming a watermark file also turns the watermark on, in picture mode.
      case opWatermarkFile:
        o.Watermark.Mode = wmImage;
        o.Watermark.FileName = v->toString();
        o.UseWatermark = true;
        break;
      case opAction:
        SetActionWithMask(o, TBatchAction(v->toInt()), hooks.CopyWord);
        // The action puts its own default mask in place; a mask given on the
        // same command line is what the user asked for (an exported batch
        // file always holds both) and names the outputs of a copy or a move.
        if (o.Action != baResizeOriginal && has(opFilenameMask) && !value(opFilenameMask).isEmpty())
          o.FilenameMask = value(opFilenameMask);
        break;
      default:
        SetOption(o, id, *v);
        break;
    }
  }
  return out;
}
