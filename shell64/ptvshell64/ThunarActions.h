#pragma once
// Our custom action in Thunar's uca.xml, a file the user shares with Thunar
// and with other programs: the action is spliced into the text and out of it
// again, so every other byte of the file stays as it was.
//
// A file that does not parse as an <actions> document is never touched.
#include <QByteArray>
#include <QString>

namespace ptvshell {

// A minimal actions document, for a user who has none anywhere.
QByteArray EmptyThunarActions();

// `document` with our action (ThunarAction(launcher)) in place of an earlier
// copy of it, or at the end. False when `document` is not an actions file.
bool AddThunarAction(const QByteArray& document, const QString& launcher, QByteArray* out);

// `document` without our action; unchanged when it has none. False when it
// is not an actions file.
bool RemoveThunarAction(const QByteArray& document, QByteArray* out);

// Whether the document holds our action.
bool HasThunarAction(const QByteArray& document);

}  // namespace ptvshell
