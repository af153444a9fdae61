/*
 * Finds the program from two machine registry values, then beside the module file, accepting only
 * an absolute path to an existing non-folder.
 */
#include "shell64/ptvshell64/ProgramPath.h"

#include "platform/files.h"
#include "platform/registry.h"
#include "shell64/ptvshell64/Identifiers.h"

namespace ptvshell {
namespace {

bool IsProgramFile(const QString& path) {
  plat::FindData fd;
  return path.startsWith(u'/') && plat::QueryFile(path, &fd) && !fd.IsDirectory();
}

}  // namespace

bool FindProgramPath(const QString& moduleFile, QString* exePath) {
  exePath->clear();
  // The first string value naming such a file wins; a missing value, another type or a missing
  // file falls through.
  for (const char16_t* key : {u"SOFTWARE\\Qel", u"SOFTWARE\\Wow6432Node\\Qel"}) {
    const auto value =
        plat::Registry::ReadValue(plat::RegRoot::LocalMachine, QString::fromUtf16(key), QStringLiteral("Pictavo"));
    if (value && value->type == plat::RegType::String && IsProgramFile(value->text)) {
      *exePath = value->text;
      return true;
    }
  }
  const qsizetype slash = moduleFile.lastIndexOf(u'/');
  // E.g. "/opt/x/lib.so" gives "/opt/x/Resize"; a module path without '/', empty included, gives
  // false.
  if (slash < 0) return false;
  *exePath = moduleFile.left(slash + 1) + QString::fromUtf16(kProgramFileName);
  return IsProgramFile(*exePath);
}

}  // namespace ptvshell
