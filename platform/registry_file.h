#pragma once
// The in-memory tree of one registry file and its text form. Used by the
// registry store (registry.cpp); exposed for its tests. Not thread-safe: the
// store guards every tree it shares.
#include "platform/registry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace plat::regfile {

// The largest store read. Ours hold some KiB of settings and recent lists;
// a larger file is no store of ours and is read as damaged (kept aside
// whole before it is replaced), so it can never stall a start.
inline constexpr qint64 kMaxStoreBytes = qint64(4) << 20;

struct Key {
  QString name;
  std::vector<std::pair<QString, RegValue>> values;  // in the order first written
  std::vector<std::unique_ptr<Key>> subkeys;

  // Lookups compare names without regard to case.
  Key* Child(const QString& name) const;
  Key* AddChild(const QString& name);  // the existing child, or a new one
  bool RemoveChild(const QString& name);
  const RegValue* Value(const QString& name) const;
  void SetValue(const QString& name, const RegValue& v);  // keeps the stored name's case
  bool RemoveValue(const QString& name);

  // The key at a path below this one, or null.
  Key* Find(const QStringList& levels);
  const Key* Find(const QStringList& levels) const;
  // The key at a path below this one, created level by level.
  Key* Make(const QStringList& levels);

  std::unique_ptr<Key> Clone() const;
};

// "\Software\\Qel\" -> {"Software", "Qel"}.
QStringList SplitKeyPath(const QString& path);

struct ParseResult {
  std::unique_ptr<Key> root;
  bool damaged = false;  // some line was ignored
};

// Never fails: what does not parse is left out and flagged as damage.
ParseResult Parse(const QByteArray& text);
QByteArray Serialize(const Key& root);

}  // namespace plat::regfile
