/*
 * Gives each gtest case its own XDG folders and registry root inside a temporary directory, and
 * puts the environment back afterwards. It also offers file, picture and tree-snapshot helpers for
 * comparing folders before and after a run. A program a test starts can be replaced by a recording
 * shell script. Each start writes its arguments into a new file, WaitForFolder sleeps on inotify
 * until enough files exist, and RecordedCalls parses them back. ReadKeyFile, ExpandDesktopExec,
 * ShQuote and RunShell turn a key-file command line into unescaped values, argument vectors or
 * quoted words, and run it through /bin/sh.
 */
#include "tests/shell64/ShellTestSupport.h"

#include "platform/registry.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

// Reuses an existing QGuiApplication, or creates one on the first call. The argc and argv statics
// outlive it because the application keeps a reference to argc.
QGuiApplication* GuiApp() {
  static int argc = 1;
  static char name[] = "shell64_test";
  static char* argv[] = {name, nullptr};
  // The static initializer runs once, so later calls return the same pointer even if the instance
  // changes.
  static QGuiApplication* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                    ? qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                    : new QGuiApplication(argc, argv);
  return app;
}

void ShellTest::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  const QMap<QByteArray, QString> env = {{"XDG_DATA_HOME", Path("data")},
                                         {"XDG_CONFIG_HOME", Path("config")},
                                         {"XDG_CONFIG_DIRS", Path("etc-xdg")}};
  for (auto it = env.begin(); it != env.end(); ++it) {
    // An unset variable is saved as a null QByteArray, so TearDown unsets it rather than setting
    // it to empty.
    savedEnv_.insert(it.key(), qEnvironmentVariableIsSet(it.key().constData()) ? qgetenv(it.key().constData())
                                                                               : QByteArray());
    QDir().mkpath(it.value());
    qputenv(it.key().constData(), it.value().toUtf8());
  }
  // Points the registry at this test's folder; TearDown clears it again with an empty QString.
  plat::Registry::SetRootFolderForTests(Path("registry"));
}

void ShellTest::TearDown() {
  // Resets machine writability first, so a test that enabled it does not leak it to the next one.
  plat::Registry::SetMachineWritable(false);
  plat::Registry::SetRootFolderForTests(QString());
  for (auto it = savedEnv_.begin(); it != savedEnv_.end(); ++it) {
    if (it.value().isNull()) qunsetenv(it.key().constData());
    else qputenv(it.key().constData(), it.value());
  }
}

void WriteFile(const QString& path, const QByteArray& bytes, bool executable) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  // ASSERT_TRUE in a void helper returns only from this helper; the calling test goes on unless it
  // checks HasFatalFailure.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(bytes);
  f.close();
  // Adds execute for owner, group and others to whatever permissions the new file got.
  if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  // An unopenable or missing file reads as empty, the same as an empty file.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WritePicture(const QString& path, int width, int height) {
  QDir().mkpath(QFileInfo(path).path());
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(200, 120, 40));
  QPainter p(&image);
  p.fillRect(0, 0, width / 2, height, QColor(120, 70, 20));
  p.end();
  // By the suffix; a name the suffix check of QImageWriter cannot read
  // (a leading '-', quotes) still ends in its format.
  ASSERT_TRUE(image.save(path, QFileInfo(path).suffix().toUpper().toLatin1().constData(), 90)) << path.toStdString();
}

QSize PictureSize(const QString& path) {
  QImageReader reader(path);
  // Without auto-transform, the size is the stored one, not one turned by an orientation tag.
  reader.setAutoTransform(false);
  return reader.size();
}

QMap<QString, QByteArray> Snapshot(const QString& root, const QStringList& skip) {
  QMap<QString, QByteArray> out;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString rel = QDir(root).relativeFilePath(path);
    bool skipped = false;
    // Skips an exact match or anything inside it: skip "a" drops "a" and "a/b" but keeps "ab".
    for (const QString& s : skip) skipped = skipped || rel == s || rel.startsWith(s + u'/');
    if (skipped) continue;
    const QFileInfo info(path);
    // Symlinks are tested before isDir, so a link to a folder is recorded as a link; the iterator
    // does not descend into it without FollowSymlinks.
    if (info.isSymLink()) out.insert(rel, "link:" + info.symLinkTarget().toUtf8());
    else if (info.isDir()) out.insert(rel, "dir");
    else out.insert(rel, "file:" + QByteArray::number(int(info.permissions()), 16) + ':' + ReadFile(path));
  }
  return out;
}

void WriteRecordingProgram(const QString& path, const QString& recordFolder, int exitCode) {
  QDir().mkpath(recordFolder);
  // The record goes to a hidden temporary file and is renamed to call-<pid> only when complete, so
  // a reader never sees half a record. The ": >" line makes a call without arguments still leave
  // an empty record. Every argument ends with a NUL.
  const QByteArray script = "#!/bin/sh\n"
                            "out=" + ShQuote(recordFolder).toUtf8() + "\n"
                            "tmp=\"$out/.$$\"\n"
                            ": > \"$tmp\"\n"
                            "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$tmp\"; done\n"
                            "mv \"$tmp\" \"$out/call-$$\"\n"
                            "exit " + QByteArray::number(exitCode) + "\n";
  WriteFile(path, script, true);
}

