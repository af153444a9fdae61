/*
 * Binds the optional correction library at run time and keeps all its state in one function-local
 * Binding. LoadPerfectlyClear first releases any earlier binding, then picks the library path: the
 * program's folder, else the configured path, else the path kept from the previous call. It opens
 * that path, binds two entry points, and marks the binding available only when both are found.
 * ApplyPerfectlyClear hands the bitmap's own pixels to the correction entry. Release and the
 * Binding destructor both call the library's release entry before the library is freed.
 */
#include "ipp/resize/perfectly_clear.h"

#include <QFileInfo>
#include <memory>

#include "platform/dynlib.h"
#include "platform/folders.h"

namespace ipp {
namespace {

// `available` is true only between a fully successful load and the next Release; `path` outlives
// Release so that a later load can reuse it.
struct Binding {
  // At program exit a library still loaded is released as UnloadPerfectlyClear would.
  ~Binding() {
    if (available && release) release();
  }

  QString path;
  std::unique_ptr<plat::DynLib> library;
  ReleasePCLibFn release = nullptr;
  PerfectlyClearFn correct = nullptr;
  bool available = false;
};

Binding& State() {
  static Binding b;
  return b;
}

// The release entry runs while the library is still open, since its code lives there; the handle
// is reset last.
void Release(Binding& b) {
  if (b.available && b.release) b.release();
  b.available = false;
  b.release = nullptr;
  b.correct = nullptr;
  b.library.reset();
}

}  // namespace

bool LoadPerfectlyClear(const std::optional<QString>& configuredPath, const ImportErrorReporter& report,
                        const QString& programFolder) {
  Binding& b = State();
  // Release leaves `path` untouched, so when `configuredPath` is nullopt and no file lies beside
  // the program, the previous call's path is used again.
  Release(b);

  QString folder = programFolder.isEmpty() ? plat::ProgramFolder() : programFolder;
  if (!folder.endsWith('/')) folder += '/';
  const QString beside = folder + QLatin1String(kPerfectlyClearLibraryName);
  // A relative program folder fails this test, and the configured path is tried instead.
  if (beside.startsWith('/') && QFileInfo(beside).isFile()) {
    b.path = beside;
  } else if (configuredPath) {
    b.path = *configuredPath;
  }

  if (b.path.isEmpty() || !b.path.startsWith('/')) return false;
  b.library = plat::DynLib::Open(b.path);
  if (!b.library) return false;

  bool importFailed = false;
  // After the first missing entry, later lookups are skipped, so `report` is called at most once
  // per load.
  auto bind = [&](const char* name) -> void* {
    if (importFailed) return nullptr;
    void* entry = b.library->Symbol(name);
    if (!entry) {
      importFailed = true;
      if (report) report(QString::asprintf(kImportErrorFormat, name, b.path.toUtf8().constData()));
    }
    return entry;
  };
  b.release = reinterpret_cast<ReleasePCLibFn>(bind("ReleasePCLibComprehensive"));
  b.correct = reinterpret_cast<PerfectlyClearFn>(bind("_PerfectlyClearComprehensive"));
  if (importFailed) {
    Release(b);
    return false;
  }
  b.available = true;
  return true;
}

bool PerfectlyClearAvailable() { return State().available; }

QString PerfectlyClearPath() { return State().path; }

int32_t ApplyPerfectlyClear(TBitmap32& bitmap, const PerfectlyClearArgs& a) {
  const Binding& b = State();
  if (!b.available || !b.correct || bitmap.Empty()) return 0;
  uint8_t* first = reinterpret_cast<uint8_t*>(bitmap.Bits());
  // The pixel bytes sit in blue, green, red, alpha order, so red is at offset 2 and blue at offset
  // 0 of the first pixel.
  PCImageDescriptor image{bitmap.Width(), bitmap.Height(), bitmap.Width() * 4, 4, first + 2, first + 1, first};
  // value6 goes to the library through a pointer, so it is copied into a local and the caller's
  // args are never changed through it.
  int32_t value6 = a.value6;
  return b.correct(&image, a.value1, a.value2, a.value3, a.value4, a.value5, &value6, a.value7, a.value8,
                   a.value9, a.value10, a.value11, a.value12, a.value13, a.value14, a.value15, a.value16,
                   a.value17, a.value18);
}

void UnloadPerfectlyClear() {
  Binding& b = State();
  Release(b);
  // Clearing the path here, unlike Release alone, means the next load with a nullopt configured
  // path finds nothing to reuse.
  b.path.clear();
}

}  // namespace ipp
