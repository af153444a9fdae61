#include "ui/main/ImageList.h"

#include "ImageLoader/formats/PictureFormats.h"
#include "core/common/unicode_text.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/names.h"
#include "support/TextStorage.h"
#include "support/fileutils/wide_files.h"
#include "support/fileutils/wide_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <cerrno>
#include <climits>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// "/", "//", "/..", "/./" or a link that leads there: the root's own
// folder, told by the system (one look-up a line; a list may hold millions).
bool NamesRootFolder(const QString& path) {
  if (path.isEmpty() || !path.startsWith(u'/')) return false;
  static const struct stat root = [] {
    struct stat st {};
    ::stat("/", &st);
    return st;
  }();
  struct stat st {};
  if (::stat(plat::SystemName(path).constData(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_dev == root.st_dev && st.st_ino == root.st_ino;
}

}  // namespace

bool IsSupportedImage(const QString& fileName) {
  const QString ext = FileExtension(fileName);
  return !ext.isEmpty() && ScanExtensions().contains(ext.toLower());
}

bool IsShellListFile(const QString& path) {
  static const QRegularExpression name(QStringLiteral("^Images-[A-Za-z0-9]{6}\\.fl$"));
  const QFileInfo info(path);
  if (!name.match(info.fileName()).hasMatch()) return false;
  const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
  if (folder.isEmpty() || folder != QFileInfo(plat::QelDataFolder()).canonicalFilePath()) return false;
  struct stat st {};
  return ::lstat(plat::SystemName(info.absoluteFilePath()).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
         st.st_uid == ::getuid();
}

QStringList OpenDialogFilters(const TTextStorage& ts) {
  QStringList filters, all;
  for (const TDialogEntry& e : DialogEntries()) {
    const QString text = e.Translated ? ts.GetText(e.Text) : e.Text;
    filters << text + QStringLiteral(" (") + e.Masks.join(u' ') + u')';
    all << e.Masks;
  }
  filters << ts.GetText(QStringLiteral("All supported image files")) + QStringLiteral(" (") + all.join(u' ') + u')';
  return filters;
}

void TImageList::Clear() {
  FileList.clear();
  FolderList.clear();
  folderSet_.clear();
  LastFileFirstInFolder = false;
  dropped_ = 0;
}

void TImageList::AddPicture(const QString& folderWithSlash, const QString& name) {
  LastFileFirstInFolder = !folderSet_.contains(folderWithSlash);
  FileList.append(folderWithSlash + name);
  if (LastFileFirstInFolder) {
    folderSet_.insert(folderWithSlash);
    FolderList.append(folderWithSlash);
  }
}

void TImageList::ScanFolder(const QString& folder, const QString& pattern, bool recursive) {
  const QString dir = WideIncludeTrailingBackslash(folder);
  const QString mask = pattern.isEmpty() ? QStringLiteral("*.*") : pattern;

  // The whole listing is taken first and its handle closed, so a deep tree
  // never holds one open folder per level.
  std::vector<plat::FindData> entries;
  {
    plat::FindData fd;
    plat::FindGuard find(WideFindFirst(dir + mask, fd));
    if (!find.get()) {
      // No match is no news; a folder that cannot be read is. A folder
      // deeper than the system's path limit cannot even be looked at.
      const int error = errno;
      if (error != ENOENT && error != ENOTDIR && (error == ENAMETOOLONG || WideDirectoryExists(dir))) {
        ++dropped_;
        if (unreadable_) unreadable_(WideExcludeTrailingPathDelimiter(dir), plat::ErrorText(error));
      }
      return;
    }
    do entries.push_back(fd);
    while (WideFindNext(find.get(), fd));
  }

  for (const plat::FindData& e : entries) {
    if (e.IsDirectory()) {
      // Dot folders include "." and ".."; a link to a folder is not entered,
      // which is what keeps a scan finite.
      if (recursive && !e.name.startsWith(u'.') && !e.IsSymLink())
        ScanFolder(dir + e.name + u'/', mask, recursive);
      continue;
    }
    AddEntry(dir, e);
  }
}

void TImageList::AddEntry(const QString& folderWithSlash, const plat::FindData& e) {
  if (e.IsHidden() && !(ShowHidden && ShowSuperHidden)) return;
  if (!IsSupportedImage(e.name)) return;
  // Listed in its folder, but no system call could reach it by its path.
  if (plat::SystemName(folderWithSlash + e.name).size() >= PATH_MAX) {
    ++dropped_;
    if (unreadable_) unreadable_(folderWithSlash + e.name, plat::ErrorText(ENAMETOOLONG));
    return;
  }
  AddPicture(folderWithSlash, e.name);
}

bool TImageList::AddPathArgument(const QString& text, bool recursive) {
  const QString t = WideExcludeTrailingPathDelimiter(text);
  if (t.isEmpty()) return false;
  const QString path = AbsolutePath(t, base_);
  if (WideFileExists(path)) {
    // The file itself: on Linux '*' and '?' are name characters, and as a
    // pattern its name could match other files too.
    plat::FindData fd;
    if (plat::QueryFile(path, &fd)) {
      fd.name = WideExtractFileName(path);
      AddEntry(WideIncludeTrailingBackslash(WideExtractFilePath(path)), fd);
    }
    return true;
  }
  // A pattern names the pictures of a folder that is there.
  if ((t.contains(u'*') || t.contains(u'?')) && WideDirectoryExists(WideExtractFilePath(path))) {
    ScanFolder(WideExtractFilePath(path), WideExtractFileName(path), false);
    return true;
  }
  if (WideDirectoryExists(path)) {
    ScanFolder(path, QStringLiteral("*.*"), recursive);
    return true;
  }
  if (!t.startsWith(u'-')) {
    ++dropped_;
    if (notFound_) notFound_(t);
  }
  return false;
}

bool TImageList::LoadFileList(const QString& path) {
  const QString file = AbsolutePath(path, base_);
  if (!WideFileExists(file)) return false;
  const auto problem = [&](TListProblem p, int line, qint64 count = 0) {
    if (listProblem_) listProblem_(file, p, line, count);
  };
  // Each kind of refused line, and the names that are not there, are told
  // one by one only for the first few: a list gone wrong (millions of lines
  // naming "/") must not bury the rest under its lines.
  struct TKindCount {
    TListProblem Kind;
    qint64 Count = 0;
  };
  TKindCount refused[] = {{TListProblem::DamagedLine}, {TListProblem::BadAddress}, {TListProblem::RootFolder},
                          {TListProblem::LongLine}};
  const auto refuse = [&](TListProblem kind, int line) {
    ++dropped_;
    for (TKindCount& k : refused)
      if (k.Kind == kind && k.Count++ < kListLinesTold) problem(kind, line);
  };
  // Each line is taken as it is read: what the list costs is what its
  // pictures need, however many empty or comment lines it holds.
  int number = 0;
  qint64 missing = 0;
  const TTextLineSink take = [&](QString&& line, bool cut) {
    if (number < INT_MAX) ++number;
    if (line.isEmpty() || line.startsWith(u';')) return true;
    // The start of a longer path could name a folder far above the one
    // meant.
    if (cut) {
      refuse(TListProblem::LongLine, number);
      return true;
    }
    QString entry;
    switch (ListLinePath(line, &entry)) {
      case TListLine::Path: break;
      case TListLine::HoldsNul: refuse(TListProblem::DamagedLine, number); return true;
      case TListLine::BadAddress: refuse(TListProblem::BadAddress, number); return true;
    }
    if (NamesRootFolder(AbsolutePath(WideExcludeTrailingPathDelimiter(entry), base_))) {
      refuse(TListProblem::RootFolder, number);
      return true;
    }
    const NotFoundHandler told = std::exchange(notFound_, missing < kListLinesTold ? notFound_ : NotFoundHandler());
    bool named = AddPathArgument(entry, true);
    notFound_ = told;
    if (!named && !WideExcludeTrailingPathDelimiter(entry).startsWith(u'-')) ++missing;
    return true;
  };
  const TTextRead read = ReadUnicodeTextLines(file, kMaxListFileBytes, take);
  // Written for this start alone; left behind, such files would pile up.
  if (read != TTextRead::CannotRead && IsShellListFile(file)) plat::DeleteFile(file);
  if (read != TTextRead::Read) {
    ++dropped_;
    problem(read == TTextRead::TooLarge ? TListProblem::TooLarge : TListProblem::Unreadable, 0);
  }
  for (const TKindCount& k : refused)
    if (k.Count > kListLinesTold) problem(k.Kind, 0, k.Count);
  if (missing > kListLinesTold) problem(TListProblem::MissingNames, 0, missing);
  return true;
}

TListLine ListLinePath(const QString& line, QString* path) {
  QString entry = line;
  if (line.startsWith(QStringLiteral("file://"))) {
    // Decoded byte by byte, as the names it stands for are bytes, and
    // judged after decoding: "%00" is a NUL all the same.
    const QUrl url(line, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile() || !url.query().isNull() || !url.fragment().isNull())
      return TListLine::BadAddress;
    // "localhost" is this computer as surely as no host at all.
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) != 0)
      return TListLine::BadAddress;
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (bytes.contains('\0')) return TListLine::HoldsNul;
    if (!bytes.startsWith('/')) return TListLine::BadAddress;
    entry = plat::NameFromSystem(bytes);
  }
  if (entry.contains(QChar(u'\0'))) return TListLine::HoldsNul;
  *path = entry;
  return TListLine::Path;
}