bool WaitForFolder(const QString& folder, const std::function<bool()>& ready, int maxMs) {
  const int fd = ::inotify_init1(IN_CLOEXEC);
  // Without inotify it cannot wait, so it answers from a single look.
  if (fd < 0) return ready();
  // Watched before the first look, so no change falls between them.
  ::inotify_add_watch(fd, QFile::encodeName(folder).constData(), IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO);
  QDeadlineTimer bound(maxMs);
  bool met;
  while (!(met = ready()) && !bound.hasExpired()) {
    pollfd changed{fd, POLLIN, 0};
    // A timeout or error just loops back to ready() and the deadline check.
    if (::poll(&changed, 1, int(bound.remainingTime())) > 0) {
      char events[4096];
      // The events are read only to empty the queue; otherwise poll would return at once on every
      // pass.
      [[maybe_unused]] const ssize_t n = ::read(fd, events, sizeof events);
    }
  }
  ::close(fd);
  return met;
}

QList<QStringList> RecordedCalls(const QString& recordFolder, int count) {
  QStringList names;
  // Its result is ignored: after the minute the calls found so far are returned, even if fewer
  // than count.
  WaitForFolder(
      recordFolder,
      [&] {
        // The entries come back sorted by name, that is by process id, not by start order.
        names = QDir(recordFolder).entryList({"call-*"}, QDir::Files);
        return names.size() >= count;
      },
      60000);
  QList<QStringList> calls;
  for (const QString& n : names) {
    QByteArray bytes = ReadFile(recordFolder + u'/' + n);
    QStringList args;
    // Every record ends in NUL, so each pass takes one argument up to its NUL and removes it with
    // the NUL.
    while (!bytes.isEmpty()) {
      const qsizetype nul = bytes.indexOf('\0');
      args << QString::fromUtf8(bytes.left(nul));
      bytes.remove(0, nul + 1);
    }
    calls << args;
  }
  return calls;
}

QMap<QString, QMap<QString, QString>> ReadKeyFile(const QString& path) {
  QMap<QString, QMap<QString, QString>> groups;
  QString group;
  for (const QString& line : QString::fromUtf8(ReadFile(path)).split(u'\n')) {
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      // Lines before any group header land under the empty group name.
      group = line.mid(1, line.size() - 2);
      continue;
    }
    const qsizetype eq = line.indexOf(u'=');
    // Skips comments and lines with no '=' or an empty key.
    if (eq <= 0 || line.startsWith(u'#')) continue;
    QString value;
    const QString raw = line.mid(eq + 1);
    for (qsizetype i = 0; i < raw.size(); ++i) {
      if (raw[i] == u'\\' && i + 1 < raw.size()) {
        const QChar c = raw[++i];
        // Unknown escapes keep the character, so "\\\\" gives one backslash; a backslash at the
        // end stays as is.
        value += c == u's' ? QChar(u' ') : c == u'n' ? QChar(u'\n') : c == u't' ? QChar(u'\t') : c == u'r' ? QChar(u'\r') : c;
      } else {
        value += raw[i];
      }
    }
    // A repeated key replaces the earlier value.
    groups[group].insert(line.left(eq), value);
  }
  return groups;
}

// Example: exec `app --x "a b" %F` with files {f1, f2} gives {app, --x, a b, f1, f2}.
QStringList ExpandDesktopExec(const QString& exec, const QStringList& files) {
  QStringList args;
  QString current;
  bool inWord = false, quoted = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (quoted) {
      if (c == u'\\' && i + 1 < exec.size()) {
        // Inside quotes a backslash takes the next character literally.
        current += exec[++i];
      } else if (c == u'"') {
        quoted = false;
      } else if (c == u'%' && i + 1 < exec.size() && exec[i + 1] == u'%') {
        current += u'%';
        ++i;
      } else {
        current += c;
      }
      continue;
    }
    if (c == u' ') {
      if (inWord) args << current;
      current.clear();
      inWord = false;
    } else if (c == u'"') {
      // Setting inWord here makes "" yield an empty argument.
      quoted = inWord = true;
    } else if (c == u'%' && i + 1 < exec.size()) {
      const QChar code = exec[++i];
      if (code == u'%') current += u'%';
      if (code == u'F') {
        // Each file becomes its own argument; inWord is left as is.
        args << files;
        continue;
      }
      // Field codes other than %% and %F add nothing to the word.
      inWord = true;
    } else {
      current += c;
      inWord = true;
    }
  }
  if (inWord) args << current;
  return args;
}

QString ShQuote(const QString& s) {
  QString out = QStringLiteral("'");
  // Each ' becomes '\'' (close, escaped quote, reopen): it's gives 'it'\''s'. An empty string
  // gives ''.
  for (const QChar c : s) out += c == u'\'' ? QStringLiteral("'\\''") : QString(c);
  return out + u'\'';
}

bool RunShell(const QString& commandLine, const QMap<QString, QString>& env) {
  QProcess p;
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  for (auto it = env.begin(); it != env.end(); ++it) e.insert(it.key(), it.value());
  p.setProcessEnvironment(e);
  p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine});
  // False on a failed start, on no finish within a minute, on a crash or on a nonzero exit.
  return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
