#pragma once
// The character sets a font may be shown in, each with the sample text the
// font dialog shows for it, and which of them a face supports.
#include <QString>
#include <QStringList>

#include <span>

struct TCharSetRec {
  const char* Name;     // as listed, e.g. "ANSI_CHARSET"
  int Number;           // the character-set number of settings and fonts
  const char16_t* Sample;
};

// The 19 rows in their fixed order; lookups take the first match.
std::span<const TCharSetRec> CharSetTable();
// The first row with this name, or nullptr.
const TCharSetRec* FindCharSetByName(const QString& name);
// The first row with this number, or nullptr.
const TCharSetRec* FindCharSetByNumber(int number);

// The names of the character sets the face can show, in table order: a
// symbol font lists only "SYMBOL_CHARSET"; other faces list each set whose
// sample characters the face holds itself (without falling back to other
// fonts). Sets that name no script of their own (default, OEM, Macintosh,
// Johab, Baltic) are not listed.
QStringList ListFontCharsets(const QString& face);
