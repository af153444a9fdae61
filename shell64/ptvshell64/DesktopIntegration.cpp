/*
 * Installs and removes the desktop-integration files that an IntegrationTarget places.
 * InstallIntegration copies the launcher first. It then writes each entry on its own through
 * InstallOne: the desktop entry, the Dolphin menu, the Nemo action, the Nautilus link and an
 * action spliced into Thunar's uca.xml. Each file, link and created folder goes into the
 * InstallRun's manifest. If no entry lands, Undo takes it all back; otherwise the manifest is
 * merged with the saved one and written beside the launcher. RemoveIntegration reads that
 * manifest, or rebuilds the candidates from the target without one. It deletes only what still
 * proves to be its own and answers the first failure.
 */
#include "shell64/ptvshell64/DesktopIntegration.h"

#include "platform/file_replace.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "shell64/ptvshell64/DesktopFiles.h"
#include "shell64/ptvshell64/Identifiers.h"
#include "shell64/ptvshell64/InstallManifest.h"
#include "shell64/ptvshell64/ThunarActions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <functional>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace ptvshell {
namespace {

using ptvcom::HRESULT;

constexpr char16_t kProgramEntryName[] = u"qel-pictavo.desktop";
constexpr char16_t kServiceMenuName[] = u"qel-pictavo-resize.desktop";
constexpr char16_t kNemoActionName[] = u"qel-pictavo.nemo_action";
constexpr char16_t kManifestName[] = u"ptvshell64.manifest";

QString In(const QString& folder, const char16_t* name) { return folder + u'/' + QString::fromUtf16(name); }

// An errno of 0 is reported as EIO, so the failure still carries a system reason and is never
// E_FAIL.
HRESULT Errno(int err) { return ptvcom::HResultFromErrno(err ? err : EIO); }

// A hex SHA-256 of uca.xml as written, compared at removal to tell whether anyone changed the file
// since.
QByteArray Digest(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(); }

// The user's configuration folder ($XDG_CONFIG_HOME), from the registry's.
QString ConfigHome() {
  const QString qel = plat::QelConfigFolder();
  // The parent of the folder plat::QelConfigFolder answers, e.g. "/home/u/.config/Qel" gives
  // "/home/u/.config".
  return qel.left(qel.lastIndexOf(u'/'));
}

// The system's default Thunar actions, seen by a user who has no file.
QString SystemThunarActions() {
  QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
  if (dirs.isEmpty()) dirs = QStringLiteral("/etc/xdg");
  // Entries are tried in order, relative ones are ignored, and the first holding Thunar/uca.xml as
  // a regular file wins.
  for (const QString& d : dirs.split(u':', Qt::SkipEmptyParts)) {
    const QString f = d + QStringLiteral("/Thunar/uca.xml");
    if (d.startsWith(u'/') && QFileInfo(f).isFile()) return f;
  }
  return {};
}

bool Exists(const QString& path) {
  struct stat st {};
  // lstat rather than stat, so a dangling symbolic link still counts as present and is treated as
  // a file in the way.
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool IsLinkTo(const QString& link, const QString& target) {
  const QFileInfo info(link);
  // Both sides are cleaned, so a target spelled with "//" or "./" still matches.
  return info.isSymLink() && QDir::cleanPath(info.symLinkTarget()) == QDir::cleanPath(target);
}

bool CarriesMark(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray mark = (QString::fromUtf16(kIntegrationMarkKey) + u'=' + QString::fromUtf16(kIntegrationMarkValue)).toUtf8();
  // The mark counts only as a whole line, surrounding whitespace ignored; an unreadable file
  // counts as not ours.
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.trimmed() == mark) return true;
  return false;
}

// Creates `folder` and its missing parents, noting each one created.
bool MakeFolders(const QString& folder, QStringList* created) {
  if (QFileInfo(folder).isDir()) return true;
  // Something that exists but is no folder fails with ENOTDIR, and nothing is created.
  if (Exists(folder)) {
    errno = ENOTDIR;
    return false;
  }
  const qsizetype slash = folder.lastIndexOf(u'/');
  // Parents are made first, so `created` lists folders outermost first and RemoveFolders can undo
  // them in reverse.
  if (slash > 0 && !MakeFolders(folder.left(slash), created)) return false;
  if (::mkdir(QFile::encodeName(folder).constData(), 0755) != 0 && errno != EEXIST) return false;
  created->append(folder);
  return true;
}

// Replaces the file all or nothing (through a link, the file it leads to)
// with exactly the permission bits given.
bool WriteText(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions) {
  const unsigned p = unsigned(permissions);
  // Qt keeps owner bits at 12–14, group at 4–6 and other at 0–2; e.g. kReadable becomes 0644 and
  // kExecutable 0755.
  const mode_t mode = mode_t(((p >> 12) & 7) << 6 | ((p >> 4) & 7) << 3 | (p & 7));
  return plat::ReplaceFileContents(path, bytes, mode, true);
}

constexpr auto kReadable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
constexpr auto kExecutable = kReadable | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;

struct TextFile {
  QString path;
  QByteArray bytes;
  QFileDevice::Permissions permissions;
};

}  // namespace

