#include "ui/main/CmdLine.h"

#include "core/settings/OptionTable.h"

#include <array>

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

// One prefix character goes, so the prefix is optional. A negative number
// is never an option's name, so it keeps its sign: "-w -5" must reach the
// width's range check as -5, not pass as 5.
QString WithoutPrefix(const QString& token) {
  QString t = TrimBlanks(token);
  if (!t.isEmpty() && TCmdLine::IsPrefix(t[0]) && !IsNegativeNumber(t)) t.remove(0, 1);
  return t;
}

// Options read outside the option table, and those without a value.
constexpr std::array kValueOptions{"fl", "subfolders"};
constexpr std::array kSwitches{"run", "co", "minimized", "details", "autoclose"};

template <size_t N>
bool InList(const QString& name, const std::array<const char*, N>& list) {
  for (const char* n : list)
    if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return true;
  return false;
}

// Where an argument splits into name and value: the first '=' after its
// first character, never in an absolute path (an '=' there belongs to a
// folder or file name: "-dest /photos/a=b" names the folder "a=b").
qsizetype SplitPoint(const QString& trimmed) {
  if (trimmed.startsWith(u'/')) return -1;
  const qsizetype eq = trimmed.indexOf(u'=');
  return eq > 0 ? eq : -1;
}

}  // namespace

bool TCmdLine::IsOptionName(const QString& name) {
  return TakesValue(name) || InList(name, kSwitches);
}

bool TCmdLine::TakesValue(const QString& name) {
  if (name.isEmpty()) return false;
  return FindCommandLineOption(name) != nullptr || InList(name, kValueOptions);
}

QStringList TCmdLine::KnownOptions() {
  QStringList names;
  for (const TOptionInfo& row : OptionTable())
    if (row.CmdName) names << QString::fromLatin1(row.CmdName);
  for (const char* n : kValueOptions) names << QString::fromLatin1(n);
  for (const char* n : kSwitches) names << QString::fromLatin1(n);
  return names;
}

TCmdLine::TCmdLine(const QStringList& args) : args_(args) { Parse(); }

void TCmdLine::Parse() {
  tokens_.clear();
  kinds_.clear();
  paths_.clear();
  unknown_.clear();
  const auto noteUnknown = [this](const QString& name) {
    if (name.isEmpty() || IsOptionName(name)) return;
    for (const QString& u : unknown_)
      if (u.compare(name, Qt::CaseInsensitive) == 0) return;
    unknown_ << name;
  };
  // The option before this argument waits for its value.
  bool valueDue = false;
  for (const QString& arg : args_) {
    const QString t = TrimControls(arg);
    // Empty arguments vanish.
    if (t.isEmpty()) continue;
    const qsizetype eq = SplitPoint(t);
    const QString name = WithoutPrefix(eq > 0 ? t.left(eq) : t);
    // Right after an option that takes a value, an argument is that value
    // unless it is plainly written as an option of its own.
    const bool writtenAsOption = t.startsWith(u'-') && IsOptionName(name);
    if (valueDue && !writtenAsOption) {
      tokens_ << WithoutPrefix(t);
      kinds_ << TTokenKind::Value;
      valueDue = false;
      continue;
    }
    if (eq > 0) {
      // The value is the argument's own text after the '=', untouched.
      const qsizetype rawEq = arg.indexOf(u'=');
      tokens_ << name << arg.mid(rawEq + 1);
      kinds_ << TTokenKind::Name << TTokenKind::ValueAfterEquals;
      valueDue = false;
      noteUnknown(name);
    } else {
      tokens_ << name;
      kinds_ << TTokenKind::Name;
      valueDue = TakesValue(name);
      if (IsPrefix(t[0])) noteUnknown(name);
      else if (!IsOptionName(name)) paths_ << arg;
    }
  }
}

bool TCmdLine::HasOption(const QString& name) const {
  for (qsizetype i = 0; i < tokens_.size(); ++i)
    if (kinds_[i] == TTokenKind::Name && tokens_[i].compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

QString TCmdLine::OptionValue(const QString& name) const {
  for (qsizetype i = 0; i < tokens_.size(); ++i)
    if (kinds_[i] == TTokenKind::Name && tokens_[i].compare(name, Qt::CaseInsensitive) == 0)
      return i + 1 < tokens_.size() && kinds_[i + 1] != TTokenKind::Name ? tokens_[i + 1] : QString();
  return {};
}

bool TCmdLine::ValueWrittenWithOption(const QString& name) const {
  for (qsizetype i = 0; i < tokens_.size(); ++i)
    if (kinds_[i] == TTokenKind::Name && tokens_[i].compare(name, Qt::CaseInsensitive) == 0)
      return i + 1 < tokens_.size() && kinds_[i + 1] == TTokenKind::ValueAfterEquals;
  return false;
}

QStringList TCmdLine::RepeatedOptions() const {
  QStringList repeated;
  const auto listed = [&repeated](const QString& name) {
    for (const QString& r : repeated)
      if (r.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
  };
  for (qsizetype i = 0; i < tokens_.size(); ++i) {
    if (kinds_[i] != TTokenKind::Name || !TakesValue(tokens_[i]) || listed(tokens_[i])) continue;
    for (qsizetype j = i + 1; j < tokens_.size(); ++j)
      if (kinds_[j] == TTokenKind::Name && tokens_[j].compare(tokens_[i], Qt::CaseInsensitive) == 0) {
        repeated << tokens_[i];
        break;
      }
  }
  return repeated;
}
