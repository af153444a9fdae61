/*
 * Builds the watermark dialog's three messages once, on first call, and returns that same list on
 * every later call.
 */
#include "ui/dialogs/DialogTexts.h"

const QStringList& WatermarkTsWmTexts() {
  static const QStringList texts = {
      QStringLiteral("The specified image file does not exist."),
      QStringLiteral("Please enter the watermark text."),
      QStringLiteral("Please enter a valid spacing (%f-%f)."),
  };
  return texts;
}
