/*
 * Wraps plat::Registry for the current user's root. Reads go through ReadInt or ReadString and
 * fall back to the caller's default on any missing or unusable value. Writes go through Write,
 * which turns a refused write into ERegistryException carrying the system's error text.
 */
#include "core/common/registry_access.h"

#include "core/common/natural_order.h"
#include "platform/files.h"
#include "platform/registry.h"

#include <optional>

namespace {

using plat::RegRoot;
using plat::RegType;

std::optional<int> ReadInt(const QString& key, const QString& name) {
  const auto v = plat::Registry::ReadValue(RegRoot::CurrentUser, key, name);
  if (!v) return std::nullopt;
  // The stored 32 bits are read as signed, so a value written from -1 reads back as -1.
  if (v->type == RegType::DWord) return int(int32_t(v->dword));
  // The text is trimmed before the check, so " 5 " reads as 5; text outside 32 bits gives the
  // default.
  if (v->type == RegType::String && IsIntegerText(v->text.trimmed())) return v->text.trimmed().toInt();
  return std::nullopt;
}

void Write(const QString& key, const QString& name, const plat::RegValue& value) {
  if (!plat::Registry::WriteValue(RegRoot::CurrentUser, key, name, value))
    throw ERegistryException(QStringLiteral("Failed to set data for '%1': %2").arg(name, plat::LastErrorText()));
}

bool ExplorerFlag(const QString& name) {
  const auto v = plat::Registry::ReadValue(RegRoot::CurrentUser, kExplorerAdvancedKey, name);
  // A DWord of 2 counts as off here, though RegReadBool would call it true.
  return v && v->type == RegType::DWord && v->dword == 1;
}

}  // namespace

bool RegReadBool(const QString& key, const QString& name, bool def) {
  const auto v = ReadInt(key, name);
  return v ? *v != 0 : def;
}

int RegReadInteger(const QString& key, const QString& name, int def) { return ReadInt(key, name).value_or(def); }

QString RegReadString(const QString& key, const QString& name, const QString& def) {
  return plat::Registry::ReadString(RegRoot::CurrentUser, key, name, def);
}

void RegWriteBool(const QString& key, const QString& name, bool value) {
  Write(key, name, plat::RegValue::FromDWord(value ? 1 : 0));
}

void RegWriteInteger(const QString& key, const QString& name, int value) {
  Write(key, name, plat::RegValue::FromDWord(uint32_t(value)));
}

void RegWriteString(const QString& key, const QString& name, const QString& value) {
  Write(key, name, plat::RegValue::FromString(value));
}

bool ExplorerShowsHidden() { return ExplorerFlag(QStringLiteral("Hidden")); }
bool ExplorerShowsSuperHidden() { return ExplorerFlag(QStringLiteral("SuperHidden")); }
