#pragma once
// The natural ("logical") order of texts, as a file manager sorts names:
// runs of digits compare by the value of the number they form (img2 before
// img10), everything else character by character without regard to case.
#include <QString>
#include <QStringList>

// Negative, 0 or positive as a sorts before, with or after b. Texts that
// differ only in leading zeros or case are still ordered (fewer leading
// zeros first, then by exact character codes), so 0 means equal texts.
int NaturalCompare(const QString& a, const QString& b);

// NaturalCompare of two items of a list: the compare function for sorting
// a string list ascending.
int NaturalCompareStrings(const QStringList& list, int index1, int index2);

// True when the text is a whole decimal number with an optional sign that
// fits 32 bits ("1", "-1", "+7"); no blanks, no other characters.
bool IsIntegerText(const QString& text);