IntegrationTarget IntegrationTarget::CurrentUser() {
  const QString data = plat::UserDataBase();
  IntegrationTarget t;
  t.perUser = true;
  t.launcherFolder = data + QStringLiteral("/Qel/shell");
  t.applicationsFolder = data + QStringLiteral("/applications");
  t.serviceMenuFolder = data + QStringLiteral("/kio/servicemenus");
  t.nemoActionsFolder = data + QStringLiteral("/nemo/actions");
  t.nautilusScriptsFolder = data + QStringLiteral("/nautilus/scripts");
  t.thunarActionsFile = ConfigHome() + QStringLiteral("/Thunar/uca.xml");
  return t;
}

IntegrationTarget IntegrationTarget::System(const QString& prefix) {
  QString p = prefix;
  while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
  IntegrationTarget t;
  t.perUser = false;
  t.launcherFolder = p + QStringLiteral("/libexec/pictavo");
  t.applicationsFolder = p + QStringLiteral("/share/applications");
  t.serviceMenuFolder = p + QStringLiteral("/share/kio/servicemenus");
  t.nemoActionsFolder = p + QStringLiteral("/share/nemo/actions");
  return t;
}

QString IntegrationTarget::LauncherPath() const { return In(launcherFolder, kLauncherFileName); }
QString IntegrationTarget::ManifestPath() const { return In(launcherFolder, kManifestName); }
QString IntegrationTarget::ProgramEntryPath() const { return In(applicationsFolder, kProgramEntryName); }
QString IntegrationTarget::ServiceMenuPath() const { return In(serviceMenuFolder, kServiceMenuName); }
QString IntegrationTarget::NemoActionPath() const { return In(nemoActionsFolder, kNemoActionName); }
QString IntegrationTarget::NautilusScriptPath() const {
  return nautilusScriptsFolder.isEmpty() ? QString() : In(nautilusScriptsFolder, kMenuText);
}

namespace {

// What one install writes, so that a failure takes it back again.
struct InstallRun {
  // Records what this run wrote, for Undo and, once saved, for RemoveIntegration.
  InstallManifest manifest;
  QStringList* problems = nullptr;
  // The first failing code; later problems are listed but do not replace it.
  HRESULT first = ptvcom::S_OK;
  // The actions file as it was, for taking our action out again.
  bool thunarWritten = false;
  bool thunarExisted = false;
  QByteArray thunarBefore;

  HRESULT Problem(const QString& path, const QString& reason, HRESULT hr) {
    if (problems) problems->append(path + QStringLiteral(": ") + reason);
    // Only the first failure sets `first`; each one is still appended to `problems`.
    if (ptvcom::Succeeded(first)) first = hr;
    return hr;
  }
  HRESULT Problem(const QString& path, int err) { return Problem(path, plat::ErrorText(err ? err : EIO), Errno(err)); }
};

void RemoveFolders(const QStringList& folders) {
  // Deepest folder first, the reverse of creation; rmdir leaves any folder that is not empty.
  for (qsizetype i = folders.size() - 1; i >= 0; --i) ::rmdir(QFile::encodeName(folders[i]).constData());
}

// Everything one install wrote, taken back in reverse order.
void Undo(const InstallRun& run) {
  if (run.thunarWritten) {
    // An existing actions file gets back the bytes read before install, keeping its current mode;
    // one install created is deleted.
    if (run.thunarExisted)
      WriteText(run.manifest.thunarFile, run.thunarBefore, QFile::permissions(run.manifest.thunarFile));
    else
      plat::DeleteFile(run.manifest.thunarFile);
  }
  for (const QString& link : run.manifest.links) plat::DeleteFile(link);
  for (const QString& file : run.manifest.files) plat::DeleteFile(file);
  // Folders go last, after the files and links inside them.
  RemoveFolders(run.manifest.folders);
}

// Puts one file in place with the folders it needs; on failure nothing of
// it stays.
bool InstallOne(InstallRun& run, const QString& path, const std::function<bool()>& write) {
  QStringList folders;
  // absolutePath is the folder that will hold `path`.
  if (!MakeFolders(QFileInfo(path).absolutePath(), &folders)) {
    const int err = errno;
    RemoveFolders(folders);
    run.Problem(path, err);
    return false;
  }
  // Cleared so that a write failing without setting errno is reported as EIO.
  errno = 0;
  if (!write()) {
    const int err = errno;
    // Only this entry's new folders go; those of earlier entries stay recorded in the manifest.
    RemoveFolders(folders);
    run.Problem(path, err);
    return false;
  }
  // Folders are recorded only once the file is in place.
  run.manifest.folders += folders;
  return true;
}

QString InTheWay() {
  return QStringLiteral("another program's file of this name is in the way; it is left as it is (%1)")
      .arg(plat::ErrorText(EEXIST));
}

}  // namespace

