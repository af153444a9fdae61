#pragma once
// TCmdLine: the program's command line as a list of tokens.
//
// Every argument after the program's own name becomes a token; an argument
// with '=' after its first character is split into a name token and a value
// token ("-w=800" -> "w", "800"); one leading prefix character is dropped
// from a name. So "-w=800", "-w 800", "w=800" and "-W 800" all give a name
// token and a value token, and options may be looked up by name without
// regard to case.
//
// A value is never taken for an option's name: neither the text after '='
// nor the argument that follows an option taking a value ("-mask run" names
// the outputs "run" and starts nothing). The one exception keeps bare flags
// working as they always have: an argument written as an option itself, a
// '-' and a known option's name ("-run", "-sepia=1"), is that option even
// right after one that takes a value ("-grayscale -run" runs, with
// grayscale off).
//
// A value after '=' keeps its text whole: its leading '-' or '=', blanks
// and line breaks at either end, however long it is. A value given as the
// next argument loses one leading '-' or '=' (so it keeps a '-' only when
// it had two), except a negative number, which can only be a value.
//
// Prefixes: "-" and "=". On Linux a leading '/' starts an absolute path, so
// it is no option prefix here ("/w" stays a path token "/w"), and such an
// argument is not split at '=' either ("/a=b" stays one token).
//
// An argument that is neither written as an option (a prefix, or a '='
// after its first character) nor a known option's bare name nor a value is
// a path argument (PathArguments): an absolute path, or a relative one.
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

  // True when some token that is not a value equals `name` without regard
  // to case.
  bool HasOption(const QString& name) const override;
  // The value of the first option token equal to `name`; empty when it has
  // none (given last, or followed by another option).
  QString OptionValue(const QString& name) const override;
  bool ValueWrittenWithOption(const QString& name) const override;

  const QStringList& Tokens() const { return tokens_; }
  qsizetype Count() const { return tokens_.size(); }
  // The arguments as given.
  const QStringList& Arguments() const { return args_; }
  // The arguments that name pictures: those read neither as an option nor
  // as an option's value, in their order. Only these are ever looked up as
  // files or folders ("-dest out photos" names "photos" alone).
  const QStringList& PathArguments() const { return paths_; }
  // The options this program does not know, by their names as written
  // after the prefix, each once (compared without regard to case), in
  // their order.
  const QStringList& UnknownOptions() const { return unknown_; }
  // The options that take a value and are given more than once ("-w=50
  // -W=70"), by their names as first written, each once, in their order.
  // Only the first one's value is used (OptionValue).
  QStringList RepeatedOptions() const;

  // Whether `c` is an option prefix.
  static bool IsPrefix(QChar c) { return c == u'-' || c == u'='; }
  // Whether an argument reads as an option rather than a path: it starts
  // with '-'. ('=' only ever starts a split-off value.)
  static bool LooksLikeOption(const QString& arg) { return arg.startsWith(u'-'); }
  // Whether `name` is an option the program knows (without regard to case),
  // and whether that option is followed by a value.
  static bool IsOptionName(const QString& name);
  static bool TakesValue(const QString& name);
  // Every option the program knows, spelt as the program spells it: the
  // option table's, then those read outside it, then the switches.
  static QStringList KnownOptions();

 private:
  enum class TTokenKind : uint8_t { Name, Value, ValueAfterEquals };
  QStringList args_;
  QStringList tokens_;
  QList<TTokenKind> kinds_;
  QStringList paths_;
  QStringList unknown_;
};
