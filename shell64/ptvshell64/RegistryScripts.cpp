/*
 * Builds the three registry scripts the server registers and unregisters with, as trees of
 * ScriptKey values under a root, and the name-to-text pairs that fill their %MODULE% and %APPID%
 * placeholders. Each script is a function-local static, built on the first call and then handed
 * out by reference. Because of this, callers may take a script's address and run it again.
 */
#include "shell64/ptvshell64/RegistryScripts.h"

#include "shell64/ptvshell64/Identifiers.h"

namespace ptvshell {
namespace {

// Converts the identifier texts, which are plain char strings, as Latin-1.
QString Text(const char* s) { return QString::fromLatin1(s); }

// An empty optional value leaves the key without a default value. The named values and subkeys are
// moved into the aggregate.
ScriptKey Key(const QString& name, KeyRule rule, std::optional<QString> value, QList<QPair<QString, QString>> values,
              QList<ScriptKey> keys) {
  return ScriptKey{name, rule, std::move(value), std::move(values), std::move(keys)};
}

// A chain of kept keys ("A\B\C") around `inner`.
ScriptKey KeptPath(const QString& path, ScriptKey inner) {
  // Example: "A\B\C" around X splits into three levels. The loop runs from the last, giving C{X},
  // then B{C{X}}, then A{B{C{X}}}, and every wrapper is NoRemove.
  const QStringList levels = path.split(u'\\');
  ScriptKey key = std::move(inner);
  for (qsizetype i = levels.size() - 1; i >= 0; --i) key = Key(levels[i], KeyRule::NoRemove, {}, {}, {key});
  return key;
}

}  // namespace

const RegistryScript& AppIdScript() {
  // The %APPID% key name and value stay placeholders here; the text from ScriptReplacements fills
  // them when the script is run.
  static const RegistryScript script{{
      {ScriptRoot::ClassesRoot,
       Key("AppID", KeyRule::NoRemove, {}, {},
           {Key("%APPID%", KeyRule::Normal, QStringLiteral("ptvshell64"), {}, {}),
            Key("ptvshell64.DLL", KeyRule::Normal, {}, {{"AppID", "%APPID%"}}, {})})},
  }};
  return script;
}

const RegistryScript& ClassScript() {
  const QString clsid = Text(kClsidText);
  // The class id is written in literally, while %MODULE% and %APPID% stay placeholders. Through
  // KeptPath, only the handler key and the Approved value belong to this server.
  static const RegistryScript script{{
      {ScriptRoot::ClassesRoot,
       Key("PtvShell64.shellext.1", KeyRule::Normal, QStringLiteral("QEL Shell extension"), {},
           {Key("CLSID", KeyRule::Normal, clsid, {}, {})})},
      {ScriptRoot::ClassesRoot,
       Key("PtvShell64.shellext", KeyRule::Normal, QStringLiteral("Pictavo Shell Extension"), {},
           {Key("CLSID", KeyRule::Normal, clsid, {}, {}),
            Key("CurVer", KeyRule::Normal, QStringLiteral("PtvShell64.shellext.1"), {}, {})})},
      {ScriptRoot::ClassesRoot,
       Key("CLSID", KeyRule::NoRemove, {}, {},
           {Key(clsid, KeyRule::ForceRemove, QStringLiteral("Pictavo Shell Extension"), {{"AppID", "%APPID%"}},
                {Key("ProgID", KeyRule::Normal, QStringLiteral("PtvShell64.shellext.1"), {}, {}),
                 Key("VersionIndependentProgID", KeyRule::Normal, QStringLiteral("PtvShell64.shellext"), {}, {}),
                 Key("Programmable", KeyRule::ForceRemove, {}, {}, {}),
                 Key("InprocServer32", KeyRule::Normal, QStringLiteral("%MODULE%"), {{"ThreadingModel", "Apartment"}},
                     {}),
                 Key("TypeLib", KeyRule::Normal, Text(kLibIdText), {}, {})})})},
      {ScriptRoot::LocalMachine,
       KeptPath(QStringLiteral("SOFTWARE\\Classes\\AllFilesystemObjects\\shellex\\ContextMenuHandlers"),
                Key("Pictavo", KeyRule::Normal, clsid, {}, {}))},
      {ScriptRoot::LocalMachine,
       KeptPath(QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions"),
                Key("Approved", KeyRule::NoRemove, {}, {{clsid, "Pictavo Shell Extension"}}, {}))},
  }};
  return script;
}

const RegistryScript& TypeLibScript() {
  // The library key and the interface's TypeLib subkey carry the same library id, which ties the
  // interface to this library.
  static const RegistryScript script{{
      {ScriptRoot::ClassesRoot,
       Key("TypeLib", KeyRule::NoRemove, {}, {},
           {Key(Text(kLibIdText), KeyRule::Normal, {}, {},
                {Key("1.0", KeyRule::Normal, QStringLiteral("PtvShell64 1.0 Type Library"), {},
                     {Key("FLAGS", KeyRule::Normal, QStringLiteral("0"), {}, {}),
                      Key("0", KeyRule::Normal, {}, {},
                          {Key("linux64", KeyRule::Normal, QStringLiteral("%MODULE%"), {}, {})})})})})},
      {ScriptRoot::ClassesRoot,
       Key("Interface", KeyRule::NoRemove, {}, {},
           {Key(Text(kIidIshellextText), KeyRule::ForceRemove, QStringLiteral("Ishellext"), {},
                {Key("TypeLib", KeyRule::Normal, Text(kLibIdText), {{"Version", "1.0"}}, {})})})},
  }};
  return script;
}

Replacements ScriptReplacements(const QString& modulePath) {
  // The names are given without the percent signs they carry in the scripts; for example, MODULE
  // maps to modulePath.
  return {{QStringLiteral("MODULE"), modulePath}, {QStringLiteral("APPID"), Text(kAppIdText)}};
}

}  // namespace ptvshell
