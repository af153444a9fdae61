#pragma once
// The program's own settings: the settings dialog's options and the
// program's other switches and answers, kept under the program's registry
// key (kSettingsKey) beside the saved defaults but part of no batch,
// profile or command line. One row each says once what the
// option table says of an option: its registry name, the kind of value it
// holds and its default. Everything that reads or writes one goes through
// its row.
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
  psCount
};

struct TProgramSettingInfo {
  TProgramSettingId Id;
  TOptionKind Kind;     // Flag, Number or Color
  const char* RegName;  // value name under the program's key
  int Default;          // Flag (0/1), Number, Color
  const char* Control;  // the settings dialog's control that shows it; nullptr: none
};

// Every row, in TProgramSettingId order.
std::span<const TProgramSettingInfo> ProgramSettingTable();
const TProgramSettingInfo& ProgramSettingInfo(TProgramSettingId id);

// The row's default: bool for a flag, int for a number or a colour.
QVariant ProgramSettingDefault(TProgramSettingId id);
// The stored value, or the row's default when it is missing or unreadable.
bool ReadProgramFlag(TProgramSettingId id);
int ReadProgramNumber(TProgramSettingId id);
uint32_t ReadProgramColor(TProgramSettingId id);
// Stores a value of the row's kind (bool or int); throws ERegistryException
// when the store refuses it.
void WriteProgramSetting(TProgramSettingId id, const QVariant& value);
