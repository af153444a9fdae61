#pragma once
// Where the program keeps its files on a Linux desktop.
//
// The per-user data folder stands for the Windows application-data folder,
// the config folder holds the registry store, the runtime folder holds lock
// files. Every folder is read from the XDG environment variables on each call,
// so a test can point all of them at a temporary tree by setting HOME/XDG_*.
#include <QString>

namespace plat {

// $XDG_DATA_HOME, default ~/.local/share. No trailing '/'.
QString UserDataBase();

// UserDataBase() + "/Qel": logs, profiles, the list file. Not created here.
QString QelDataFolder();

// $XDG_CONFIG_HOME/Qel (default ~/.config/Qel): the current user's registry.
QString QelConfigFolder();

// $XDG_RUNTIME_DIR/Qel, or QelDataFolder()+"/run" when there is no runtime
// dir. Created with mode 0700 on demand; empty when it cannot be created or
// is not a private folder of this user (owned by us, not a symlink).
QString QelRuntimeFolder();

// The process's current folder, losslessly (names.h); empty when it cannot
// be told.
QString CurrentFolder();

// Folder of the running program file, with a trailing '/'.
QString ProgramFolder();

// Absolute path of the running program file.
QString ProgramFile();

}  // namespace plat
