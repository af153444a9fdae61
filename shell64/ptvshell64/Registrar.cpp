#include "shell64/ptvshell64/Registrar.h"

#include <cerrno>

namespace ptvshell {
namespace {

using ptvcom::HRESULT;

HRESULT LastError() { return ptvcom::HResultFromErrno(errno ? errno : EIO); }

QString Join(const QString& parent, const QString& name) {
  return parent.isEmpty() ? name : parent + u'\\' + name;
}

HRESULT Register(plat::RegRoot root, const QString& parent, const ScriptKey& key, const Replacements& r) {
  const QString path = Join(parent, Expand(key.name, r));
  if (key.rule == KeyRule::ForceRemove && plat::Registry::KeyExists(root, path) &&
      !plat::Registry::DeleteKey(root, path))
    return LastError();
  if (!plat::Registry::CreateKey(root, path)) return LastError();
  QList<QPair<QString, plat::RegValue>> values;
  if (key.value) values.append({QString(), plat::RegValue::FromString(Expand(*key.value, r))});
  for (const auto& [name, data] : key.values) values.append({Expand(name, r), plat::RegValue::FromString(Expand(data, r))});
  if (!values.isEmpty() && !plat::Registry::WriteValues(root, path, values)) return LastError();
  for (const ScriptKey& child : key.keys)
    if (const HRESULT hr = Register(root, path, child, r); ptvcom::Failed(hr)) return hr;
  return ptvcom::S_OK;
}

HRESULT Unregister(plat::RegRoot root, const QString& parent, const ScriptKey& key, const Replacements& r) {
  const QString path = Join(parent, Expand(key.name, r));
  if (!plat::Registry::KeyExists(root, path)) return ptvcom::S_OK;
  if (key.rule == KeyRule::ForceRemove) return plat::Registry::DeleteKey(root, path) ? ptvcom::S_OK : LastError();
  for (const ScriptKey& child : key.keys)
    if (const HRESULT hr = Unregister(root, path, child, r); ptvcom::Failed(hr)) return hr;
  for (const auto& value : key.values) {
    const QString name = Expand(value.first, r);
    if (plat::Registry::ValueExists(root, path, name) && !plat::Registry::DeleteValue(root, path, name))
      return LastError();
  }
  if (key.rule == KeyRule::NoRemove) return ptvcom::S_OK;
  // A key that others still use (a sub-key the script does not name) stays.
  if (!plat::Registry::SubKeyNames(root, path).isEmpty()) return ptvcom::S_OK;
  return plat::Registry::DeleteKey(root, path) ? ptvcom::S_OK : LastError();
}

}  // namespace

QString Expand(const QString& text, const Replacements& replacements) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != u'%') {
      out += text[i];
      continue;
    }
    const qsizetype end = text.indexOf(u'%', i + 1);
    if (end < 0) {
      out += text.mid(i);
      break;
    }
    const QString name = text.mid(i + 1, end - i - 1);
    if (name.isEmpty()) out += u'%';
    else if (replacements.contains(name)) out += replacements.value(name);
    else out += text.mid(i, end - i + 1);
    i = end;
  }
  return out;
}

QPair<plat::RegRoot, QString> MapRoot(ScriptRoot root, RegistrationScope scope) {
  if (scope == RegistrationScope::Machine)
    return {root == ScriptRoot::ClassesRoot ? plat::RegRoot::ClassesRoot : plat::RegRoot::LocalMachine, QString()};
  return {plat::RegRoot::CurrentUser, root == ScriptRoot::ClassesRoot ? QStringLiteral("Software\\Classes") : QString()};
}

HRESULT RunScript(const RegistryScript& script, const Replacements& replacements, bool registering,
                  RegistrationScope scope) {
  for (const auto& [scriptRoot, key] : script.keys) {
    const auto [root, prefix] = MapRoot(scriptRoot, scope);
    errno = 0;
    const HRESULT hr = registering ? Register(root, prefix, key, replacements) : Unregister(root, prefix, key, replacements);
    if (ptvcom::Failed(hr)) return hr;
  }
  return ptvcom::S_OK;
}

}  // namespace ptvshell
