/*
 * Walks registry script trees recursively to create or remove keys and values, expanding %NAME% in
 * every key name, value name and text. RunScript maps each script root to a store root and key
 * prefix through MapRoot, then calls Register or Unregister for each top-level key, stopping at
 * the first failure. After removal, PruneEmptyKeys deletes script keys and their ancestors left
 * empty, and RemoveEmptyStore drops the store file once nothing remains. Registry failures come
 * back as HRESULTs built from errno, which RunScript clears before each top-level key.
 */
#include "shell64/ptvshell64/Registrar.h"

#include "platform/files.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace ptvshell {
namespace {

using ptvcom::HRESULT;

// EIO when errno is 0, so a failure never reaches HResultFromErrno as error 0.
HRESULT LastError() { return ptvcom::HResultFromErrno(errno ? errno : EIO); }

// E.g. ("", "CLSID") gives "CLSID"; ("Software\Classes", "CLSID") gives "Software\Classes\CLSID".
QString Join(const QString& parent, const QString& name) {
  return parent.isEmpty() ? name : parent + u'\\' + name;
}

// Deletes a ForceRemove key first, creates the key, writes all its values in one call, then
// recurses into children depth-first; the first failing child ends the walk.
HRESULT Register(plat::RegRoot root, const QString& parent, const ScriptKey& key, const Replacements& r) {
  const QString path = Join(parent, Expand(key.name, r));
  if (key.rule == KeyRule::ForceRemove && plat::Registry::KeyExists(root, path) &&
      !plat::Registry::DeleteKey(root, path))
    return LastError();
  if (!plat::Registry::CreateKey(root, path)) return LastError();
  QList<QPair<QString, plat::RegValue>> values;
  // The unnamed value is written under the empty name.
  if (key.value) values.append({QString(), plat::RegValue::FromString(Expand(*key.value, r))});
  for (const auto& [name, data] : key.values) values.append({Expand(name, r), plat::RegValue::FromString(Expand(data, r))});
  if (!values.isEmpty() && !plat::Registry::WriteValues(root, path, values)) return LastError();
  for (const ScriptKey& child : key.keys)
    if (const HRESULT hr = Register(root, path, child, r); ptvcom::Failed(hr)) return hr;
  return ptvcom::S_OK;
}

// A missing key counts as removed. Children go first, so a Normal key then sees only sub-keys the
// script does not name.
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
  // A NoRemove key keeps itself and every value the script does not name.
  if (key.rule == KeyRule::NoRemove) return ptvcom::S_OK;
  // A key that others still use (a sub-key the script does not name) stays.
  if (!plat::Registry::SubKeyNames(root, path).isEmpty()) return ptvcom::S_OK;
  return plat::Registry::DeleteKey(root, path) ? ptvcom::S_OK : LastError();
}

// Every key path a script key names, with its own path first.
void CollectPaths(const QString& parent, const ScriptKey& key, const Replacements& r, QStringList* out) {
  const QString path = Join(parent, Expand(key.name, r));
  out->append(path);
  for (const ScriptKey& child : key.keys) CollectPaths(path, child, r, out);
}

// A missing key is not empty, so no delete is tried on it.
bool IsEmptyKey(plat::RegRoot root, const QString& path) {
  return plat::Registry::KeyExists(root, path) && plat::Registry::SubKeyNames(root, path).isEmpty() &&
         plat::Registry::ValueNames(root, path).isEmpty();
}

}  // namespace

void PruneEmptyKeys(const RegistryScript& script, const Replacements& r, RegistrationScope scope) {
  QList<QPair<plat::RegRoot, QString>> keys;
  for (const auto& [scriptRoot, key] : script.keys) {
    const auto [root, prefix] = MapRoot(scriptRoot, scope);
    QStringList paths;
    CollectPaths(prefix, key, r, &paths);
    // The levels above the script's own keys ("Software\Classes").
    for (QString up = prefix; !up.isEmpty(); up = up.left(std::max<qsizetype>(up.lastIndexOf(u'\\'), 0)))
      paths << up;
    for (const QString& p : paths) {
      // The classes root is the machine's "Software\Classes": judged in one
      // tree, a key comes after everything below it.
      if (root == plat::RegRoot::ClassesRoot)
        keys.append({plat::RegRoot::LocalMachine, QStringLiteral("Software\\Classes\\") + p});
      else
        keys.append({root, p});
    }
    // The classes root's prefix is empty, so the loop added nothing; its two machine levels are
    // added here.
    if (root == plat::RegRoot::ClassesRoot)
      keys << qMakePair(plat::RegRoot::LocalMachine, QStringLiteral("Software\\Classes"))
           << qMakePair(plat::RegRoot::LocalMachine, QStringLiteral("Software"));
  }
  // Deepest first, so a parent is judged after its children went.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    return a.second.count(u'\\') > b.second.count(u'\\');
  });
  // Delete results are ignored; a key that cannot go stays.
  for (const auto& [root, path] : keys)
    if (IsEmptyKey(root, path)) plat::Registry::DeleteKey(root, path);
}

void RemoveEmptyStore(plat::RegRoot root) {
  // Registering wrote the store, which made its lock file: it goes whether
  // or not the store held values of others before.
  plat::Registry::DropLockFile(root);
  // The store's root, the empty path, must hold neither sub-keys nor values.
  if (!plat::Registry::SubKeyNames(root, {}).isEmpty() || !plat::Registry::ValueNames(root, {}).isEmpty()) return;
  const QString file = plat::Registry::StoreFile(root);
  if (file.isEmpty()) return;
  // When the file cannot be deleted the folder is kept too; rmdir removes the folder only if it is
  // empty.
  if (QFileInfo::exists(file) && !plat::DeleteFile(file)) return;
  ::rmdir(QFile::encodeName(QFileInfo(file).absolutePath()).constData());
}

// E.g. "%MODULE%\x" with MODULE "/a" gives "/a\x"; "%%" gives "%"; "50%" with no closing '%' is
// copied as is; an unknown "%X%" stays.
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
    // i lands on the closing '%', and the loop's ++i steps past it.
    i = end;
  }
  return out;
}

// E.g. CurrentUser with ClassesRoot gives (CurrentUser, "Software\Classes"); CurrentUser with
// LocalMachine gives (CurrentUser, "").
QPair<plat::RegRoot, QString> MapRoot(ScriptRoot root, RegistrationScope scope) {
  if (scope == RegistrationScope::Machine)
    return {root == ScriptRoot::ClassesRoot ? plat::RegRoot::ClassesRoot : plat::RegRoot::LocalMachine, QString()};
  return {plat::RegRoot::CurrentUser, root == ScriptRoot::ClassesRoot ? QStringLiteral("Software\\Classes") : QString()};
}

HRESULT RunScript(const RegistryScript& script, const Replacements& replacements, bool registering,
                  RegistrationScope scope) {
  for (const auto& [scriptRoot, key] : script.keys) {
    const auto [root, prefix] = MapRoot(scriptRoot, scope);
    // Cleared so LastError sees only errors from this key's walk.
    errno = 0;
    const HRESULT hr = registering ? Register(root, prefix, key, replacements) : Unregister(root, prefix, key, replacements);
    if (ptvcom::Failed(hr)) return hr;
  }
  return ptvcom::S_OK;
}

}  // namespace ptvshell
