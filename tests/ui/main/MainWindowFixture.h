#pragma once
// A main window on a private registry and data folder, prepared as the
// first activation prepares it, with its boxes and dialogs answered by a
// fake.
#include "ui/main/MainWindow.h"

#include "core/common/registry_access.h"
#include "support/Logger.h"
#include "tests/ui/main/UiTestSupport.h"
#include "ui/main/ColorSelector.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include <memory>

class MainWindowTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    log_ = std::make_unique<TLog>();
  }
  void TearDown() override {
    windows_.clear();
    log_.reset();
    UiTest::TearDown();
  }

  // A window as created, before the first activation.
  TfrmMain& Create(const QStringList& args = {}) {
    windows_.push_back(std::make_unique<TfrmMain>(args));
    TfrmMain& w = *windows_.back();
    w.SetUiServices(&ui_);
    w.SetLog(log_.get());
    QObject::connect(&w, &TfrmMain::StartBatchRequested, [this] { ++starts_; });
    return w;
  }
  // A window after the option steps of the first activation.
  TfrmMain& Start(const QStringList& args = {}) {
    TfrmMain& w = Create(args);
    w.PrepareStart();
    w.SetInitialised(true);
    return w;
  }
  // The user profile file with these lines (UTF-8).
  void WriteProfiles(const QString& text) { WriteFile(UserProfileFile(), text.toUtf8()); }

  TFakeUi ui_;
  std::unique_ptr<TLog> log_;
  std::vector<std::unique_ptr<TfrmMain>> windows_;
  int starts_ = 0;
};
