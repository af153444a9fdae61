// Text is measured and drawn through the font database of a QGuiApplication:
// a test executable that draws text links this file, which makes one on the
// offscreen platform for the whole run.
#include <gtest/gtest.h>

#include <QGuiApplication>

namespace {

class GuiEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = new QGuiApplication(argc_, argv_);
  }
  void TearDown() override { delete app_; }

 private:
  int argc_ = 1;
  char name_[16] = "ptv_gui_test";
  char* argv_[2] = {name_, nullptr};
  QGuiApplication* app_ = nullptr;
};

[[maybe_unused]] testing::Environment* const kGui = testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace
