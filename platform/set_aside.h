#pragma once
// Settings files (the registry store, the profiles) that are found damaged
// are kept aside before the program writes over them: a user must be able
// to get back what the program could not read, and must learn that it
// happened.
//
// A damaged file is set aside without copying a byte of it, so it costs no
// time and never more disk than it took before, however large (or sparse)
// it is: it gets a second name, "<file>.damaged" (or "<file>.damaged.N"
// when that name is taken), a hard link to the file that `file` leads to
// (through its symbolic links). The file stays where it is until its
// replacement is renamed over it, so readers never find it missing. Where
// the file system has no hard links for it, the file itself is renamed to
// that name beside it (beside the file a link leads to, as a rename cannot
// leave its file system).
#include <QString>

#include <functional>

namespace plat {

// What became of a write over a damaged file.
enum class DamagedWrite : unsigned char {
  Written,      // set aside, then written anew
  NotSetAside,  // no name could be made for it: nothing was written (errno)
  NotWritten,   // `write` failed (errno): the file is back as it was, no name is left
};

// Sets the damaged `file` aside, then runs `write`, which puts the new
// contents at `file` (replacing it through its links, file_replace.h). The
// listener is told of the name kept once the write has succeeded. When the
// write fails the file keeps its place and no new name stays behind.
DamagedWrite WriteOverDamaged(const QString& file, const std::function<bool()>& write);

// Who is told of each file set aside (from the thread that set it aside):
// the damaged file and the name it is kept under. Files set aside before a
// listener is set are told to it when it is set. An empty function stops
// the telling.
using SetAsideListener = std::function<void(const QString& file, const QString& copy)>;
void SetSetAsideListener(SetAsideListener listener);

// Test hook: makes setting aside behave as on a file system without hard
// links (the file is renamed).
void SetNoHardLinksForTests(bool on);

}  // namespace plat
