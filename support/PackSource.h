#pragma once
// The readable form of a language pack, kept in the repository and turned
// into a pack file at build time.
//
//   # a comment line; blank lines are ignored
//   language: 0x0407              Windows language identifier
//   variant: 0                    (optional) which pack of that language
//   name: German                  display name
//   native: Deutsch               native name, shown as the current language
//   detail: Deutsch               display detail
//   note: Translated by ...       a line of notes (repeatable)
//   flag: horizontal 000000 DD0000 FFCE00
//                                 stripes, top to bottom ("vertical": left
//                                 to right), colours as RRGGBB; optionally
//                                 "canton RRGGBB" (a field in the top left)
//   font:                         a font that replaces the main window's
//                                 font (empty: the program's fonts stay)
//   charset: 0
//   min-font-size: 8
//
//   [frmMain.lbProfile]           a window or "window.component"
//   caption Profile:              the English text...
//   => Profil:                    ...and its translation
//   hint Save Profile
//   => Profil speichern
//   [frmMain.Ts]
//   line byte                     one per line of a list or text store,
//   => Byte                       in order
//
// A text without a "=>" line is its own translation (so the English pack is
// the English texts alone). Escapes in texts: \\ a backslash, \n a line
// break, \t a tab, \s a space (for spaces at either end of a text).
//
// Every text of a section is applied when the pack is: caption, hint (shown)
// and lines all carry the translated mark.
#include "support/LanguagePack.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

struct TPackSourceText {
  QString English;
  QString Translation;
  bool HasTranslation = false;
  // The translation, or the English text when the source gives none.
  const QString& Text() const { return HasTranslation ? Translation : English; }
};

struct TPackSourceSection {
  QString Path;
  int Line = 0;  // where the section starts in the source
  std::optional<TPackSourceText> Caption;
  std::optional<TPackSourceText> Hint;
  QList<TPackSourceText> Lines;
};

struct TPackSource {
  TPackHeader Header;  // revision 4
  std::uint16_t Variant = 0;
  QList<TPackSourceSection> Sections;

  // The pack's code: (variant << 16) | language.
  std::uint32_t Code() const { return std::uint32_t(Variant) << 16 | Header.LangID; }
  const TPackSourceSection* Find(const QString& path) const;
  // The pack's entries, every text marked translated.
  QList<TPackEntry> Entries() const;
};

// Parses a source; false with one "line N: ..." message per fault.
bool ParsePackSource(const QString& text, TPackSource* source, QStringList* errors);

// A 24-bit BMP file image of a flag description ("horizontal 000000
// DD0000", optionally "canton 3C3B6E") at the size the picker draws, 38 x
// 26. Nothing for a description that does not read.
std::optional<QByteArray> FlagBitmap(const QString& description);
