// The registrar's rules, and exactly what registering the server writes
// into the registry and what removing it leaves.
#include "platform/files.h"
#include "platform/registry.h"
#include "shell64/ptvshell64/Module.h"
#include "shell64/ptvshell64/Registrar.h"
#include "shell64/ptvshell64/Server.h"

#include "tests/shell64/ShellTestSupport.h"

#include <QFileInfo>

namespace {

using namespace ptvshell;
using plat::RegRoot;
using plat::Registry;

// Every key below `key` (paths relative to the root, '\'-joined) with its
// values as "name=text" ("@" for the unnamed one); keys without values too.
QMap<QString, QStringList> Dump(RegRoot root, const QString& key = {}) {
  QMap<QString, QStringList> out;
  const std::function<void(const QString&)> walk = [&](const QString& k) {
    QStringList values;
    for (const QString& name : Registry::ValueNames(root, k))
      values << (name.isEmpty() ? QStringLiteral("@") : name) + u'=' + Registry::ReadString(root, k, name);
    if (!k.isEmpty()) out.insert(k, values);
    for (const QString& sub : Registry::SubKeyNames(root, k)) walk(k.isEmpty() ? sub : k + u'\\' + sub);
  };
  walk(key);
  return out;
}

TEST(Expand, ReplacementsAndPlainPercents) {
  const Replacements r = {{"MODULE", "/opt/a%b/lib.so"}, {"APPID", "{X}"}};
  EXPECT_EQ(Expand("%MODULE%", r), "/opt/a%b/lib.so");
  EXPECT_EQ(Expand("a%%b %APPID% %OTHER% 100%", r), "a%b {X} %OTHER% 100%");
}

class Registrar : public ShellTest {};

// The three rules on a script of their own.
TEST_F(Registrar, NoRemoveForceRemoveAndKeysOthersStillUse) {
  const RegistryScript script{{{ScriptRoot::ClassesRoot,
                                ScriptKey{"Kept", KeyRule::NoRemove, {}, {{"Ours", "1"}},
                                          {ScriptKey{"Plain", KeyRule::Normal, QString("p"), {}, {}},
                                           ScriptKey{"Shared", KeyRule::Normal, QString("s"), {}, {}},
                                           ScriptKey{"Whole", KeyRule::ForceRemove, QString("%X%"), {},
                                                     {ScriptKey{"Inner", KeyRule::Normal, {}, {}, {}}}}}}}}};
  const Replacements r = {{"X", "x"}};
  ASSERT_EQ(RunScript(script, r, true, RegistrationScope::CurrentUser), ptvcom::S_OK);
  const QString base = "Software\\Classes\\Kept";
  EXPECT_EQ(Registry::ReadString(RegRoot::CurrentUser, base + "\\Whole", {}), "x");
  // Somebody else's things beside and below ours.
  Registry::WriteString(RegRoot::CurrentUser, base, "Theirs", "2");
  Registry::CreateKey(RegRoot::CurrentUser, base + "\\Shared\\TheirSub");
  Registry::CreateKey(RegRoot::CurrentUser, base + "\\Whole\\Added");

  // Registering again replaces the ForceRemove key whole.
  ASSERT_EQ(RunScript(script, r, true, RegistrationScope::CurrentUser), ptvcom::S_OK);
  EXPECT_FALSE(Registry::KeyExists(RegRoot::CurrentUser, base + "\\Whole\\Added"));
  EXPECT_TRUE(Registry::KeyExists(RegRoot::CurrentUser, base + "\\Whole\\Inner"));

  ASSERT_EQ(RunScript(script, r, false, RegistrationScope::CurrentUser), ptvcom::S_OK);
  EXPECT_EQ(Dump(RegRoot::CurrentUser, base),
            (QMap<QString, QStringList>{{base, {"Theirs=2"}},
                                        {base + "\\Shared", {"@=s"}},
                                        {base + "\\Shared\\TheirSub", {}}}));
  // Removing twice finds nothing more to do.
  EXPECT_EQ(RunScript(script, r, false, RegistrationScope::CurrentUser), ptvcom::S_OK);
}

// The registry after registering the server, for one user and for every
// user, and what is left after removing it.
TEST_F(Registrar, ServerRegistrationWritesExactlyItsKeysAndRemovalLeavesOnlyKeptOnes) {
  const QString module = Path("app/libPtvShell64.so");
  WriteFile(Path("app/ptvshell64-launch"), "#!/bin/sh\n", true);
  CPtvShell64Module::Instance().SetModulePathForTests(module);

  const QString clsid = "{C6193976-9333-4e73-96BA-7B21CA942187}";
  const QString appid = "{07321CFE-5DF0-4EE6-AB8D-EF69E98EDB7B}";
  const QString libid = "{7451D272-EF01-403d-B295-8D4AAD776E23}";
  const QString iid = "{606D1E21-9FA7-4A8A-A299-6B4F7D3472F2}";
  const QString handler = "SOFTWARE\\Classes\\AllFilesystemObjects\\shellex\\ContextMenuHandlers";
  const QString approved = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
  // Classes keys as "<classes>\...", the local machine's as they are.
  const auto expected = [&](const QString& classes) {
    QMap<QString, QStringList> m = {
        {classes + "\\AppID", {}},
        {classes + "\\AppID\\" + appid, {"@=ptvshell64"}},
        {classes + "\\AppID\\ptvshell64.DLL", {"AppID=" + appid}},
        {classes + "\\PtvShell64.shellext.1", {"@=QEL Shell extension"}},
        {classes + "\\PtvShell64.shellext.1\\CLSID", {"@=" + clsid}},
        {classes + "\\PtvShell64.shellext", {"@=Pictavo Shell Extension"}},
        {classes + "\\PtvShell64.shellext\\CLSID", {"@=" + clsid}},
        {classes + "\\PtvShell64.shellext\\CurVer", {"@=PtvShell64.shellext.1"}},
        {classes + "\\CLSID", {}},
        {classes + "\\CLSID\\" + clsid, {"@=Pictavo Shell Extension", "AppID=" + appid}},
        {classes + "\\CLSID\\" + clsid + "\\ProgID", {"@=PtvShell64.shellext.1"}},
        {classes + "\\CLSID\\" + clsid + "\\VersionIndependentProgID", {"@=PtvShell64.shellext"}},
        {classes + "\\CLSID\\" + clsid + "\\Programmable", {}},
        {classes + "\\CLSID\\" + clsid + "\\InprocServer32", {"@=" + module, "ThreadingModel=Apartment"}},
        {classes + "\\CLSID\\" + clsid + "\\TypeLib", {"@=" + libid}},
        {classes + "\\TypeLib", {}},
        {classes + "\\TypeLib\\" + libid, {}},
        {classes + "\\TypeLib\\" + libid + "\\1.0", {"@=PtvShell64 1.0 Type Library"}},
        {classes + "\\TypeLib\\" + libid + "\\1.0\\FLAGS", {"@=0"}},
        {classes + "\\TypeLib\\" + libid + "\\1.0\\0", {}},
        {classes + "\\TypeLib\\" + libid + "\\1.0\\0\\linux64", {"@=" + module}},
        {classes + "\\Interface", {}},
        {classes + "\\Interface\\" + iid, {"@=Ishellext"}},
        {classes + "\\Interface\\" + iid + "\\TypeLib", {"@=" + libid, "Version=1.0"}},
        {handler + "\\Pictavo", {"@=" + clsid}},
        {approved, {clsid + "=Pictavo Shell Extension"}},
    };
    const QStringList parents = {"SOFTWARE", "SOFTWARE\\Classes", "SOFTWARE\\Classes\\AllFilesystemObjects",
                                 "SOFTWARE\\Classes\\AllFilesystemObjects\\shellex", handler,
                                 "SOFTWARE\\Microsoft", "SOFTWARE\\Microsoft\\Windows",
                                 "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                                 "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions"};
    for (const QString& k : parents)
      if (!m.contains(k)) m.insert(k, {});
    return m;
  };
  // Key names compare without regard to case: the store keeps the first
  // spelling, so the dump is compared in upper case.
  // Printed as "KEY: values" lines so a difference reads at once.
  const auto upper = [](const QMap<QString, QStringList>& m) {
    QStringList u;
    for (auto it = m.begin(); it != m.end(); ++it) u << it.key().toUpper() + ": " + it.value().join(u',');
    u.sort();
    return u;
  };

  ASSERT_EQ(RegisterServer(ServerTarget::CurrentUser(), module), ptvcom::S_OK);
  EXPECT_EQ(upper(Dump(RegRoot::CurrentUser)), upper(expected("SOFTWARE\\Classes")));
  EXPECT_TRUE(Dump(RegRoot::LocalMachine).isEmpty());
  // Removal leaves nothing: no empty key that registration made, and no
  // store, lock file included, when the store held nothing else.
  ASSERT_EQ(UnregisterServer(ServerTarget::CurrentUser(), module), ptvcom::S_OK);
  EXPECT_EQ(upper(Dump(RegRoot::CurrentUser)), QStringList());
  const QString userStore = Registry::StoreFile(RegRoot::CurrentUser);
  EXPECT_FALSE(QFileInfo::exists(userStore));
  EXPECT_FALSE(QFileInfo::exists(userStore + ".lock"));

  // Keys of others stay, and so do the keys above them.
  Registry::WriteString(RegRoot::CurrentUser, "Software\\Classes\\CLSID\\{Other}", {}, "theirs");
  Registry::WriteString(RegRoot::CurrentUser, "Software\\Qel\\Pictavo", "Quality", "90");
  ASSERT_EQ(RegisterServer(ServerTarget::CurrentUser(), module), ptvcom::S_OK);
  ASSERT_EQ(UnregisterServer(ServerTarget::CurrentUser(), module), ptvcom::S_OK);
  EXPECT_EQ(upper(Dump(RegRoot::CurrentUser)),
            upper({{"Software", {}},
                   {"Software\\Classes", {}},
                   {"Software\\Classes\\CLSID", {}},
                   {"Software\\Classes\\CLSID\\{Other}", {"@=theirs"}},
                   {"Software\\Qel", {}},
                   {"Software\\Qel\\Pictavo", {"Quality=90"}}}));
  EXPECT_TRUE(QFileInfo::exists(userStore));
  // The store stays for the others' values; the lock file registering made
  // does not.
  EXPECT_FALSE(QFileInfo::exists(userStore + ".lock"));

  // Every user: the classes root is the machine's "Software\Classes".
  Registry::SetMachineWritable(true);
  ASSERT_EQ(RegisterServer(ServerTarget::System(Path("prefix")), module), ptvcom::S_OK);
  EXPECT_EQ(upper(Dump(RegRoot::LocalMachine)), upper(expected("Software\\Classes")));
  // Registering again replaces the class key whole.
  Registry::CreateKey(RegRoot::ClassesRoot, "CLSID\\" + clsid + "\\Leftover");
  ASSERT_EQ(RegisterServer(ServerTarget::System(Path("prefix")), module), ptvcom::S_OK);
  EXPECT_EQ(upper(Dump(RegRoot::LocalMachine)), upper(expected("Software\\Classes")));
  ASSERT_EQ(UnregisterServer(ServerTarget::System(Path("prefix")), module), ptvcom::S_OK);
  EXPECT_EQ(upper(Dump(RegRoot::LocalMachine)), QStringList());
  const QString machineStore = Registry::StoreFile(RegRoot::LocalMachine);
  EXPECT_FALSE(QFileInfo::exists(machineStore));
  EXPECT_FALSE(QFileInfo::exists(machineStore + ".lock"));
  CPtvShell64Module::Instance().SetModulePathForTests({});
}

// A step that fails stops the later ones and its code is the answer.
TEST_F(Registrar, FailedRegistrationStopsAndSaysWhy) {
  const QString module = Path("app/libPtvShell64.so");
  WriteFile(Path("app/ptvshell64-launch"), "#!/bin/sh\n", true);
  // The machine's registry is read-only outside the installer mode.
  const ptvcom::HRESULT hr = RegisterServer(ServerTarget::System(Path("prefix")), module);
  EXPECT_TRUE(ptvcom::Failed(hr));
  EXPECT_EQ(ptvcom::ErrnoFromHResult(hr), EACCES);
  EXPECT_TRUE(Dump(RegRoot::LocalMachine).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(Path("prefix")));

  // A missing launcher stops the desktop part, and the registry part is
  // taken back: a registration that shows no entry is none. The problem
  // names the file.
  QFile::remove(Path("app/ptvshell64-launch"));
  QStringList problems;
  EXPECT_EQ(ptvcom::ErrnoFromHResult(RegisterServer(ServerTarget::CurrentUser(), module, &problems)), ENOENT);
  EXPECT_FALSE(QFileInfo::exists(Path("data/Qel/shell")));
  EXPECT_TRUE(Dump(RegRoot::CurrentUser).isEmpty());
  EXPECT_EQ(problems, QStringList{Path("app/ptvshell64-launch") + ": " + plat::ErrorText(ENOENT)});
}

TEST(InstallCommand, UserOrAnAbsolutePrefix) {
  ServerTarget t;
  EXPECT_TRUE(ParseInstallCommand("", &t));
  EXPECT_TRUE(t.perUser);
  EXPECT_TRUE(ParseInstallCommand("User", &t));
  EXPECT_TRUE(t.perUser);
  EXPECT_TRUE(ParseInstallCommand("/usr/local", &t));
  EXPECT_FALSE(t.perUser);
  EXPECT_EQ(t.prefix, "/usr/local");
  EXPECT_FALSE(ParseInstallCommand("usr/local", &t));
}

}  // namespace
