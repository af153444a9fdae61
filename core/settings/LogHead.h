#pragma once
// The lines at the head of a batch's log: the options as the user chose
// them, named by the captions the window shows them with.
#include "core/settings/BatchOptions.h"
#include "core/settings/OptionTable.h"

#include <QString>

#include <functional>

class TTextStorage;

// The window's caption of an option's control (item < 0), or the text of
// entry `item` of its list, as shown now (translated). Without a window the
// table's English texts stand in (OptionCaptionInEnglish).
using TCaptionSource = std::function<QString(TOptionId id, int item)>;
QString OptionCaptionInEnglish(TOptionId id, int item);

// The head lines: profile, resolution, filtering, format, quality (where it
// applies), keep aspect, adjust for portrait, copy EXIF, resize policy,
// action, destination, the file root (when the folder structure is
// recreated), watermark (the worker's watermark entries follow it), auto
// enhance, grayscale, sepia, border, and "--- Processing ---". Texts of our
// own go through `texts` (null: English).
TLogHead BuildLogHead(const TBatchOptions& options, const TBatchSettings& settings, const TCaptionSource& captions,
                      const TTextStorage* texts);
