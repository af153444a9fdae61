#pragma once
// Which characters an output name mask may hold. The mask becomes a file
// name, so it may not hold the characters that a name cannot hold or that
// shells and other systems give a meaning of their own: the double quote,
// '*', '/', ':', ';', '<', '>', '?' and '|'. '/' is the path delimiter and
// can never stand inside a name; '\' is an ordinary name character on Linux and
// allowed.
//
// The same rule holds for every way a mask arrives: typed, pasted, dropped,
// read from a profile or the saved defaults, or given on the command line.
// Thread-safe.
#include <QString>

// True for a character a mask may not hold.
bool IsRefusedMaskChar(QChar c);

// True when the text holds none of the refused characters.
bool IsAllowedMaskText(const QString& text);

// The text with every refused character removed, the rest in its order.
QString WithoutRefusedMaskChars(const QString& text);

// The refused characters as shown to the user: "/ : ; * ? \" < > |".
QString RefusedMaskCharsList();
