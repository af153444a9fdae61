#pragma once
// Run-time loading of shared libraries.
//
// Only absolute paths are accepted: a library is never looked up by bare
// name, through the system search order or in the current folder, so a
// folder of downloaded files cannot plant one.
#include <QString>

#include <memory>

namespace plat {

class DynLib {
 public:
  // Opens the library at an absolute path. On failure returns null and, when
  // `error` is given, a readable reason (relative path refused, dlerror text).
  static std::unique_ptr<DynLib> Open(const QString& absolutePath, QString* error = nullptr);

  ~DynLib();
  DynLib(const DynLib&) = delete;
  DynLib& operator=(const DynLib&) = delete;

  // Address of an exported symbol, or null.
  void* Symbol(const char* name) const;

  template <typename Fn>
  Fn Function(const char* name) const {
    return reinterpret_cast<Fn>(Symbol(name));
  }

  const QString& Path() const { return path_; }

 private:
  DynLib(void* handle, QString path) : handle_(handle), path_(std::move(path)) {}
  void* handle_;
  QString path_;
};

}  // namespace plat
