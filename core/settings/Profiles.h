#pragma once
// The profile files: the user's "resizer_profiles.ini" in the program's data
// folder, kept up to date from the "profiles.ini" shipped beside the program.
#include <QString>

class TLog;
class TTextStorage;

// plat::QelDataFolder() + "/resizer_profiles.ini".
QString UserProfileFile();
// The program's folder + "profiles.ini".
QString ShippedProfileFile();

enum class TProfileSync {
  UpToDate,    // the user file had every shipped profile
  Merged,      // missing shipped profiles were appended and the file written
  Full,        // some missing shipped profiles would take the user file over its
               // bounds (ProfileIni.h): they were left out (and that logged), the
               // others appended
  MergeFailed, // the user file could not be read or written; it is unchanged
  Copied,      // there was no user file: the shipped file was copied
  CopyFailed,  // no user file and no copy (no shipped file, unwritable folder)
};

// Brings the user file up to date: a missing user file becomes a copy of
// the shipped one; otherwise every shipped profile (section) that the user
// file lacks is appended to it, in the shipped file's order, after an empty
// line when the file does not end with one, and the file is rewritten as
// UTF-16LE (a temporary file renamed over it). Profiles the user has,
// whatever their values, are left alone. The outcome is logged as an
// information entry (texts through `ts`) when `log` is given; UpToDate logs
// nothing. A user file that exists but cannot be read is never rewritten,
// and none is written past the bounds its reader keeps (ProfileIni.h): the
// shipped profiles that do not fit are left out, with a warning.
TProfileSync SyncUserProfiles(const QString& shippedFile, const QString& userFile, const TTextStorage& ts,
                              TLog* log);

// The digits of a width or height text, in their order ("1024px" ->
// "1024"); *percent tells whether the text ends with '%'.
QString ParseProfileSize(const QString& text, bool* percent);

// A profile name made safe for file names: '\\', '/', ':', '*', '?', '"'
// and '|' become '_'; '<' and '>' are removed.
QString SanitizeProfileName(const QString& name);
