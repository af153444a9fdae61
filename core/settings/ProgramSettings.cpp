#include "core/settings/ProgramSettings.h"

#include "core/common/registry_access.h"
#include "core/settings/OptionStores.h"

#include <array>

namespace {

using K = TOptionKind;

const std::array<TProgramSettingInfo, psCount> kTable = {{
    {psCopyFilenames, K::Flag, "CopyFilenames", 0, "ckCopyFilenames"},
    {psAutoClose, K::Flag, "AutoClose", 0, "ckAutoClose"},
    {psIncludeSubfolders, K::Flag, "IncludeSubfolders", 0, "ckIncludeSubfolders"},
    {psRecreateFolderStruct, K::Flag, "RecreateFolderStruct", 0, "ckRecreateFolderStruct"},
    {psMRUOnlyExistingFolders, K::Flag, "MRUOnlyExistingFolders", 1, "ckMRUOnlyExistingFolders"},
    // White: what transparent areas become where a format has none.
    {psReplacementColor, K::Color, "ReplacementColor", 0xFFFFFF, "clbReplacementColor"},
    {psDefaultSettings, K::Flag, "DefaultSettings", 0, nullptr},
    {psReplaceDefaultSettings, K::Number, "ReplaceDefaultSettings", 2, nullptr},
    {psDebugInfo, K::Flag, "DebugInfo", 0, nullptr},
    {psMoreOptions, K::Flag, "MoreOptions", 0, nullptr},
    {psSortProfiles, K::Flag, "SortProfiles", 1, nullptr},
    {psNoUpdatePrompt, K::Flag, "NoUpdatePrompt", 0, nullptr},
    {psUpdateCheck, K::Flag, "UpdateCheck", 1, nullptr},
}};

QString RegName(TProgramSettingId id) { return QString::fromLatin1(ProgramSettingInfo(id).RegName); }

}  // namespace

std::span<const TProgramSettingInfo> ProgramSettingTable() { return kTable; }

const TProgramSettingInfo& ProgramSettingInfo(TProgramSettingId id) { return kTable.at(id); }

QVariant ProgramSettingDefault(TProgramSettingId id) {
  const TProgramSettingInfo& row = ProgramSettingInfo(id);
  if (row.Kind == K::Flag) return row.Default != 0;
  return row.Default;
}

bool ReadProgramFlag(TProgramSettingId id) {
  return RegReadBool(kSettingsKey, RegName(id), ProgramSettingDefault(id).toBool());
}

int ReadProgramNumber(TProgramSettingId id) {
  return RegReadInteger(kSettingsKey, RegName(id), ProgramSettingDefault(id).toInt());
}

uint32_t ReadProgramColor(TProgramSettingId id) {
  return uint32_t(RegReadInteger(kSettingsKey, RegName(id), ProgramSettingDefault(id).toInt()));
}

void WriteProgramSetting(TProgramSettingId id, const QVariant& value) {
  if (ProgramSettingInfo(id).Kind == K::Flag) RegWriteBool(kSettingsKey, RegName(id), value.toBool());
  else RegWriteInteger(kSettingsKey, RegName(id), value.toInt());
}
