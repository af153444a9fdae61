/*
 * Checks the typed registry helpers against plat::Registry, whose store SetUp points at a fresh
 * temporary folder and TearDown resets. Values written with RegWrite* are read back raw to check
 * the stored types. Raw values of other types or of odd text are read through RegRead* to check
 * the fallback to the default. A file blocking the store's folder makes writes raise
 * ERegistryException. The Explorer hidden-file readers are checked against several stored values.
 */
#include "core/common/registry_access.h"

#include "platform/registry.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/platform/qt_print.h"

using plat::RegRoot;
using plat::Registry;

namespace {

const QString kKey = QStringLiteral("Software\\Qel\\Pictavo");

class RegistryAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Each test starts with an empty store of its own.
    Registry::SetRootFolderForTests(dir_.path());
  }
  // An empty path restores the normal root, so later tests do not use a removed folder.
  void TearDown() override { Registry::SetRootFolderForTests(QString()); }
  QTemporaryDir dir_;
};

TEST_F(RegistryAccessTest, TypedWritesStoreTheAgreedTypes) {
  RegWriteBool(kKey, "Flag", true);
  RegWriteBool(kKey, "Off", false);
  RegWriteInteger(kKey, "Width", -640);
  RegWriteString(kKey, "Mask", "%f_small");
  // Bools are stored as DWORD 1 or 0.
  EXPECT_EQ(Registry::ReadValue(RegRoot::CurrentUser, kKey, "Flag"), plat::RegValue::FromDWord(1));
  EXPECT_EQ(Registry::ReadValue(RegRoot::CurrentUser, kKey, "Off"), plat::RegValue::FromDWord(0));
  // A negative integer is stored as the DWORD with the same bits.
  EXPECT_EQ(Registry::ReadValue(RegRoot::CurrentUser, kKey, "Width"), plat::RegValue::FromDWord(uint32_t(-640)));
  EXPECT_EQ(Registry::ReadValue(RegRoot::CurrentUser, kKey, "Mask"), plat::RegValue::FromString("%f_small"));
  // Value names match regardless of case.
  EXPECT_TRUE(RegReadBool(kKey, "flag", false));
  EXPECT_FALSE(RegReadBool(kKey, "off", true));
  EXPECT_EQ(RegReadInteger(kKey, "WIDTH", 0), -640);
  EXPECT_EQ(RegReadString(kKey, "mask", ""), "%f_small");
}

TEST_F(RegistryAccessTest, ReadsFallBackToTheDefault) {
  Registry::WriteString(RegRoot::CurrentUser, kKey, "Text", "abc");
  Registry::WriteString(RegRoot::CurrentUser, kKey, "Number", " 42 ");
  Registry::WriteString(RegRoot::CurrentUser, kKey, "Negative", "-3");
  Registry::WriteString(RegRoot::CurrentUser, kKey, "Huge", "99999999999");
  Registry::WriteString(RegRoot::CurrentUser, kKey, "Zero", "0");
  Registry::WriteDWord(RegRoot::CurrentUser, kKey, "Five", 5);
  Registry::WriteValue(RegRoot::CurrentUser, kKey, "Bytes", plat::RegValue::FromBinary(QByteArray("\1\0\0\0", 4)));
  struct Case {
    const char* name;
    int asInteger;  // with default 7
    bool asBool;    // with default true
  };
  // Integers are read from string values after trimming, and text that is no number or out of
  // range gives the default. A bool is false only for zero and otherwise falls back to the default
  // or true.
  const Case cases[] = {
      {"Text", 7, true}, {"Number", 42, true}, {"Negative", -3, true}, {"Huge", 7, true},
      {"Zero", 0, false}, {"Five", 5, true},  {"Bytes", 7, true},     {"Missing", 7, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RegReadInteger(kKey, c.name, 7), c.asInteger) << c.name;
    EXPECT_EQ(RegReadBool(kKey, c.name, true), c.asBool) << c.name;
  }
  // With default false, unreadable text gives false, so the default really is returned.
  EXPECT_FALSE(RegReadBool(kKey, "Text", false));
  // A DWORD value is not read as a string.
  EXPECT_EQ(RegReadString(kKey, "Five", "def"), "def");
  EXPECT_EQ(RegReadString("Software\\Missing", "X", "def"), "def");
}

TEST_F(RegistryAccessTest, AFailedWriteRaises) {
  // The store's folder cannot be created: a file stands in its place.
  QFile blocker(dir_.path() + "/user");
  // A file named "user" takes the place of the store's folder, so the write cannot create it.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  try {
    RegWriteString(kKey, "LastPath", "/x");
    FAIL() << "no error raised";
  } catch (const ERegistryException& e) {
    // The message names the value that failed.
    EXPECT_TRUE(e.Message().contains("LastPath")) << e.what();
  }
  EXPECT_THROW(RegWriteBool(kKey, "B", true), ERegistryException);
  EXPECT_THROW(RegWriteInteger(kKey, "I", 1), ERegistryException);
}

TEST_F(RegistryAccessTest, ExplorerHiddenFilesSettingsDefaultToOff) {
  EXPECT_FALSE(ExplorerShowsHidden());
  EXPECT_FALSE(ExplorerShowsSuperHidden());
  struct Case {
    plat::RegValue value;
    bool on;
  };
  // Only DWORD 1 turns the setting on.
  const Case cases[] = {{plat::RegValue::FromDWord(1), true},
                        {plat::RegValue::FromDWord(2), false},
                        {plat::RegValue::FromDWord(0), false},
                        {plat::RegValue::FromString("1"), false}};  // another type: off, no error
  for (const Case& c : cases) {
    ASSERT_TRUE(Registry::WriteValue(RegRoot::CurrentUser, kExplorerAdvancedKey, "Hidden", c.value));
    ASSERT_TRUE(Registry::WriteValue(RegRoot::CurrentUser, kExplorerAdvancedKey, "SuperHidden", c.value));
    EXPECT_EQ(ExplorerShowsHidden(), c.on);
    EXPECT_EQ(ExplorerShowsSuperHidden(), c.on);
  }
}

}  // namespace
