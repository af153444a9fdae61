#pragma once
// Helpers of the user-interface tests: the one QApplication, a fake of the
// main window's dialogs and boxes, a fixture with a private registry and
// data folder, and small file helpers.
#include "ui/main/UiServices.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

class QApplication;

// Created on first use; lives until the test program ends.
QApplication* UiApp();

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
  *os << '{';
  for (qsizetype i = 0; i < l.size(); ++i) *os << (i ? ", \"" : "\"") << l[i].toStdString() << '"';
  *os << '}';
}

// Answers the main window's questions from queues and records what was asked.
class TFakeUi : public TUiServices {
 public:
  std::vector<TMessageBox> messages;
  std::deque<int> answers;  // empty: mbOK when offered, else mbNo
  // Runs while a box is "open", before its answer is taken from `answers`.
  std::function<void(const TMessageBox&)> onMessage;
  std::vector<TTaskQuestion> tasks;
  std::deque<TTaskAnswer> taskAnswers;  // empty: cancelled
  int beeps = 0;
  std::optional<QColor> color;  // the colour dialog's answer
  int colorDialogs = 0;
  std::optional<QString> folder;  // the folder browser's answer
  QString lastBrowseStart;
  int browses = 0;
  QStringList files;  // the open dialog's answer
  std::vector<TOpenFilesRequest> openRequests;
  QStringList urls;

  int ShowMessage(const TMessageBox& box) override;
  TTaskAnswer AskTask(const TTaskQuestion& question) override;
  void Beep() override { ++beeps; }
  std::optional<QColor> ChooseColor(QWidget*, const QColor&) override {
    ++colorDialogs;
    return color;
  }
  std::optional<QString> BrowseForFolder(QWidget*, const QString&, const QString& start) override {
    ++browses;
    lastBrowseStart = start;
    return folder;
  }
  QStringList OpenFiles(const TOpenFilesRequest& request) override {
    openRequests.push_back(request);
    return files;
  }
  std::optional<QString> saveFile;  // the save dialog's answer
  std::vector<TSaveFileRequest> saveRequests;
  std::optional<QString> SaveFile(const TSaveFileRequest& request) override {
    saveRequests.push_back(request);
    return saveFile;
  }
  bool browser = true;  // false: no browser takes them
  bool OpenUrl(const QString& url) override {
    urls << url;
    return browser;
  }
  QStringList opened;  // local paths
  bool openable = true;  // false: no application takes them
  bool OpenLocalPath(const QString& path) override {
    opened << path;
    return openable;
  }
  int flashes = 0;
  void Flash(QWidget*) override { ++flashes; }

  QStringList MessageTexts() const;
};

// A private registry store and data folder (XDG_DATA_HOME) per test, and a
// temporary folder for files.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A path inside the temporary folder.
  QString Path(const QString& relative) const { return dir_.path() + u'/' + relative; }
  QString Root() const { return dir_.path(); }

  QTemporaryDir dir_;
  QByteArray oldDataHome_;
};

// Writes bytes to a file, creating its folders.
void WriteFile(const QString& path, const QByteArray& bytes);
// Creates an empty file (and its folders).
void Touch(const QString& path);
// Bytes of text in an encoding: "utf16le", "utf16be", "utf8bom", "utf8".
QByteArray Encode(const QString& text, const char* encoding);
