// ptvshell64-regsvr: registers the file-manager extension, or removes it,
// by loading the library and calling its registration entry points.
//
//   ptvshell64-regsvr [-u] [--prefix DIR] [LIBRARY]
//
// -u removes instead of registering. Without --prefix the registration is the
// current user's; with it, every user's: the files go below DIR and the
// machine's registry is written (which needs the rights to do both).
// LIBRARY defaults to libPtvShell64.so beside this program.
#include "platform/dynlib.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "shell64/ptvshell64/ComTypes.h"
#include "shell64/ptvshell64/Identifiers.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

using ptvcom::HRESULT;

int Usage() {
  std::fprintf(stderr, "usage: ptvshell64-regsvr [-u] [--prefix DIR] [LIBRARY]\n");
  return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  bool remove = false;
  QString prefix, library;
  for (int i = 1; i < argc; ++i) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    if (a == u"-u") remove = true;
    else if (a == u"--prefix" && i + 1 < argc) prefix = QString::fromLocal8Bit(argv[++i]);
    else if (a.startsWith(u'-') || !library.isEmpty()) return Usage();
    else library = a;
  }
  if (library.isEmpty()) library = plat::ProgramFolder() + QString::fromUtf16(ptvshell::kLibraryFileName);
  library = QFileInfo(library).absoluteFilePath();
  if (!prefix.isEmpty()) prefix = QDir::cleanPath(QFileInfo(prefix).absoluteFilePath());

  QString error;
  const std::unique_ptr<plat::DynLib> lib = plat::DynLib::Open(library, &error);
  if (!lib) {
    std::fprintf(stderr, "ptvshell64-regsvr: %s\n", error.toLocal8Bit().constData());
    return 1;
  }
  HRESULT hr;
  if (prefix.isEmpty()) {
    const auto fn = lib->Function<HRESULT (*)()>(remove ? "DllUnregisterServer" : "DllRegisterServer");
    if (!fn) {
      std::fprintf(stderr, "ptvshell64-regsvr: %s has no registration entry point\n", library.toLocal8Bit().constData());
      return 1;
    }
    hr = fn();
  } else {
    const auto fn = lib->Function<HRESULT (*)(int, const char16_t*)>("DllInstall");
    if (!fn) {
      std::fprintf(stderr, "ptvshell64-regsvr: %s cannot be installed for every user\n",
                   library.toLocal8Bit().constData());
      return 1;
    }
    hr = fn(remove ? 0 : 1, reinterpret_cast<const char16_t*>(prefix.utf16()));
  }
  if (ptvcom::Failed(hr)) {
    const int err = ptvcom::ErrnoFromHResult(hr);
    std::fprintf(stderr, "ptvshell64-regsvr: %s failed: %s (0x%08x)\n", remove ? "removal" : "registration",
                 err ? plat::ErrorText(err).toLocal8Bit().constData() : "see the error code",
                 unsigned(hr));
    return 1;
  }
  std::printf("%s %s %s.\n", remove ? "Removed" : "Registered", library.toLocal8Bit().constData(),
              prefix.isEmpty() ? "for the current user" : qPrintable(QStringLiteral("for every user under ") + prefix));
  return 0;
}