HRESULT InstallIntegration(const IntegrationTarget& target, const QString& launcherSource, QStringList* problems) {
  InstallRun run;
  run.problems = problems;
  const QString launcher = target.LauncherPath();
  // A missing source fails with ENOENT before anything is written.
  if (!QFileInfo(launcherSource).isFile()) return run.Problem(launcherSource, ENOENT);

  // The launcher first: every entry runs it.
  if (!InstallOne(run, launcher, [&] { return plat::CopyFile(launcherSource, launcher, false); })) return run.first;
  // Any later failure of all entries deletes it again through Undo.
  run.manifest.files << launcher;

  // Each entry on its own: one that cannot be installed (another program's
  // file in the way, a folder that takes no file) leaves the others be.
  int entries = 0;
  // Dolphin's menu is written 0755, the other two 0644.
  const QList<TextFile> texts = {
      {target.ProgramEntryPath(), ProgramDesktopEntry(launcher).toUtf8(), kReadable},
      {target.ServiceMenuPath(), DolphinServiceMenu(launcher).toUtf8(), kExecutable},
      {target.NemoActionPath(), NemoAction(launcher).toUtf8(), kReadable},
  };
  for (const TextFile& t : texts) {
    // A file of that name without our mark is reported with EEXIST and left untouched, and the
    // loop moves on.
    if (Exists(t.path) && !CarriesMark(t.path)) {
      run.Problem(t.path, InTheWay(), Errno(EEXIST));
      continue;
    }
    if (!InstallOne(run, t.path, [&] { return WriteText(t.path, t.bytes, t.permissions); })) continue;
    run.manifest.files << t.path;
    ++entries;
  }

  const QString script = target.NautilusScriptPath();
  if (!script.isEmpty()) {
    // An existing link to our launcher is accepted: the lambda writes nothing, yet the link is
    // recorded and counted.
    if (Exists(script) && !IsLinkTo(script, launcher)) {
      run.Problem(script, InTheWay(), Errno(EEXIST));
    } else if (InstallOne(run, script, [&] { return Exists(script) || QFile::link(launcher, script); })) {
      run.manifest.links << script;
      ++entries;
    }
  }

  if (const QString& uca = target.thunarActionsFile; !uca.isEmpty()) {
    // Decides later whether Undo restores the file or deletes it.
    run.thunarExisted = Exists(uca);
    bool readable = true;
    if (run.thunarExisted) {
      QFile f(uca);
      if (!f.open(QIODevice::ReadOnly)) {
        run.Problem(uca, errno);
        // An unreadable actions file is never rewritten.
        readable = false;
      } else {
        run.thunarBefore = f.readAll();
      }
    } else {
      QFile seed(SystemThunarActions());
      // With no user file, the system's default actions seed the new one, or EmptyThunarActions
      // when none can be read.
      run.thunarBefore =
          seed.fileName().isEmpty() || !seed.open(QIODevice::ReadOnly) ? EmptyThunarActions() : seed.readAll();
    }
    QByteArray after;
    if (readable && !AddThunarAction(run.thunarBefore, launcher, &after)) {
      // An actions file we cannot read as one is left alone.
      run.Problem(uca, QStringLiteral("not a Thunar actions file that can be read; it is left as it is"),
                  ptvcom::E_FAIL);
    } else if (readable) {
      // Thunar's own file keeps its mode; a new one is the user's alone to read.
      const QFileDevice::Permissions mode =
          run.thunarExisted ? QFile::permissions(uca) : (QFileDevice::ReadOwner | QFileDevice::WriteOwner);
      // An existing file keeps its mode; a new one is 0600.
      if (InstallOne(run, uca, [&] { return WriteText(uca, after, mode); })) {
        run.thunarWritten = true;
        run.manifest.thunarFile = uca;
        run.manifest.thunarCreated = !run.thunarExisted;
        // Lets removal delete a created file whole only while it is unchanged.
        run.manifest.thunarDigest = Digest(after);
        ++entries;
      }
    }
  }

  // Nothing to show the entry in: the install failed, and takes back what
  // it wrote.
  if (entries == 0) {
    // Not even the launcher stays; the answer is the first problem noted.
    Undo(run);
    return run.first;
  }
  InstallManifest manifest = run.manifest;
  // The saved record combines this run with what the earlier manifest held.
  manifest.MergeEarlier(InstallManifest::Load(target.ManifestPath()));
  // Without a saved manifest, removal would fall back to names alone and could not find the
  // folders created, so the install is undone.
  if (!manifest.Save(target.ManifestPath())) {
    const int err = errno;
    Undo(run);
    return run.Problem(target.ManifestPath(), err);
  }
  return ptvcom::S_OK;
}

