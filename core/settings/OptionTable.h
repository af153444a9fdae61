#pragma once
// The option table: one row per option of a batch, saying once what the
// option is called on the command line, in the registry and in profiles,
// what kind of value it holds, its range and default, how the main window
// shows it and which message refuses it at OK. Everything that moves
// options between places (command line, saved defaults, profiles, the log
// head, the batch-file export, the window) goes through this table.
//
// Values travel as QVariant in one canonical form per kind (see
// TOptionKind); GetOption and SetOption convert between that form and the
// fields of TBatchOptions. The forms of each store (registry types, profile
// texts, command-line texts) are made here too, so a store never spells an
// option's value itself.
#include "core/settings/BatchOptions.h"
#include "core/settings/OptionId.h"
#include "platform/registry.h"

#include <QString>
#include <QVariant>

#include <optional>
#include <span>

// When the saved defaults bring an option back at start.
enum class TSavedAs : uint8_t {
  Never,         // not under the program's registry key
  WithDefaults,  // only when the saved defaults are switched on
  Always,        // at every start
};

// One name of a drop-down entry on the command line.
struct TOptionName {
  const char* Text;
  int Value;
};

struct TOptionInfo {
  TOptionId Id;
  TOptionKind Kind;
  const char* Name;          // the option's own name, for messages and tests
  const char* CmdName;       // nullptr: no command-line option
  const char* RegName;       // value name under the program's key; nullptr: none
  TSavedAs Saved;
  const char* ProfileKey;    // nullptr: profiles do not hold it
  int Min;                   // Number, Choice, Opacity, Position
  int Max;
  int Default;               // Flag (0/1), Number, Choice, Color, Opacity, Position
  const char* DefaultText;   // Text, Size, Font, Folder, File, Profile
  std::span<const TOptionName> CmdNames;  // Choice: the command line's names
  bool CmdNamesCaseless;     // the names match without regard to case
  int CmdOtherwise;          // Choice: any other text means this; -1 refuses it
  const char* Control;       // the main window's control that shows it
  const char* Caption;       // the English caption the log head names it by
  std::span<const char* const> Items;  // Choice: the English entries of its list
  const char* Refusal;       // the message that refuses it at OK; nullptr: none
  // Text kinds: whether a text read from a store is a value of the option;
  // nullptr: any text. The stores' readers refuse a text it does not accept.
  bool (*Accepts)(const QString& text);
  // Text: the stock texts its box offers after the default, in the places
  // of recent texts the user has not given (the name mask's).
  std::span<const char* const> Stock;
};

// Every row, in TOptionId order.
std::span<const TOptionInfo> OptionTable();
const TOptionInfo& OptionInfo(TOptionId id);
// The row of a command-line option name (without regard to case), or null.
const TOptionInfo* FindCommandLineOption(const QString& name);

// ---- values -------------------------------------------------------------------
QVariant OptionDefault(TOptionId id);
QVariant GetOption(const TBatchOptions& options, TOptionId id);
// Stores a value of the option's canonical form; a value of another form,
// or out of range, leaves the option as it was and answers false.
bool SetOption(TBatchOptions& options, TOptionId id, const QVariant& value);
// Whether a value of the canonical form lies in the option's range.
bool OptionValueInRange(TOptionId id, const QVariant& value);
// Whether a value read from a store (registry, profile, command line) may
// become the option's value: in range, and for texts accepted by the row
// (a name mask that keeps outputs in their folder, MaskRule.h). The window
// shows what is typed and its checks at OK refuse it there.
bool OptionValueReadable(TOptionId id, const QVariant& value);

// ---- registry ------------------------------------------------------------------
// The registry form: 32-bit integers for flags, numbers, choices, colours
// and opacities; texts for the rest (a position by its name).
plat::RegValue OptionToRegistry(const TBatchOptions& options, TOptionId id);
// The canonical value of a stored registry value: the default when it is
// missing, of another type or out of range. Font: nullopt for a text that
// does not parse (the font stays as it is).
std::optional<QVariant> OptionFromRegistry(TOptionId id, const std::optional<plat::RegValue>& stored);

// ---- profiles --------------------------------------------------------------------
// The text a profile stores for the option.
QString OptionToProfile(const TBatchOptions& options, TOptionId id);
// The canonical value of a profile text (missing: the default); Size
// reports whether the text ended in '%', which switches the unit to per
// cent. nullopt for a text that leaves the option as it is (an unreadable
// font or opacity). A number or size that is not wholly one (a size may end
// in "px" or '%') is no value at all: "0x7fffffff" is not the height 7.
// `refused` (when given) is set for such a text, which reads as nullopt.
std::optional<QVariant> OptionFromProfile(TOptionId id, const std::optional<QString>& text,
                                          bool* percent = nullptr, bool* refused = nullptr);

// ---- command line ----------------------------------------------------------------
// The canonical value of a command-line value text, or nullopt when the
// option refuses it. File and Folder paths are made absolute against the
// current folder and must name an existing file or folder.
std::optional<QVariant> OptionFromCommandLine(TOptionId id, const QString& text);
// The command-line value text that OptionFromCommandLine reads back to the
// option's value.
QString OptionToCommandLine(const TBatchOptions& options, TOptionId id);

// ---- the window and the log ---------------------------------------------------------
// A drop-down option's English entries, for building its list.
QStringList OptionItems(TOptionId id);
// A text option's stock texts: its default, then the row's Stock.
QStringList OptionStockTexts(TOptionId id);
