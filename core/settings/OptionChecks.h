#pragma once
// The checks at OK that the options themselves decide, in the order the
// batch start asks them. Each answers nothing when the options pass, or the
// refusal: the option whose control takes the focus and the English message
// (the window translates it and fills its %s with the captions of the
// options named in Arguments).
#include "core/settings/BatchOptions.h"
#include "core/settings/OptionTable.h"

#include <QList>
#include <QString>

#include <optional>

struct TOptionRefusal {
  TOptionId Option{};
  QString Message;
  QList<TOptionId> Arguments;
  // What in the value is refused, when one thing is: a second sentence
  // (English, to be translated) with its one "%s", and the text for it.
  QString Detail;
  QString DetailArgument;
};

// Both size fields hold a whole number from 1 up; one may be empty (a
// wildcard) only with keep aspect ratio. The focus goes to the first field
// at fault.
std::optional<TOptionRefusal> CheckResolution(const TBatchOptions& options);
// The quality lies in its range where it applies.
std::optional<TOptionRefusal> CheckQuality(const TBatchOptions& options);
// The mask is not empty, holds no character a file name cannot hold
// (core/common/name_mask.h, whichever way it came: the refusal names the
// first such character in its Detail), and names each output
// apart: it holds %F or %N, unless `singleFolderLastFileFirst` (the image
// list allows a fixed name); and it names a file in the output folder
// (MaskRule.h), unless the action writes over the sources.
std::optional<TOptionRefusal> CheckMask(const TBatchOptions& options, bool singleFolderLastFileFirst);
// A picture watermark names a file that exists.
std::optional<TOptionRefusal> CheckWatermarkFile(const TBatchOptions& options);

// True when the options would leave every picture as it is: the original
// resolution entry with the format as original, quality at its top, no
// effect, and outputs that replace or copy the sources under their own
// names. `originalResolution`: the profile box shows that entry.
bool ChangesNothing(const TBatchOptions& options, bool originalResolution);
