#pragma once
// The temporary files the program writes beside a file before renaming them
// over it (outputs, copies, settings).
//
// Their names say whose they are: "." + the target's name + ".ptv-" + the
// writing process's id + "-" + a unique part + ".tmp", hidden and in the
// target's folder. So a file left behind by a process that died (kill -9, a
// power loss) is known by its name and its owner, and removed the next time
// the program writes into that folder.
//
// While one is being written it is recorded here, so that a signal that
// ends the program at once can still remove it: RemoveRecordedTempFiles is
// safe to call from a signal handler.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace plat {

// A new temporary name beside `target` (encoded path bytes), unique within
// this process; the name part stays within the system's name limit for any
// target name. Create it with O_EXCL: another process never picks the same.
QByteArray TempNameFor(const QByteArray& target);

// The process id in a temporary file name made by TempNameFor (a file name
// without folder), or 0 when the name is not one of ours.
pid_t TempFileOwner(const QByteArray& name);

// Removes the temporary files in `folder` whose owner is no longer running
// (no such process, or the file is older than the system's start); files of
// running processes, ours included, stay. Returns the paths removed.
QStringList RemoveStaleTempFiles(const QString& folder);

// Whether files can be written into `folder`: a temporary file is created
// there, a byte written and flushed to disk, and the file removed. False
// (errno) when any step fails: no permission, a read-only or full file
// system.
bool FolderTakesFiles(const QString& folder);

// Records a temporary file (encoded path) while it exists; returns a slot
// to give back, or -1 when every slot is taken (the file then is cleaned up
// only by its writer or by a later RemoveStaleTempFiles).
int RecordTempFile(const QByteArray& path);
// The file was renamed into place or removed.
void ForgetTempFile(int slot);
// Removes every recorded file. Async-signal-safe.
void RemoveRecordedTempFiles();

// A recorded temporary file for the scope of one write.
class TempFileRecord {
 public:
  TempFileRecord() = default;
  explicit TempFileRecord(const QByteArray& path) : slot_(RecordTempFile(path)) {}
  ~TempFileRecord() { ForgetTempFile(slot_); }
  TempFileRecord(const TempFileRecord&) = delete;
  TempFileRecord& operator=(const TempFileRecord&) = delete;
  void Record(const QByteArray& path) {
    ForgetTempFile(slot_);
    slot_ = RecordTempFile(path);
  }
  void Forget() {
    ForgetTempFile(slot_);
    slot_ = -1;
  }

 private:
  int slot_ = -1;
};

// Creates a new temporary file beside `target` (encoded path bytes) for
// writing, mode 0600, recorded in `record` before it exists; its name goes
// to `name`. The descriptor, or -1 with errno.
int CreateTempFileBeside(const QByteArray& target, TempFileRecord& record, QByteArray& name);

}  // namespace plat
