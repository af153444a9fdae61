#include "ui/main/ImageList.h"

#include "platform/files.h"
#include "support/TextStorage.h"
#include "support/fileutils/wide_files.h"
#include "support/fileutils/wide_paths.h"
#include "core/common/UnicodeText.h"

#include <QDir>

#include <cerrno>

#include <vector>

const QStringList kSupportedImageExtensions = {
    ".bmp", ".jpg", ".jpeg", ".gif", ".png", ".tif", ".tiff", ".tga", ".psd", ".crw", ".cr2",
    ".nef", ".mrw", ".pef",  ".srf", ".dng", ".raf", ".orf", ".arw", ".sr2", ".mef"};

bool IsSupportedImage(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  if (dot < 0 || fileName.indexOf(u'/', dot) >= 0) return false;
  return kSupportedImageExtensions.contains(fileName.mid(dot).toLower());
}

QStringList OpenDialogFilters(const TTextStorage& ts) {
  struct Row {
    QString description;
    QString masks;  // ';'-separated
  };
  const Row rows[] = {
      {QStringLiteral("Bitmap"), QStringLiteral("*.bmp")},
      {QStringLiteral("JPEG"), QStringLiteral("*.jpg;*.jpeg;*.jpe;*.jfif")},
      {QStringLiteral("GIF"), QStringLiteral("*.gif")},
      {QStringLiteral("PNG"), QStringLiteral("*.png")},
      {QStringLiteral("TIFF"), QStringLiteral("*.tif;*.tiff")},
      {QStringLiteral("Truevision Targa"), QStringLiteral("*.tga")},
      {QStringLiteral("Photoshop"), QStringLiteral("*.psd")},
      {ts.GetText(QStringLiteral("Camera raw image files")),
       QStringLiteral("*.crw;*.cr2;*.nef;*.mrw;*.pef;*.srf;*.dng;*.raf;*.orf;*.arw;*.sr2;*.mef")},
  };
  QStringList filters, all;
  for (const Row& r : rows) {
    filters << r.description + QStringLiteral(" (") + QString(r.masks).replace(u';', u' ') + u')';
    all << r.masks;
  }
  filters << ts.GetText(QStringLiteral("All supported image files")) + QStringLiteral(" (") +
                 all.join(u' ').replace(u';', u' ') + u')';
  return filters;
}

void TImageList::Clear() {
  FileList.clear();
  FolderList.clear();
  folderSet_.clear();
  LastFileFirstInFolder = false;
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
      // No match is no news; a folder that cannot be read is.
      const int error = errno;
      if (error != ENOENT && error != ENOTDIR && unreadable_ && WideDirectoryExists(dir))
        unreadable_(WideExcludeTrailingPathDelimiter(dir), plat::ErrorText(error));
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
    if (e.IsHidden() && !(ShowHidden && ShowSuperHidden)) continue;
    if (!IsSupportedImage(e.name)) continue;
    AddPicture(dir, e.name);
  }
}

bool TImageList::AddPathArgument(const QString& text, bool recursive) {
  const QString t = WideExcludeTrailingPathDelimiter(text);
  if (t.isEmpty()) return false;
  const QString path = AbsolutePath(t, base_);
  if (WideFileExists(path) || t.contains(u'*') || t.contains(u'?')) {
    ScanFolder(WideExtractFilePath(path), WideExtractFileName(path), false);
    return true;
  }
  if (WideDirectoryExists(path)) {
    ScanFolder(path, QStringLiteral("*.*"), recursive);
    return true;
  }
  if (!t.startsWith(u'-') && notFound_) notFound_(t);
  return false;
}

bool TImageList::LoadFileList(const QString& path) {
  const QString file = AbsolutePath(path, base_);
  if (!WideFileExists(file)) return false;
  QStringList lines;
  if (!ReadUnicodeLines(file, &lines)) return true;
  for (const QString& line : lines) {
    if (line.isEmpty() || line.startsWith(u';')) continue;
    AddPathArgument(line, true);
  }
  return true;
}
