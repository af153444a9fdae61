#pragma once
// The program's own settings: the settings dialog's options and the
// program's other switches, answers and remembered places, kept in the
// registry store (most under the program's key, kSettingsKey) but belonging to
// no batch, profile or command line. One row each says once what the
// option table says of an option: where it lives, the kind of value it
// holds, its range and its default. Everything that reads or writes one
// goes through its row.
#include "core/common/errors.h"
#include "core/settings/OptionId.h"

#include <QString>
#include <QVariant>

#include <span>

enum TProgramSettingId : uint8_t {
  psCopyFilenames,
  psAutoClose,
  psIncludeSubfolders,
  psRecreateFolderStruct,
  psMRUOnlyExistingFolders,
  psReplacementColor,
  psDefaultSettings,         // the saved defaults apply at start
  psReplaceDefaultSettings,  // changed defaults: 0 never stored, 1 stored, 2 ask
  psDebugInfo,               // the worker writes its debug lines
  psMoreOptions,             // the option pages are shown
  psSortProfiles,            // the profile list is sorted
  psNoUpdatePrompt,          // the update question is not asked again
  psUpdateCheck,             // its answer
  psLastPath,                // the open dialog's folder
  psUpdateAddress,           // the folder the update check fetches from
  psThumbExt,                // the thumbnail store's settings, read and
  psThumbPath,               //   used by nothing else
  psThumbQuality,
  psCount
};

struct TProgramSettingInfo {
  TProgramSettingId Id;
  TOptionKind Kind;     // Flag, Number, Color or Text
  const char* RegName;  // value name under Key
  int Default;          // Flag (0/1), Number, Color
  const char* Control;  // the settings dialog's control that shows it; nullptr: none
  const char* Key = nullptr;  // the current user's key it lives under; nullptr: kSettingsKey
  // Number: a value read outside [Min, Max] counts as missing.
  int Min = 0;
  int Max = 0;
  // Text: the default; nullptr: empty. A function, as some are folders of
  // the user's, found when the value is read.
  QString (*DefaultText)() = nullptr;
};

// Every row, in TProgramSettingId order.
std::span<const TProgramSettingInfo> ProgramSettingTable();
const TProgramSettingInfo& ProgramSettingInfo(TProgramSettingId id);

// The key the row's value lives under.
QString ProgramSettingKey(TProgramSettingId id);
// The row's default: bool for a flag, int for a number or a colour, QString
// for a text.
QVariant ProgramSettingDefault(TProgramSettingId id);
// The stored value, or the row's default when it is missing, unreadable or
// (a number) out of its range.
bool ReadProgramFlag(TProgramSettingId id);
int ReadProgramNumber(TProgramSettingId id);
uint32_t ReadProgramColor(TProgramSettingId id);
QString ReadProgramText(TProgramSettingId id);
// Stores a value of the row's kind (bool, int or QString); throws
// ERegistryException when the store refuses it.
void WriteProgramSetting(TProgramSettingId id, const QVariant& value);
