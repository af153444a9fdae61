#pragma once
// TCmdLine: the program's command line as a list of tokens.
//
// Every argument after the program's own name becomes a token; an argument
// with '=' after its first character is split into a name token and a value
// token ("-w=800" -> "w", "800"); one leading prefix character is dropped
// from every token. So "-w=800", "-w 800", "w=800" and "-W 800" all give a
// name token and a value token, and options may be looked up by name
// without regard to case wherever they stand.
//
// A token that is a negative number ("-5") keeps its sign: no option is
// named by digits, so it can only be a value.
//
// Prefixes: "-" and "=". On Linux a leading '/' starts an absolute path, so
// it is no option prefix here ("/w" stays a path token "/w"), and such an
// argument is not split at '=' either ("/a=b" stays one token).
// A value after '=' is kept whole, however long it is (a long path must not
// be cut short).
//
// The list is built once, when the main window is created, and only read
// afterwards.
#include "core/settings/OptionStores.h"

#include <QString>
#include <QStringList>

class TCmdLine : public TOptionSource {
 public:
  // `args` are the program's arguments without the program itself
  // (QCoreApplication::arguments() minus its first entry).
  explicit TCmdLine(const QStringList& args = {});

  // Rebuilds the tokens from the arguments.
  void Parse();

  // True when some token equals `name` without regard to case.
  bool HasOption(const QString& name) const override;
  // The token after the first token equal to `name`; empty when there is
  // none or that token is the last one.
  QString OptionValue(const QString& name) const override;
  bool ValueWrittenWithOption(const QString& name) const override;

  const QStringList& Tokens() const { return tokens_; }
  qsizetype Count() const { return tokens_.size(); }
  // The arguments as given (the path arguments of the image list).
  const QStringList& Arguments() const { return args_; }

  // Whether `c` is an option prefix.
  static bool IsPrefix(QChar c) { return c == u'-' || c == u'='; }
  // Whether an argument reads as an option rather than a path: it starts
  // with '-'. ('=' only ever starts a split-off value.)
  static bool LooksLikeOption(const QString& arg) { return arg.startsWith(u'-'); }

 private:
  QStringList args_;
  QStringList tokens_;
  // Per token: it is a value split off its option's own argument at '='.
  QList<bool> splitValue_;
};
