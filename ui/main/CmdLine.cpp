#include "ui/main/CmdLine.h"

namespace {

// Blanks and control characters at both ends removed.
QString TrimControls(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && s[b].unicode() <= 0x20) ++b;
  while (e > b && s[e - 1].unicode() <= 0x20) --e;
  return s.mid(b, e - b);
}

// Blanks only.
QString TrimBlanks(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && s[b] == u' ') ++b;
  while (e > b && s[e - 1] == u' ') --e;
  return s.mid(b, e - b);
}

// "-" followed by decimal digits only.
bool IsNegativeNumber(const QString& s) {
  if (s.size() < 2 || s[0] != u'-') return false;
  for (qsizetype i = 1; i < s.size(); ++i)
    if (s[i] < u'0' || s[i] > u'9') return false;
  return true;
}

}  // namespace

TCmdLine::TCmdLine(const QStringList& args) : args_(args) { Parse(); }

void TCmdLine::Parse() {
  tokens_ = args_;
  splitValue_ = QList<bool>(tokens_.size(), false);

  // Splitting pass: empty arguments vanish, "name=value" becomes two tokens.
  // A value token inserted here is not split again.
  for (qsizetype i = 0; i < tokens_.size();) {
    const QString t = TrimControls(tokens_[i]);
    if (t.isEmpty()) {
      tokens_.removeAt(i);
      splitValue_.removeAt(i);
      continue;
    }
    // An absolute path is never "name=value": an '=' in it belongs to a
    // folder or file name ("-dest /photos/a=b" names the folder "a=b").
    const qsizetype eq = t.startsWith(u'/') ? -1 : t.indexOf(u'=');
    if (eq > 0) {
      tokens_[i] = t.left(eq);
      tokens_.insert(i + 1, t.mid(eq + 1));
      splitValue_.insert(i + 1, true);
      i += 2;
    } else {
      ++i;
    }
  }

  // Prefix pass: one prefix character goes, so the prefix is optional and a
  // value keeps a leading '-' only when it had two. A negative number is
  // never an option's name, so it keeps its sign: "-w=-5" must reach the
  // width's range check as -5, not pass as 5.
  for (QString& t : tokens_) {
    t = TrimBlanks(t);
    if (!t.isEmpty() && IsPrefix(t[0]) && !IsNegativeNumber(t)) t.remove(0, 1);
  }
}

bool TCmdLine::HasOption(const QString& name) const {
  for (const QString& t : tokens_)
    if (t.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

QString TCmdLine::OptionValue(const QString& name) const {
  for (qsizetype i = 0; i < tokens_.size(); ++i)
    if (tokens_[i].compare(name, Qt::CaseInsensitive) == 0)
      return i + 1 < tokens_.size() ? tokens_[i + 1] : QString();
  return {};
}

bool TCmdLine::ValueWrittenWithOption(const QString& name) const {
  for (qsizetype i = 0; i < tokens_.size(); ++i)
    if (tokens_[i].compare(name, Qt::CaseInsensitive) == 0) return i + 1 < tokens_.size() && splitValue_[i + 1];
  return false;
}
