#pragma once
// The texts of the desktop-integration files, and the quoting each file
// manager's command syntax needs so that the launcher's path, whatever it
// holds, reaches the system as one argument.
//
// Each file manager hands the selection to the launcher:
// - Dolphin (service menu) and the program's own desktop entry ("Open
//   with"): a Desktop Entry Exec line with %F, every path one argument;
// - Nemo (action): %F with Quote=single, each path single-quoted for the
//   argument parser Nemo runs the line through;
// - Thunar (custom action): %F, which Thunar quotes for the shell it runs the
//   command with;
// - Nautilus (script): the selected names as the script's arguments, in the
//   shown folder (a link to the launcher, no text at all).
// Every file carries the mark "X-Pictavo-Integration=PtvShell64" (Thunar:
// the action's unique id), by which removal knows it as ours.
#include <QString>
#include <QStringList>

namespace ptvshell {

inline constexpr char16_t kIntegrationMarkKey[] = u"X-Pictavo-Integration";
inline constexpr char16_t kIntegrationMarkValue[] = u"PtvShell64";
inline constexpr char16_t kThunarActionId[] = u"qel-pictavo-ptvshell64";

// The MIME types of the pictures the program takes, and folders.
QStringList HandledMimeTypes();

// ---- quoting -------------------------------------------------------------------

// A string value of a key file (Desktop Entry, Nemo action): backslash,
// newline, tab, carriage return escaped; a leading blank as "\s".
QString KeyFileEscape(const QString& value);
// One argument of a Desktop Entry Exec line (before KeyFileEscape): in double
// quotes, with '"', '`', '$' and '\' escaped, and '%' doubled.
QString DesktopExecArg(const QString& arg);
// One word for a POSIX shell or GLib's argument parser: in single quotes,
// a quote inside as '\''.
QString ShellQuote(const QString& arg);
// Text for XML character data.
QString XmlEscape(const QString& text);

// ---- the files -------------------------------------------------------------------

// The program's desktop entry: "QEL Pictavo" in the applications menu and in
// "Open with" for pictures and folders; it runs the launcher with the files.
QString ProgramDesktopEntry(const QString& launcher);
// Dolphin's service menu (kio/servicemenus).
QString DolphinServiceMenu(const QString& launcher);
// Nemo's action (nemo/actions).
QString NemoAction(const QString& launcher);
// One <action> element of Thunar's uca.xml, in Thunar's own layout, ending
// with a line break.
QString ThunarAction(const QString& launcher);

}  // namespace ptvshell
