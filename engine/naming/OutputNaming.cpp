#include "engine/naming/OutputNaming.h"

#include "core/common/file_names.h"
#include "platform/files.h"
#include "support/fileutils/wide_paths.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <QByteArray>
#include <QRegularExpression>

#include <memory>

namespace {

constexpr unsigned kAllNoCase = rfReplaceAll | rfIgnoreCase;

// A counter wider than this is padded to this many digits: the tag is
// typed by hand, and a mask of thousands of N letters must not make every
// name that long.
constexpr int kMaxCounterDigits = 64;

struct CodeDeleter {
  void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct MatchDeleter {
  void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};

QString ReplaceTag(const QString& text, const QString& tag, const QString& value) {
  return WideStringReplace(text, tag, value, kAllNoCase);
}

QString TwoDigits(int n) { return QStringLiteral("%1").arg(n % 100, 2, 10, QChar(u'0')); }

// The profile tag. Without a profile it leaves no trace: "%F [%P]" must not
// name the copies "Autumn [].jpg". The tag goes with brackets that hold
// nothing else and with the separators around it (spaces, '_', '-'); in the
// middle of a name one separator stays, so the parts do not run together.
QString ReplaceProfileTag(const QString& name, const QString& profile) {
  if (!profile.isEmpty()) return ReplaceTag(name, QStringLiteral("%p"), profile);
  static const QRegularExpression tag(
      QStringLiteral(R"(([\s_-]*)(?:\[\s*%p\s*\]|\(\s*%p\s*\)|\{\s*%p\s*\}|%p)([\s_-]*))"),
      QRegularExpression::CaseInsensitiveOption);
  // The expression engine refuses text that is not valid UTF-16, and a name
  // that was no valid UTF-8 holds lone surrogates for its odd bytes
  // (platform/names.h): the matching runs on a copy where each of them is
  // an ordinary character, and the cuts are made in the name itself.
  QString probe = name;
  for (QChar& c : probe)
    if (c.isSurrogate()) c = QChar(0xFFFD);
  QString out;
  qsizetype done = 0;
  for (auto it = tag.globalMatch(probe); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(name).mid(done, m.capturedStart() - done);
    done = m.capturedEnd();
    // At an edge of the name or of brackets no separator is needed.
    const bool atStart = out.isEmpty() || QStringView(u"[({").contains(out.back());
    const bool atEnd = done >= name.size() || QStringView(u".])}").contains(name.at(done));
    if (atEnd) {
      // A separator left before it (by an earlier tag) has nothing to set apart.
      while (!out.isEmpty() && (out.back().isSpace() || out.back() == u'_' || out.back() == u'-')) out.chop(1);
    } else if (!atStart) {
      out += m.capturedLength(1) > 0 ? name.mid(m.capturedStart(1), m.capturedLength(1))
                                     : name.mid(m.capturedStart(2), m.capturedLength(2));
    }
  }
  out += QStringView(name).mid(done);
  return out;
}

}  // namespace

TCounterTag ParseCounterTag(const QString& mask) {
  TCounterTag tag;
  static const char kPattern[] = "%([Nn]+)(?:=(\\d+))?";
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  std::unique_ptr<pcre2_code, CodeDeleter> code(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern), PCRE2_ZERO_TERMINATED, PCRE2_UTF, &error,
                    &errorOffset, nullptr));
  if (!code) return tag;
  std::unique_ptr<pcre2_match_data, MatchDeleter> match(
      pcre2_match_data_create_from_pattern(code.get(), nullptr));
  if (!match) return tag;

  const QByteArray subject = mask.toUtf8();
  const int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(subject.constData()),
                             PCRE2_SIZE(subject.size()), 0, 0, match.get(), nullptr);
  if (rc < 2) return tag;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(match.get());
  auto group = [&](int i) -> QByteArray {
    if (i >= rc || ov[2 * i] == PCRE2_UNSET) return {};
    return subject.mid(qsizetype(ov[2 * i]), qsizetype(ov[2 * i + 1] - ov[2 * i]));
  };
  tag.Present = true;
  tag.Text = QString::fromUtf8(group(0));
  tag.Digits = int(std::min<qsizetype>(group(1).size(), kMaxCounterDigits));
  bool ok = false;
  const int start = group(2).toInt(&ok);
  tag.Start = ok ? start : 1;
  return tag;
}

