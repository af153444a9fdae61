#include "core/settings/BatchScript.h"

#include "core/settings/OptionTable.h"
#include "platform/names.h"

#include <QUrl>

namespace {

QString Argument(const char* name, const QString& value) {
  return u'-' + QString::fromLatin1(name) + u'=' + value;
}

QString Argument(TOptionId id, const TBatchOptions& o) {
  return Argument(OptionInfo(id).CmdName, OptionToCommandLine(o, id));
}

}  // namespace

QStringList BatchCommandArguments(const TBatchOptions& o, const TBatchProfile& profile, const QString& listFile) {
  QStringList args;
  if (!listFile.isEmpty()) args << Argument("fl", listFile);
  // The original resolution is the same everywhere. The desktop
  // resolution is not: the batch keeps the size it was made with, not the
  // size of whatever screen (or none) it later runs on. After a named
  // profile (which the user may have changed since) and without one, the
  // sizes are written too.
  if (profile.Entry == 0) args << Argument("profile", QStringLiteral("desktop"));
  else if (profile.Entry == 1) args << Argument("profile", QStringLiteral("original"));
  else if (profile.Entry >= 2) args << Argument("profile", profile.Name);
  if (profile.Entry != 1) {
    args << Argument(opWidth, o) << Argument(opHeight, o) << Argument(opResUnit, o);
  }
  for (const TOptionInfo& row : OptionTable()) {
    if (!row.CmdName) continue;
    switch (row.Id) {
      case opWidth:
      case opHeight:
      case opResUnit:
      case opProfile:
        continue;  // above
      case opWatermarkFile:
        // Only a picture watermark names a file; the command line's WmFile
        // also turns the watermark on and refuses a file that is not there.
        if (o.UseWatermark && o.Watermark.Mode == wmImage) break;
        continue;
      case opDestination:
        if (o.Action == baResizeOriginal) continue;
        break;
      default: break;
    }
    args << Argument(row.Id, o);
  }
  args << QStringLiteral("-run");
  return args;
}

QString ShellQuote(const QString& word) {
  QString quoted = word;
  quoted.replace(u'\'', QStringLiteral("'\\''"));
  return u'\'' + quoted + u'\'';
}

std::optional<QByteArray> BatchScriptText(const QString& program, const QStringList& arguments, QString* refused) {
  // A line break inside single quotes is part of the word; only a NUL
  // cannot reach a program's arguments.
  QStringList words{ShellQuote(program)};
  for (const QString& a : arguments) {
    if (a.contains(QChar(0))) {
      if (refused) *refused = a;
      return std::nullopt;
    }
    words << ShellQuote(a);
  }
  // The list lies beside the script itself: a link to the script is
  // followed to it, and a folder name that ends in line breaks keeps them
  // (a command substitution drops trailing line breaks, so each result is
  // taken with an "x" after it, which is then cut off with its break).
  QString text = QStringLiteral("#!/bin/sh\n");
  text += QStringLiteral("script=$(readlink -f -- \"$0\" && echo x) || exit 1\n");
  text += QStringLiteral("script=${script%?x}\n");
  text += QStringLiteral("folder=$(dirname -- \"$script\" && echo x) || exit 1\n");
  text += QStringLiteral("folder=${folder%?x}\n");
  text += QStringLiteral("cd -- \"$folder\" || exit 1\n");
  text += QStringLiteral("exec ") + words.join(u' ') + u'\n';
  // Names are bytes: a destination or picture whose name is no UTF-8 is
  // written as the bytes it has.
  return plat::SystemName(text);
}

bool FitsOnListLine(const QString& path) {
  for (QChar c : path)
    if (c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x2028) || c == QChar(0x2029)) return false;
  return true;
}

QString ListFileLine(const QString& path) {
  // A byte of a name that is no UTF-8 has no place in UTF-16 text: such a
  // name goes as a file URI of its bytes.
  if (plat::HoldsEscapedBytes(path))
    return plat::FileUriOfName(path);
  if (FitsOnListLine(path)) return path;
  // Every character the reader breaks lines at is escaped in a file URI.
  return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}
