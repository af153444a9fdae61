#pragma once
// A log test with its own data folder and a fixed clock.
#include "support/Logger.h"
#include "tests/support/QtApp.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    ASSERT_TRUE(dir_.isValid());
    savedData_ = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir_.path().toUtf8());
    savedCwd_ = QDir::currentPath();
    QDir().mkpath(dir_.path() + "/cwd");
    QDir::setCurrent(dir_.path() + "/cwd");
    // en_GB: "dd/MM/yyyy HH:mm:ss" lines, whatever the machine's locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
  }
  void TearDown() override {
    log_.reset();
    QDir::setCurrent(savedCwd_);
    qputenv("XDG_DATA_HOME", savedData_);
    QLocale::setDefault(QLocale::c());
  }

  // A log whose clock reads 12 December 2026 21:15:38 plus one second per entry.
  TLog& NewLog() {
    log_.reset();
    tick_ = 0;
    log_ = std::make_unique<TLog>(nullptr, [this] { return now_ >= 0 ? now_ : Base() + (tick_++) / kSecondsPerDay; });
    return *log_;
  }
  static TDateTime Base() { return ToDateTime(QDateTime(QDate(2026, 12, 12), QTime(21, 15, 38))); }
  QString Data() const { return dir_.path() + "/Qel"; }
  QString Cwd() const { return dir_.path() + "/cwd"; }

  static QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // The lines of a log file; checks its form: BOM, CR LF, no final break
  // (one shows only when the last line is empty).
  static QStringList FileLines(const QString& path, bool lastLineEmpty = false) {
    const QByteArray b = ReadAll(path);
    EXPECT_TRUE(b.startsWith("\xFF\xFE")) << path.toStdString();
    EXPECT_EQ(b.size() % 2, 0);
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData() + 2), (b.size() - 2) / 2);
    EXPECT_EQ(text.endsWith(QLatin1Char('\n')), lastLineEmpty);
    EXPECT_EQ(text.count(QLatin1Char('\n')), text.count(QStringLiteral("\r\n")));
    return text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"));
  }

  QTemporaryDir dir_;
  std::unique_ptr<TLog> log_;
  int tick_ = 0;
  TDateTime now_ = -1;  // >= 0: the clock stands still there

 private:
  QByteArray savedData_;
  QString savedCwd_;
};