QString FormatCounter(const TCounterTag& tag, int64_t value) {
  return QStringLiteral("%1").arg(value, std::max(tag.Digits, 1), 10, QChar(u'0'));
}

QString BuildOutputName(const QString& mask, const QString& sourcePath, const TCounterTag& counter,
                        int64_t counterValue, const QString& profileName,
                        const std::function<QDate()>& today) {
  QString name = ReplaceTag(mask, QStringLiteral("%f"), ExtractFileBaseName(sourcePath));
  if (counter.Present) name = ReplaceTag(name, counter.Text, FormatCounter(counter, counterValue));
  name = ReplaceTag(name, QStringLiteral("%d"), TwoDigits(today().day()));
  name = ReplaceTag(name, QStringLiteral("%m"), TwoDigits(today().month()));
  name = ReplaceTag(name, QStringLiteral("%yyyy"), QStringLiteral("%1").arg(today().year(), 4, 10, QChar(u'0')));
  name = ReplaceTag(name, QStringLiteral("%yy"), TwoDigits(today().year()));
  name = ReplaceTag(name, QStringLiteral("%ext"), WideExtractFileExt(sourcePath).mid(1));
  name = ReplaceProfileTag(name, profileName);
  return name;
}

QString BuildOutputFolder(const QString& sourcePath, bool sameFolder, const QString& destination,
                          bool recreateFolderStruct, const QString& rootFolder) {
  const QString sourceFolder = WideExtractFilePath(sourcePath);
  if (sameFolder) return sourceFolder;
  if (IsRelativeDestination(destination))
    return WideIncludeTrailingBackslash(sourceFolder) + destination.mid(2);  // past "./"
  if (recreateFolderStruct) {
    QString tail = WideIncludeTrailingBackslash(sourceFolder);
    // The root without its trailing '/', so the part left starts with '/'
    // and joins the destination as a sub-folder ("/" itself removes nothing).
    QString root = rootFolder;
    if (root.endsWith(u'/')) root.chop(1);
    if (!root.isEmpty()) {
      const qsizetype at = tail.indexOf(root);
      if (at >= 0) tail.remove(at, root.size());
    }
    QString base = WideExcludeTrailingPathDelimiter(destination);
    if (base == u"/") base.clear();  // tail brings its own leading '/'
    return base + tail;
  }
  return destination;
}

QString JoinOutputPath(const QString& folder, const QString& name) {
  return WideIncludeTrailingBackslash(folder) + name;
}

bool OutputNameIsPlain(const QString& name) {
  if (name.isEmpty() || name.contains(u'/')) return false;
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString stem = dot < 0 ? name : name.left(dot);
  for (QChar c : stem)
    if (c != u'.') return true;
  return false;
}

QString OutputRootFolder(const QString& sourcePath, bool sameFolder, const QString& destination,
                         bool recreateFolderStruct, const QString& rootFolder) {
  if (!sameFolder && !IsRelativeDestination(destination) && recreateFolderStruct) return destination;
  return BuildOutputFolder(sourcePath, sameFolder, destination, recreateFolderStruct, rootFolder);
}

bool PathInsideFolder(const QString& path, const QString& root) {
  QString p, r;
  if (!plat::ResolvePath(path, &p) || !plat::ResolvePath(root, &r)) return false;
  if (p == r) return true;
  return p.startsWith(r.endsWith(u'/') ? r : r + u'/');
}

QString FillSizeTags(const QString& path, int width, int height) {
  const qsizetype slash = path.lastIndexOf(u'/');
  const QString folder = path.left(slash + 1);
  QString name = path.mid(slash + 1);
  name = ReplaceTag(name, QStringLiteral("%w"), QString::number(width));
  name = ReplaceTag(name, QStringLiteral("%h"), QString::number(height));
  return folder + name;
}
