#pragma once
// Helpers of the extension's tests: a private set of XDG folders and a
// private registry per test, the files a test compares before and after,
// and the file managers' ways of turning their command lines into argument
// vectors.
#include <QByteArray>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

class QGuiApplication;

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
  *os << '{';
  for (qsizetype i = 0; i < l.size(); ++i) *os << (i ? ", \"" : "\"") << l[i].toStdString() << '"';
  *os << '}';
}

// Created on first use (offscreen); painting text needs it.
QGuiApplication* GuiApp();

// Every test in its own folders: XDG_DATA_HOME = Path("data"),
// XDG_CONFIG_HOME = Path("config"), XDG_CONFIG_DIRS = Path("etc-xdg"), the
// registry store's roots below Path("registry") (machine root read-only
// unless a test makes it writable). All is put back afterwards.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  QString Path(const QString& relative) const { return dir_.path() + u'/' + relative; }
  QString Root() const { return dir_.path(); }

  QTemporaryDir dir_;

 private:
  QMap<QByteArray, QByteArray> savedEnv_;
};

// Writes bytes to a file, creating its folders.
void WriteFile(const QString& path, const QByteArray& bytes, bool executable = false);
QByteArray ReadFile(const QString& path);
// A picture of one colour with a darker left half, saved by its suffix.
void WritePicture(const QString& path, int width, int height);
QSize PictureSize(const QString& path);

// Everything below `root`: relative path -> "dir", "link:<target>" or
// "file:<mode>:<bytes>". Paths in `skip` (relative) are left out.
QMap<QString, QByteArray> Snapshot(const QString& root, const QStringList& skip = {});

// An executable shell script that writes the argument vector it was started
// with (argv[1]...) as NUL-separated texts into a new file of `recordFolder`,
// one file per start. With `exitCode`, it ends with that code.
void WriteRecordingProgram(const QString& path, const QString& recordFolder, int exitCode = 0);
// The argument vectors recorded there, in no particular order; waits (up to
// a minute, as a guard) until `count` have arrived.
QList<QStringList> RecordedCalls(const QString& recordFolder, int count);

// Waits until `ready` holds, asking it again whenever a file in `folder` is
// created, written or moved there (programs started in the background leave
// their traces there); false when `maxMs` pass first (a failure's bound).
bool WaitForFolder(const QString& folder, const std::function<bool()>& ready, int maxMs);

// ---- what the file managers do with their command lines --------------------

// A key file's groups and keys, values unescaped (\s \n \t \r \\).
QMap<QString, QMap<QString, QString>> ReadKeyFile(const QString& path);
// A Desktop Entry Exec value (already unescaped) as Dolphin and the Desktop
// Entry format split it, with %F replaced by `files` and "%%" by "%".
QStringList ExpandDesktopExec(const QString& exec, const QStringList& files);
// A word quoted for /bin/sh (as GLib's g_shell_quote does).
QString ShQuote(const QString& s);
// Runs a command line through /bin/sh with `env` added; true when it ran
// and ended with 0.
bool RunShell(const QString& commandLine, const QMap<QString, QString>& env = {});
