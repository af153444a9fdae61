#include "shell64/ptvshell64/DesktopFiles.h"

#include "core/common/picture_extensions.h"
#include "shell64/ptvshell64/Identifiers.h"

namespace ptvshell {
namespace {

QString Mark() { return QString::fromUtf16(kIntegrationMarkKey) + u'=' + QString::fromUtf16(kIntegrationMarkValue); }

QString MenuText() { return QString::fromUtf16(kMenuText); }

}  // namespace

QStringList HandledMimeTypes() {
  // From the table the program reads its pictures by, so "Open with" offers
  // it for every kind of picture it takes.
  return ReadPictureMimeTypes() + QStringList{QStringLiteral("inode/directory")};
}

QString KeyFileEscape(const QString& value) {
  QString out;
  out.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    if (c == u'\\') out += QStringLiteral("\\\\");
    else if (c == u'\n') out += QStringLiteral("\\n");
    else if (c == u'\t') out += QStringLiteral("\\t");
    else if (c == u'\r') out += QStringLiteral("\\r");
    else if (c == u' ' && i == 0) out += QStringLiteral("\\s");
    else out += c;
  }
  return out;
}

QString DesktopExecArg(const QString& arg) {
  QString out = QStringLiteral("\"");
  for (const QChar c : arg) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') out += u'\\';
    if (c == u'%') out += u'%';
    out += c;
  }
  out += u'"';
  return out;
}

QString ShellQuote(const QString& arg) {
  QString out = QStringLiteral("'");
  for (const QChar c : arg) {
    if (c == u'\'') out += QStringLiteral("'\\''");
    else out += c;
  }
  out += u'\'';
  return out;
}

QString XmlEscape(const QString& text) { return text.toHtmlEscaped().replace(u'\'', QStringLiteral("&apos;")); }

QString ProgramDesktopEntry(const QString& launcher) {
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=%1\n"
             "GenericName=Batch Picture Resizer\n"
             "Comment=Resize and convert pictures, or all pictures of folders\n"
             "Icon=image-x-generic\n"
             "Exec=%2 %F\n"
             "Terminal=false\n"
             "Categories=Graphics;Photography;\n"
             "MimeType=%3;\n"
             "%4\n")
      .arg(MenuText(), KeyFileEscape(DesktopExecArg(launcher)), HandledMimeTypes().join(u';'), Mark());
}

QString DolphinServiceMenu(const QString& launcher) {
  // Dolphin reads service menus by their actions and MIME types; the type
  // "Application" with NoDisplay keeps the file a valid desktop entry that
  // no menu of applications lists.
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=%1\n"
             "NoDisplay=true\n"
             "MimeType=%2;\n"
             "Actions=PictavoResize;\n"
             "X-KDE-Priority=TopLevel\n"
             "%3\n"
             "\n"
             "[Desktop Action PictavoResize]\n"
             "Name=%1\n"
             "Icon=image-x-generic\n"
             "Exec=%4 %F\n")
      .arg(MenuText(), HandledMimeTypes().join(u';'), Mark(), KeyFileEscape(DesktopExecArg(launcher)));
}

QString NemoAction(const QString& launcher) {
  // Nemo finds its tokens anywhere in the line and stops at an unknown one,
  // so every '%' of the path is doubled.
  const QString exec = ShellQuote(launcher).replace(u'%', QStringLiteral("%%"));
  return QStringLiteral(
             "[Nemo Action]\n"
             "Name=%1\n"
             "Comment=Resize the selected pictures and folders with %1\n"
             "Exec=%2 %F\n"
             "Icon-Name=image-x-generic\n"
             "Selection=notnone\n"
             "Extensions=any;\n"
             "Quote=single\n"
             "%3\n")
      .arg(MenuText(), KeyFileEscape(exec), Mark());
}

// Thunar and Nemo show an action only when every selected item matches it,
// and a picture often comes with files of other kinds (a camera's .xmp
// sidecars): their actions match every item, and the extension keeps the
// pictures and folders of the selection.
QString ThunarAction(const QString& launcher) {
  const QString command = ShellQuote(launcher).replace(u'%', QStringLiteral("%%")) + QStringLiteral(" %F");
  return QStringLiteral(
             "<action>\n"
             "\t<icon>image-x-generic</icon>\n"
             "\t<name>%1</name>\n"
             "\t<unique-id>%2</unique-id>\n"
             "\t<command>%3</command>\n"
             "\t<description>Resize the selected pictures and folders with %1</description>\n"
             "\t<patterns>*</patterns>\n"
             "\t<directories/>\n"
             "\t<audio-files/>\n"
             "\t<image-files/>\n"
             "\t<other-files/>\n"
             "\t<text-files/>\n"
             "\t<video-files/>\n"
             "</action>\n")
      .arg(XmlEscape(MenuText()), QString::fromUtf16(kThunarActionId), XmlEscape(command));
}

}  // namespace ptvshell
