#pragma once
// Typed settings under the current user's registry key (plat::Registry,
// root CurrentUser); the program uses the key "Software\Qel\Pictavo".
//
// Booleans (0 or 1) and integers are stored as 32-bit integers, texts as
// texts. Reads never fail: a missing key or value, or a value that cannot be
// read as the type asked for, gives the caller's default. Writes create the
// key when needed and throw ERegistryException when the store refuses.
// Thread-safe.
#include "core/common/errors.h"

#include <QString>

// An integer value other than 0 is true; integers written as decimal text
// ("1", "-3") are read too.
bool RegReadBool(const QString& key, const QString& name, bool def);
// A 32-bit integer value, or decimal text that fits 32 bits.
int RegReadInteger(const QString& key, const QString& name, int def);
// A text value only.
QString RegReadString(const QString& key, const QString& name, const QString& def);

void RegWriteBool(const QString& key, const QString& name, bool value);
void RegWriteInteger(const QString& key, const QString& name, int value);
void RegWriteString(const QString& key, const QString& name, const QString& value);

// Whether the user wants hidden files (names starting with '.') and, beyond
// them, protected system files listed: our own settings "Hidden" and
// "SuperHidden" under kExplorerAdvancedKey, on when the integer is 1; off
// when missing or of another type.
inline const QString kExplorerAdvancedKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced");
bool ExplorerShowsHidden();
bool ExplorerShowsSuperHidden();
