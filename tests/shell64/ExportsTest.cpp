// The built library as a host sees it: loaded from build/bin by its path,
// only its entry points visible, its version record, its objects and the
// unload rule, and registration for the current user through its exports.
#include "platform/dynlib.h"
#include "platform/registry.h"
#include "shell64/ptvshell64/Identifiers.h"
#include "shell64/ptvshell64/ShellInterfaces.h"
#include "support/VersionInfo.h"

#include "tests/shell64/ShellTestSupport.h"

#include <QFileInfo>
#include <QProcess>

namespace {

using namespace ptvcom;

using GetClassObjectFn = HRESULT (*)(const CLSID*, const IID*, void**);
using NoArgFn = HRESULT (*)();
using InstallFn = HRESULT (*)(int, const char16_t*);

class Exports : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The library keeps a registry store of its own: it follows the
    // environment, and so must this test's.
    plat::Registry::SetRootFolderForTests({});
    bin_ = qEnvironmentVariable("PTV_BIN_DIR");
    ASSERT_FALSE(bin_.isEmpty());
    library_ = bin_ + "/libPtvShell64.so";
    QString error;
    lib_ = plat::DynLib::Open(library_, &error);
    ASSERT_TRUE(lib_) << error.toStdString();
  }
  void TearDown() override {
    lib_.reset();
    ShellTest::TearDown();
  }
  template <typename Fn>
  Fn Get(const char* name) {
    const auto fn = lib_->Function<Fn>(name);
    EXPECT_NE(fn, nullptr) << name;
    return fn;
  }

  QString bin_, library_;
  std::unique_ptr<plat::DynLib> lib_;
};

TEST_F(Exports, OnlyTheEntryPointsAreVisibleAndTheVersionRecordIsThere) {
  QProcess nm;
  nm.start("nm", {"-D", "--defined-only", library_});
  ASSERT_TRUE(nm.waitForFinished(30000));
  QStringList names;
  for (const QString& line : QString::fromUtf8(nm.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
    const QStringList parts = line.split(u' ', Qt::SkipEmptyParts);
    if (parts.size() == 3 && parts[1] != "A") names << parts[2];
  }
  names.sort();
  EXPECT_EQ(names, QStringList({"DllCanUnloadNow", "DllGetClassObject", "DllInstall", "DllRegisterServer",
                                "DllUnregisterServer"}));

  TVersionInfo info;
  info.SetFileName(library_);
  ASSERT_TRUE(info.InfoLoaded());
  EXPECT_EQ(info.InternalName(), "PtvShell64");
  EXPECT_EQ(info.OriginalFilename(), "libPtvShell64.so");
  EXPECT_EQ(info.FileDescription(), "Pictavo file-manager extension");
}

TEST_F(Exports, ClassObjectAndUnloadRule) {
  const auto getClassObject = Get<GetClassObjectFn>("DllGetClassObject");
  const auto canUnloadNow = Get<NoArgFn>("DllCanUnloadNow");
  ASSERT_TRUE(getClassObject && canUnloadNow);
  EXPECT_EQ(canUnloadNow(), S_OK);

  void* p = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(getClassObject(&ptvshell::IID_Ishellext, &IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(getClassObject(&ptvshell::CLSID_shellext, &IID_IClassFactory, nullptr), E_POINTER);

  ASSERT_EQ(getClassObject(&ptvshell::CLSID_shellext, &IID_IClassFactory, &p), S_OK);
  auto* factory = static_cast<IClassFactory*>(p);
  EXPECT_EQ(canUnloadNow(), S_FALSE);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IContextMenu3, &p), S_OK);
  auto* menu = static_cast<IContextMenu3*>(p);
  factory->Release();
  EXPECT_EQ(canUnloadNow(), S_FALSE) << "a live menu object";
  void* init = nullptr;
  ASSERT_EQ(menu->QueryInterface(IID_IShellExtInit, &init), S_OK);
  menu->Release();
  EXPECT_EQ(canUnloadNow(), S_FALSE) << "still referenced through another interface";
  static_cast<IShellExtInit*>(init)->Release();
  EXPECT_EQ(canUnloadNow(), S_OK);
}

// DllRegisterServer for the current user: the registry names this very
// library, the launcher beside it is installed; DllUnregisterServer takes
// it all away again.
TEST_F(Exports, RegistrationForTheCurrentUser) {
  const auto reg = Get<NoArgFn>("DllRegisterServer");
  const auto unreg = Get<NoArgFn>("DllUnregisterServer");
  const auto install = Get<InstallFn>("DllInstall");
  ASSERT_TRUE(reg && unreg && install);
  const auto before = Snapshot(Root(), {"config/Qel"});

  ASSERT_EQ(reg(), S_OK);
  const QString inproc = "Software\\Classes\\CLSID\\{C6193976-9333-4e73-96BA-7B21CA942187}\\InprocServer32";
  EXPECT_EQ(plat::Registry::ReadString(plat::RegRoot::CurrentUser, inproc, {}), QFileInfo(library_).absoluteFilePath());
  EXPECT_EQ(ReadFile(Path("data/Qel/shell/ptvshell64-launch")), ReadFile(bin_ + "/ptvshell64-launch"));
  EXPECT_TRUE(QFileInfo(Path("data/kio/servicemenus/qel-pictavo-resize.desktop")).isFile());

  ASSERT_EQ(unreg(), S_OK);
  EXPECT_FALSE(plat::Registry::KeyExists(plat::RegRoot::CurrentUser, inproc));
  EXPECT_EQ(Snapshot(Root(), {"config/Qel"}), before);

  // DllInstall with "user" is the same; anything but that or a prefix is refused.
  ASSERT_EQ(install(1, u"user"), S_OK);
  EXPECT_TRUE(plat::Registry::KeyExists(plat::RegRoot::CurrentUser, inproc));
  ASSERT_EQ(install(0, u"user"), S_OK);
  EXPECT_EQ(Snapshot(Root(), {"config/Qel"}), before);
  EXPECT_EQ(install(1, u"relative/prefix"), E_INVALIDARG);
}

}  // namespace
