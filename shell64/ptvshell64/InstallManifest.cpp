/*
 * Reads and writes the install record as lines of a kind word and a percent-encoded path, and
 * folds an earlier record into a later one. Load drops anything it cannot parse, and Save rewrites
 * the whole file in one replace call. MergeEarlier runs on the new record with the old one as its
 * argument, so the merged result is what Save then writes.
 */
#include "shell64/ptvshell64/InstallManifest.h"

#include "platform/file_replace.h"

#include <QFile>
#include <QUrl>

namespace ptvshell {
namespace {

// Only '/' stays literal, so a space or line break in a path becomes %20 or %0A and the path stays
// one space-free field; e.g. "/a b" is written as "/a%20b".
QByteArray Encode(const QString& path) { return QUrl::toPercentEncoding(path, "/"); }
QString Decode(const QByteArray& text) { return QUrl::fromPercentEncoding(text); }

// Adds the entries of `more` that neither the list nor an earlier entry of `more` already holds,
// keeping their order; e.g. list {b}, more {a,b,a}, front gives {a,b}.
void AddUnique(QStringList* list, const QStringList& more, bool front) {
  QStringList add;
  for (const QString& s : more)
    if (!list->contains(s) && !add.contains(s)) add << s;
  if (front) *list = add + *list;
  else *list += add;
}

}  // namespace

InstallManifest InstallManifest::Load(const QString& path) {
  InstallManifest m;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return m;
  // A line needs a kind and an absolute decoded path, and a thunar line exactly four fields; a
  // later thunar line overwrites an earlier one.
  for (const QByteArray& line : f.readAll().split('\n')) {
    const QList<QByteArray> parts = line.trimmed().split(' ');
    if (parts.size() < 2) continue;
    const QString p = Decode(parts[1]);
    if (!p.startsWith(u'/')) continue;
    if (parts[0] == "folder") m.folders << p;
    else if (parts[0] == "file") m.files << p;
    else if (parts[0] == "link") m.links << p;
    else if (parts[0] == "thunar" && parts.size() == 4) {
      m.thunarFile = p;
      m.thunarCreated = parts[2] == "created";
      m.thunarDigest = parts[3];
    }
  }
  return m;
}

bool InstallManifest::Save(const QString& path) const {
  QByteArray text = "# What the file-manager integration of PtvShell64 installed; its removal reads this.\n";
  for (const QString& p : folders) text += "folder " + Encode(p) + '\n';
  for (const QString& p : files) text += "file " + Encode(p) + '\n';
  for (const QString& p : links) text += "link " + Encode(p) + '\n';
  if (!thunarFile.isEmpty())
    text += "thunar " + Encode(thunarFile) + (thunarCreated ? " created " : " edited ") + thunarDigest + '\n';
  return plat::ReplaceFileContents(path, text);
}

void InstallManifest::MergeEarlier(const InstallManifest& earlier) {
  // Earlier folders go in front, so the list stays in creation order.
  AddUnique(&folders, earlier.folders, true);
  AddUnique(&files, earlier.files, false);
  AddUnique(&links, earlier.links, false);
  // Same actions file and the earlier run created it: it stays marked created although this run
  // only found and edited it.
  if (!earlier.thunarFile.isEmpty() && earlier.thunarFile == thunarFile && earlier.thunarCreated)
    thunarCreated = true;
  // When this run left the actions file alone, the earlier entry is carried over whole.
  if (thunarFile.isEmpty() && !earlier.thunarFile.isEmpty()) {
    thunarFile = earlier.thunarFile;
    thunarCreated = earlier.thunarCreated;
    thunarDigest = earlier.thunarDigest;
  }
}

}  // namespace ptvshell
