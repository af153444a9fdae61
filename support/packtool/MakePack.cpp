// ptv_make_pack: turns the readable form of a language pack (support/
// PackSource.h) into the pack file the program reads. Run at build time.
//
//   ptv_make_pack SOURCE OUTPUT VERSION
//
// OUTPUT must be named as the program looks for the pack: "PTV_" + the
// pack code as 8 hexadecimal digits + ".SPK". VERSION (a.b.c.d) is the
// program version the pack is made for. A text the language's code page
// cannot hold fails the build instead of turning into '?'.
#include "support/CodePages.h"
#include "support/LanguagePack.h"
#include "support/PackSource.h"
#include "support/VersionNumbers.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdio>

namespace {

int Fail(const QString& text) {
  std::fprintf(stderr, "%s\n", qPrintable(text));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Fail(QStringLiteral("usage: ptv_make_pack SOURCE OUTPUT VERSION"));
  const QString sourcePath = QString::fromLocal8Bit(argv[1]);
  const QString outputPath = QString::fromLocal8Bit(argv[2]);
  QFile in(sourcePath);
  if (!in.open(QIODevice::ReadOnly)) return Fail(sourcePath + QStringLiteral(": ") + in.errorString());
  const QByteArray bytes = in.readAll();
  const QString text = QString::fromUtf8(bytes);
  if (text.toUtf8() != bytes) return Fail(sourcePath + QStringLiteral(": not UTF-8 text"));

  TPackSource source;
  QStringList errors;
  if (!ParsePackSource(text, &source, &errors)) {
    for (const QString& e : errors) std::fprintf(stderr, "%s: %s\n", qPrintable(sourcePath), qPrintable(e));
    return 1;
  }
  const QString expected = QStringLiteral("PTV_%1.SPK").arg(source.Code(), 8, 16, QLatin1Char('0')).toUpper();
  if (QFileInfo(outputPath).fileName() != expected)
    return Fail(QStringLiteral("%1: a pack of code %2 must be named %3")
                    .arg(sourcePath)
                    .arg(source.Code(), 8, 16, QLatin1Char('0'))
                    .arg(expected));
  source.Header.ProgramVersion = VersionStrToInt(QString::fromLocal8Bit(argv[3]));

  QString error;
  if (!WritePackFile(outputPath, source.Header, source.Entries(), LanguageCodePage(source.Header.LangID), true,
                     &error))
    return Fail(QStringLiteral("%1: %2").arg(sourcePath, error));
  return 0;
}
