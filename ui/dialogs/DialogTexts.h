#pragma once
// The English texts of the dialogs' text stores, in their fixed order
// (language packs translate a store line by line: new texts go at the end).
#include <QStringList>

// "TsWm": the watermark dialog's messages. The third is the spacing
// message as it is shown, a format with the field's limits, so that a pack
// can translate what the user reads.
const QStringList& WatermarkTsWmTexts();
