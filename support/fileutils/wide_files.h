#pragma once
// File and folder operations on UTF-16 path names, for the whole program.
//
// On Linux every name reaches the system as UTF-8 through the platform file
// layer (platform/files.h): there is no second, 8-bit family of calls to fall
// back to, so WideApiAvailable is always true and no start-up probe is needed.
// Failures are reported as results (false, plat::kInvalidFile, nullptr) with
// the reason in errno (plat::LastErrorText()); nothing here throws.
// Callable from any thread.
//
// Message boxes are the UI's business and are not offered here.
#include "platform/files.h"

#include <QString>

#include <cstdint>

// Whether the wide (UTF-16 capable) system calls work: always.
inline constexpr bool WideApiAvailable = true;

// Open modes of WideFileOpen, the class library's file-mode word: access in
// the low two bits, sharing in bits 4 to 7.
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;
// Not an open mode: the file stream's word for "create the file".
constexpr uint16_t fmCreate = 0xFFFF;

// Opens an existing file with the access of `mode`; the sharing part is
// checked but not enforced (Linux has no mandatory sharing). Refuses, with
// EINVAL and no system call, an empty name, access 3 and sharing above 0x40.
int WideFileOpen(const QString& name, uint16_t mode);

// Opens or creates a file with the given access and disposition (see
// plat::OpenFile). Refuses an empty name (EINVAL).
int WideCreateFile(const QString& name, plat::FileAccess access, plat::FileDisposition disposition);

// Removes a file (not a folder).
bool WideDeleteFile(const QString& name);

// Folder searches (pattern rules: plat::FindFirst).
plat::FindHandle WideFindFirst(const QString& pattern, plat::FindData& data);
bool WideFindNext(plat::FindHandle handle, plat::FindData& data);
void WideFindClose(plat::FindHandle handle);

// True when the name is an existing file (or a link to one); false for a
// folder, a dangling link or nothing.
bool WideFileExists(const QString& name);

// True when the name is an existing folder (or a link to one); false for a
// file or nothing. "/" is always a folder.
bool WideDirectoryExists(const QString& name);

// Copies a file, keeping its times; safe replace (plat::CopyFile).
bool WideCopyFile(const QString& source, const QString& destination, bool failIfExists);

// Creates one folder; its parent must exist.
bool WideCreateDirectory(const QString& name);

// Creates a folder with every missing parent. An empty path gives true;
// false when a level cannot be created or is a file.
bool WideForceDirectories(const QString& path);
