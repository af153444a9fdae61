#pragma once
// The record of what one registration wrote, so that removal can take away
// that and nothing else, also after registering again.
//
// A text file of lines "<kind> <percent-encoded path>[ <more>]":
//   folder <path>                      a folder registration created
//   file <path>                        a file it wrote
//   link <path>                        a symbolic link it made
//   thunar <path> created|edited <sha256 hex>
//                                      the actions file it created or changed,
//                                      and the digest of the bytes it left
// Folders are listed in the order they were created.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace ptvshell {

struct InstallManifest {
  QStringList folders;
  QStringList files;
  QStringList links;
  QString thunarFile;        // empty: Thunar's file was not touched
  bool thunarCreated = false;
  QByteArray thunarDigest;   // hex

  bool IsEmpty() const { return folders.isEmpty() && files.isEmpty() && links.isEmpty() && thunarFile.isEmpty(); }

  // Nothing when the file is missing or unreadable; unknown lines are skipped.
  static InstallManifest Load(const QString& path);
  bool Save(const QString& path) const;
  // A later registration over an earlier one: the earlier folders stay
  // "created by us", the actions file keeps whether we created it.
  void MergeEarlier(const InstallManifest& earlier);
};

}  // namespace ptvshell
