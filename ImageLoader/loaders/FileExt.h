#pragma once
// The extension test of the loaders' IsSupported: the text from the last "."
// of the file name, upper-cased in the ASCII range only.
#include <QString>

#include <initializer_list>

QString UpperAsciiExtension(const QString& fileName);
// True when the upper-cased extension is one of `extensions` (given upper-case, with the dot).
bool HasExtension(const QString& fileName, std::initializer_list<const char*> extensions);
