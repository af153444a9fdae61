/*
 * Support shared by the user interface tests: one QApplication for the whole program, with a hook
 * that fails any test asking for text no store holds; a fake UI service that records each message
 * and task question and returns queued answers; and a fixture giving each test its own registry
 * folder and XDG_DATA_HOME. SetUp must run before anything reads the registry or the data folder;
 * TearDown restores the language, the registry root and the variable. Helpers write files,
 * creating their folders, and encode text as UTF-8, UTF-8 with BOM, or UTF-16.
 */
#include "tests/ui/main/UiTestSupport.h"

#include "platform/registry.h"
#include "support/TextStorage.h"
#include "ui/main/QtLanguage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A text asked for that no store holds can never be translated: every user
// interface test fails on one, whichever thread asked.
void FailOnMissingText(const TTextStorage& store, const QString& text) {
  ADD_FAILURE() << "the store \"" << store.objectName().toStdString() << "\" was asked for \""
                << text.toStdString() << "\", which it does not hold";
}

}  // namespace

QApplication* UiApp() {
  // The static initializer installs the hook on the first call only; the comma expression just
  // gives it a value to store.
  static const bool hooked = (TTextStorage::SetMissingTextHook(&FailOnMissingText), true);
  (void)hooked;
  static int argc = 1;
  static char name[] = "ui_test";
  static char* argv[] = {name, nullptr};
  // Reuses an existing QApplication. The static argc and argv stay valid for the whole program, as
  // QApplication requires.
  static QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance())
                                 ? qobject_cast<QApplication*>(QCoreApplication::instance())
                                 : new QApplication(argc, argv);
  return app;
}

int TFakeUi::ShowMessage(const TMessageBox& box) {
  messages.push_back(box);
  if (onMessage) onMessage(box);
  // Queued answers are used in order; once they run out, the answer is OK if the box offers it and
  // No otherwise.
  if (!answers.empty()) {
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
  return (box.buttons & mbOK) ? mbOK : mbNo;
}

TTaskAnswer TFakeUi::AskTask(const TTaskQuestion& question) {
  tasks.push_back(question);
  // With no queued answer, a default-constructed TTaskAnswer is returned.
  if (taskAnswers.empty()) return {};
  const TTaskAnswer a = taskAnswers.front();
  taskAnswers.pop_front();
  return a;
}

QStringList TFakeUi::MessageTexts() const {
  QStringList texts;
  for (const TMessageBox& m : messages) texts << m.text;
  return texts;
}

void UiTest::SetUp() {
  UiApp();
  ASSERT_TRUE(dir_.isValid());
  plat::Registry::SetRootFolderForTests(dir_.path() + QStringLiteral("/registry"));
  // A null array records that the variable was unset, so TearDown removes it rather than setting
  // it to empty.
  oldDataHome_ = qEnvironmentVariableIsSet("XDG_DATA_HOME") ? qgetenv("XDG_DATA_HOME") : QByteArray();
  QDir().mkpath(dir_.path() + QStringLiteral("/data"));
  qputenv("XDG_DATA_HOME", (dir_.path() + QStringLiteral("/data")).toUtf8());
}

void UiTest::TearDown() {
  // A test that switched the language leaves the next one in the user's.
  TQtLanguage::Use(0);
  plat::Registry::SetRootFolderForTests(QString());
  if (oldDataHome_.isNull()) qunsetenv("XDG_DATA_HOME");
  else qputenv("XDG_DATA_HOME", oldDataHome_);
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  // On failure the ASSERT returns from WriteFile early, and nothing is written.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(bytes);
}

void Touch(const QString& path) { WriteFile(path, QByteArray()); }

QByteArray Encode(const QString& text, const char* encoding) {
  const QByteArray e(encoding);
  if (e == "utf8") return text.toUtf8();
  if (e == "utf8bom") return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
  // Any name other than the three listed gives little-endian UTF-16 with an FF FE mark.
  const bool be = e == "utf16be";
  QByteArray out(be ? "\xFE\xFF" : "\xFF\xFE");
  for (QChar c : text) {
    // Each QChar is one UTF-16 unit, so U+0041 is written 00 41 in big-endian and 41 00 in
    // little-endian; surrogate pairs pass through as two units.
    const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
    if (be) out.append(hi).append(lo);
    else out.append(lo).append(hi);
  }
  return out;
}
