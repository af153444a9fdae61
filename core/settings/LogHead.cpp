/*
 * Turns a batch's options and settings into the lines that head its log, each a TLogHead entry
 * holding a text and three flags. BuildLogHead names every option and list entry through a caption
 * source. Without a source it uses OptionCaptionInEnglish, which reads the option table's captions
 * and items. Its own fixed texts go through the text storage when one is given. Lines are appended
 * in a fixed order, and the watermark line is marked so the worker's watermark entries can follow
 * it.
 */
#include "core/settings/LogHead.h"

#include "support/SafeFormat.h"
#include "support/TextStorage.h"

namespace {

// The destination's fixed entries, as the window lists them first.
constexpr const char* kDestinationEntries[] = {"<Same Folder as Original>", "<Desktop>"};

}  // namespace

// An item below zero asks for the control's caption; otherwise the index picks a list entry, so
// OptionCaptionInEnglish(opFiltering, 2) gives "Best" and an index past the list gives an empty
// text.
QString OptionCaptionInEnglish(TOptionId id, int item) {
  const TOptionInfo& row = OptionInfo(id);
  if (item < 0) return QString::fromLatin1(row.Caption ? row.Caption : "");
  // The destination's row has no items, so its two fixed entries come from kDestinationEntries;
  // index 2 and up gives an empty text.
  if (id == opDestination) return item < 2 ? QString::fromLatin1(kDestinationEntries[item]) : QString();
  return item < int(row.Items.size()) ? QString::fromLatin1(row.Items[std::size_t(item)]) : QString();
}

TLogHead BuildLogHead(const TBatchOptions& o, const TBatchSettings& s, const TCaptionSource& captions,
                      const TTextStorage* texts) {
  const TCaptionSource caption = captions ? captions : TCaptionSource(OptionCaptionInEnglish);
  auto tr = [texts](const char* text) {
    const QString t = QString::fromLatin1(text);
    return texts ? texts->GetText(t) : t;
  };
  TLogHead head;
  auto line = [&](const QString& text) { head.append({text, false, false, false}); };
  auto pair = [&](TOptionId id, const QString& value) { line(caption(id, -1) + u' ' + value); };
  // The option's current int value is the list index, so a filtering value of 2 logs "Filtering:
  // Best" with the English captions.
  auto item = [&](TOptionId id) { pair(id, caption(id, GetOption(o, id).toInt())); };
  auto check = [&](TOptionId id, bool on) { head.append({caption(id, -1), true, on, false}); };

  pair(opProfile, o.Profile);
  // The unit decides the form: 800 by 600 in pixels gives "800 x 600", and 50 by 50 in per cent
  // gives "50% x 50%" ("%%" writes one '%').
  if (o.ResUnit == ruPixels)
    pair(opWidth, SafeWideFormat(QStringLiteral("%s x %s"), {o.Width, o.Height}));
  else
    pair(opWidth, SafeWideFormat(QStringLiteral("%s%% x %s%%"), {o.Width, o.Height}));
  item(opFiltering);
  item(opFormat);
  // The quality is taken from the settings, not the options, and appears only when the chosen
  // format uses one.
  if (o.QualityApplies())
    line(SafeWideFormat(QStringLiteral("%s %d%%"), {caption(opQuality, -1), int(s.Quality)}));
  check(opKeepAspectRatio, o.KeepAspectRatio);
  check(opAdjustPortrait, o.AdjustPortrait);
  check(opCopyExif, o.CopyExif);
  item(opResizeMode);
  item(opAction);
  // For any kind but dkFolder, the kind itself is passed as the entry index of the destination
  // list.
  pair(opDestination, o.DestinationKind == dkFolder ? o.Destination : caption(opDestination, o.DestinationKind));
  if (s.RecreateFolderStruct) line(SafeWideFormat(tr("File Root: %s"), {s.RootFolder}));
  check(opUseWatermark, o.UseWatermark);
  // The flag goes on the entry that check just appended, the watermark one.
  head.last().WatermarkSetupFollows = true;
  check(opAutoEnhance, o.AutoEnhance);
  check(opGrayscale, o.Grayscale);
  check(opSepia, o.Sepia);
  // A border logs its widths in left, top, right, bottom order, as in "Add border (canvas size):
  // 10,5,10,5", still as a checked box entry.
  if (o.AddBorder)
    head.append({SafeWideFormat(QStringLiteral("%s: %d,%d,%d,%d"), {caption(opAddBorder, -1), o.Border.Left,
                                                                  o.Border.Top, o.Border.Right, o.Border.Bottom}),
                 true, true, false});
  else
    check(opAddBorder, false);
  line(tr("--- Processing ---"));
  return head;
}
