#pragma once
// What Qt itself shows and formats follows the language in use: the texts
// of its own dialogs and buttons (the answers of a message box, the file
// and colour dialogs, a text field's menu) and the locale that dates and
// numbers are written in (the log's dates among them).
//
// A language is given as a language pack's code: (variant << 16) | Windows
// language identifier. Qt's translations of that language are read from
// Qt's translations folder (on Debian the package qt6-translations-l10n)
// and replace those of the language used before.
//
// The buttons Qt names itself ("&Yes", "&No", "OK", "Cancel", ...) take
// the language pack's text where the pack has one, so a message box answers
// in the words the program's own windows use; Qt's translation where it
// has none.
//
// UI thread only, and only while no other thread formats with the default
// locale (the language is chosen before a batch starts).
#include <QLocale>
#include <QString>

#include <cstdint>
#include <functional>

// The locale for a language identifier: `user` when it speaks that
// language (its territory's forms stay, "C" counting as English), else the
// first of Qt's locales of exactly that identifier, else of its primary
// language; `user` when Qt knows none.
QLocale LocaleForLanguage(std::uint16_t langId, const QLocale& user);

class TQtLanguage {
 public:
  // Installs Qt's translations of the language and makes its locale the
  // default. Code 0: the user's own locale and no translation. True when
  // a translation was found (English needs none and has one).
  static bool Use(std::uint32_t code);

  // The pack's text of one of the buttons Qt names: `source` is Qt's own
  // English text ("&Yes"). `text` returns the pack's text, or the English
  // text when the pack has none. Replaces an earlier one for the source.
  static void SetButtonText(const QString& source, std::function<QString()> text);
  static void ClearButtonTexts();
};
