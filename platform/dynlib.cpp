/*
 * Opens shared libraries by absolute path only, and closes each handle when its DynLib is
 * destroyed. RTLD_NOW resolves every symbol at open time, so a library with an unresolved
 * dependency fails in Open rather than at a later call.
 */
#include "platform/dynlib.h"

#include <dlfcn.h>

namespace plat {

std::unique_ptr<DynLib> DynLib::Open(const QString& absolutePath, QString* error) {
  if (!absolutePath.startsWith('/')) {
    if (error) *error = QStringLiteral("refused to load \"%1\": not an absolute path").arg(absolutePath);
    return nullptr;
  }
  // Clears any stale dlerror text, so the text read after a failure belongs to this dlopen.
  dlerror();
  void* h = ::dlopen(absolutePath.toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    if (error) {
      const char* e = dlerror();
      *error = e ? QString::fromUtf8(e) : QStringLiteral("cannot load \"%1\"").arg(absolutePath);
    }
    return nullptr;
  }
  return std::unique_ptr<DynLib>(new DynLib(h, absolutePath));
}

DynLib::~DynLib() {
  if (handle_) ::dlclose(handle_);
}

void* DynLib::Symbol(const char* name) const {
  if (!handle_ || !name) return nullptr;
  return ::dlsym(handle_, name);
}

}  // namespace plat
