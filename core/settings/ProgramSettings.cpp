/*
 * Each TProgramSettingId has one row in kTable, which is found by its position, so the rows must
 * stay in the enum's order; the Id field is not checked. Every read and write looks up the row,
 * takes its key (the row's own or kSettingsKey) and its value name, and calls the registry helpers
 * with the row's default. Text defaults are computed on each read, and a number outside its row's
 * range is replaced by the default.
 */
#include "core/settings/ProgramSettings.h"

#include "core/common/registry_access.h"
#include "core/settings/OptionStores.h"
#include "core/settings/QualityRange.h"
#include "platform/folders.h"

#include <QStandardPaths>

#include <array>

namespace {

using K = TOptionKind;

// Qt returns an empty string when it cannot find the pictures folder, and that empty string then
// becomes the default.
QString PicturesFolder() { return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation); }
// The address until a real update server exists; it does not resolve.
QString UpdateFolder() { return QStringLiteral("https://www.qel-pictavo.example/update"); }
QString ThumbExt() { return QStringLiteral(".JPG"); }
// This default is computed on each read, so it follows the data folder as it is at that moment.
QString ThumbFolder() { return plat::QelDataFolder() + QStringLiteral("/ThumbsCache/"); }

constexpr const char* kNetUpdateKey = "Software\\Qel\\Pictavo\\NetUpdate";
// The thumbnail store's own key, outside the program's.
constexpr const char* kThumbStoreKey = "Software\\qel";

// Rows that give fewer fields take the member defaults: Key nullptr (so kSettingsKey), Min and Max
// 0, and no default text. Min and Max only matter for Number rows. For example, a stored
// ThumbQuality of 150 is outside [kQualityMin, kQualityMax], so the read returns 92.
const std::array<TProgramSettingInfo, psCount> kTable = {{
    {psCopyFilenames, K::Flag, "CopyFilenames", 0, "ckCopyFilenames"},
    {psAutoClose, K::Flag, "AutoClose", 0, "ckAutoClose"},
    {psIncludeSubfolders, K::Flag, "IncludeSubfolders", 0, "ckIncludeSubfolders"},
    {psRecreateFolderStruct, K::Flag, "RecreateFolderStruct", 0, "ckRecreateFolderStruct"},
    {psMRUOnlyExistingFolders, K::Flag, "MRUOnlyExistingFolders", 1, "ckMRUOnlyExistingFolders"},
    // White: what transparent areas become where a format has none.
    {psReplacementColor, K::Color, "ReplacementColor", 0xFFFFFF, "clbReplacementColor"},
    {psDefaultSettings, K::Flag, "DefaultSettings", 0, nullptr},
    // 0 never store changed defaults, 1 store them without asking, 2 ask.
    {psReplaceDefaultSettings, K::Number, "ReplaceDefaultSettings", 2, nullptr, nullptr, 0, 2},
    {psDebugInfo, K::Flag, "DebugInfo", 0, nullptr},
    {psMoreOptions, K::Flag, "MoreOptions", 0, nullptr},
    {psSortProfiles, K::Flag, "SortProfiles", 1, nullptr},
    {psNoUpdatePrompt, K::Flag, "NoUpdatePrompt", 0, nullptr},
    {psUpdateCheck, K::Flag, "UpdateCheck", 1, nullptr},
    {psLastPath, K::Text, "LastPath", 0, nullptr, nullptr, 0, 0, PicturesFolder},
    {psUpdateAddress, K::Text, "WebBaseForUpdateFiles", 0, nullptr, kNetUpdateKey, 0, 0, UpdateFolder},
    {psThumbExt, K::Text, "ThumbExt", 0, nullptr, kThumbStoreKey, 0, 0, ThumbExt},
    {psThumbPath, K::Text, "ThumbPath", 0, nullptr, kThumbStoreKey, 0, 0, ThumbFolder},
    {psThumbQuality, K::Number, "ThumbQuality", 92, nullptr, kThumbStoreKey, kQualityMin, kQualityMax},
}};

// Value names are plain ASCII literals, so converting them from Latin-1 is exact.
QString RegName(TProgramSettingId id) { return QString::fromLatin1(ProgramSettingInfo(id).RegName); }

}  // namespace

std::span<const TProgramSettingInfo> ProgramSettingTable() { return kTable; }

// at() throws std::out_of_range for an id of psCount or above; it never reads past the table.
const TProgramSettingInfo& ProgramSettingInfo(TProgramSettingId id) { return kTable.at(id); }

QString ProgramSettingKey(TProgramSettingId id) {
  const char* key = ProgramSettingInfo(id).Key;
  return key ? QString::fromLatin1(key) : kSettingsKey;
}

QVariant ProgramSettingDefault(TProgramSettingId id) {
  const TProgramSettingInfo& row = ProgramSettingInfo(id);
  // Flag defaults are stored as 0 or 1 and come back as a bool. Number and Color defaults come
  // back as an int.
  if (row.Kind == K::Flag) return row.Default != 0;
  if (row.Kind == K::Text) return row.DefaultText ? row.DefaultText() : QString();
  return row.Default;
}

bool ReadProgramFlag(TProgramSettingId id) {
  return RegReadBool(ProgramSettingKey(id), RegName(id), ProgramSettingDefault(id).toBool());
}

int ReadProgramNumber(TProgramSettingId id) {
  const TProgramSettingInfo& row = ProgramSettingInfo(id);
  const int def = row.Default;
  const int value = RegReadInteger(ProgramSettingKey(id), RegName(id), def);
  // Only Number rows are range-checked. For example, a stored ReplaceDefaultSettings of 5 is
  // outside [0, 2], so 2 is returned.
  if (row.Kind == K::Number && (value < row.Min || value > row.Max)) return def;
  return value;
}

uint32_t ReadProgramColor(TProgramSettingId id) {
  // The stored int is reinterpreted as unsigned, so a negative value wraps around instead of being
  // rejected.
  return uint32_t(RegReadInteger(ProgramSettingKey(id), RegName(id), ProgramSettingDefault(id).toInt()));
}

QString ReadProgramText(TProgramSettingId id) {
  return RegReadString(ProgramSettingKey(id), RegName(id), ProgramSettingDefault(id).toString());
}

void WriteProgramSetting(TProgramSettingId id, const QVariant& value) {
  switch (ProgramSettingInfo(id).Kind) {
    case K::Flag:
      RegWriteBool(ProgramSettingKey(id), RegName(id), value.toBool());
      break;
    case K::Text:
      RegWriteString(ProgramSettingKey(id), RegName(id), value.toString());
      break;
    // Number and Color values are both stored as integers. Ranges are enforced only when a value
    // is read, not when it is written.
    default:
      RegWriteInteger(ProgramSettingKey(id), RegName(id), value.toInt());
  }
}