HRESULT RemoveIntegration(const IntegrationTarget& target) {
  InstallManifest manifest = InstallManifest::Load(target.ManifestPath());
  // An empty manifest, lost or never written, selects the fallback below.
  const bool recorded = !manifest.IsEmpty();
  if (!recorded) {
    // No record (lost, or never registered): the files we would have
    // written, each only when it is ours; no folder is removed.
    manifest.files = QStringList{target.LauncherPath(), target.ProgramEntryPath(), target.ServiceMenuPath(),
                                 target.NemoActionPath()};
    if (!target.NautilusScriptPath().isEmpty()) manifest.links << target.NautilusScriptPath();
    manifest.thunarFile = target.thunarActionsFile;
  }

  HRESULT first = ptvcom::S_OK;
  // Keeps only the first failure, taken from errno at that moment.
  const auto note = [&first](bool ok) {
    if (!ok && ptvcom::Succeeded(first)) first = Errno(errno);
  };

  if (!manifest.thunarFile.isEmpty() && Exists(manifest.thunarFile)) {
    QFile f(manifest.thunarFile);
    if (!f.open(QIODevice::ReadOnly)) {
      note(false);
    } else {
      const QByteArray now = f.readAll();
      f.close();
      // A file install created and nobody changed (same digest) is deleted whole; otherwise only
      // our action is cut out, and a file without it is left alone.
      if (manifest.thunarCreated && Digest(now) == manifest.thunarDigest) {
        note(plat::DeleteFile(manifest.thunarFile));
      } else if (HasThunarAction(now)) {
        QByteArray without;
        if (!RemoveThunarAction(now, &without)) {
          // Sets a reason for note, since a failed parse sets no errno.
          errno = EINVAL;
          note(false);
        } else {
          note(WriteText(manifest.thunarFile, without, QFile::permissions(manifest.thunarFile)));
        }
      }
    }
  }

  const QString launcher = target.LauncherPath();
  for (const QString& link : manifest.links)
    if (IsLinkTo(link, launcher)) note(plat::DeleteFile(link));
  for (const QString& file : manifest.files) {
    // Missing files are skipped without error, so removing twice still answers S_OK.
    if (!Exists(file)) continue;
    // The launcher is ours by its place; a text file by its mark.
    if (file == launcher ? QFileInfo(file).isFile() && !QFileInfo(file).isSymLink() : CarriesMark(file))
      note(plat::DeleteFile(file));
  }

  // The record goes only after the files it lists.
  if (Exists(target.ManifestPath())) note(plat::DeleteFile(target.ManifestPath()));
  // In reverse, so inner folders are removed before their parents.
  for (qsizetype i = manifest.folders.size() - 1; i >= 0; --i) {
    const QString& folder = manifest.folders[i];
    // Only when empty: the user may have put something of their own there.
    if (QFileInfo(folder).isDir() && QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
      note(::rmdir(QFile::encodeName(folder).constData()) == 0);
  }
  return first;
}

}  // namespace ptvshell
