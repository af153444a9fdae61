/*
 * Reads and sets a file's last-write time; 0 stands for an unknown date on both sides.
 */
#include "engine/saving/FileDates.h"

plat::FileTimeNs GetFileDate(const QString& path) {
  plat::FindData data;
  if (!plat::QueryFile(path, &data) || data.IsDirectory()) return 0;
  return data.modified;
}

bool SetFileDate(const QString& path, plat::FileTimeNs date) {
  if (date == 0) return false;
  return plat::SetFileTimes(path, std::nullopt, date);
}
