/*
 * Binds the resampling library at run time from one absolute path and publishes its exports
 * through three global function pointers. LoadResizeEngine opens the library, requires the two
 * base exports, binds the optional one, and only then keeps the library and fills the pointers.
 * UnloadResizeEngine clears the pointers before freeing the library. ResizeBitmapRect reads the
 * pointers and prefers the alpha-weighted export when it is bound. A non-null g_library is what
 * marks the engine as loaded.
 */
#include "ipp/resize/ipp_resize.h"

#include <memory>
#include <mutex>

#include "platform/dynlib.h"
#include "platform/folders.h"

namespace ipp {

QelResizeBitmap32Fn ResizeBitmap32 = nullptr;
QelResizeBitmap32WithMasterAlphaFn ResizeBitmap32WithMasterAlpha = nullptr;
QelResizeBitmap32ExFn ResizeBitmap32Ex = nullptr;

namespace {

// Destroyed at program exit, which frees the library.
std::unique_ptr<plat::DynLib> g_library;

// An empty folder becomes the program's folder, and a trailing slash is added so the file name can
// be appended directly.
QString FolderWithSlash(QString folder) {
  if (folder.isEmpty()) folder = plat::ProgramFolder();
  if (!folder.endsWith('/')) folder += '/';
  return folder;
}

}  // namespace

ResizeEngineLoad LoadResizeEngine(const QString& folder, QString* error) {
  // A second call returns at once, so a different `folder` passed later is ignored.
  if (g_library) return ResizeEngineLoad::kLoaded;
  const QString path = FolderWithSlash(folder) + QLatin1String(kResizeLibraryName);
  QString why;
  std::unique_ptr<plat::DynLib> lib = plat::DynLib::Open(path, &why);
  if (!lib) {
    if (error) *error = why;
    return ResizeEngineLoad::kNotFound;
  }
  auto resize = lib->Function<QelResizeBitmap32Fn>("ResizeBitmap32");
  auto withAlpha = lib->Function<QelResizeBitmap32WithMasterAlphaFn>("ResizeBitmap32WithMasterAlpha");
  // Both base exports are required; the error names the first one that is missing, checking
  // ResizeBitmap32 first.
  if (!resize || !withAlpha) {
    if (error)
      *error = QStringLiteral("%1 lacks the export %2")
                   .arg(path, QLatin1String(resize ? "ResizeBitmap32WithMasterAlpha" : "ResizeBitmap32"));
    return ResizeEngineLoad::kMissingExport;
  }
  ResizeBitmap32Ex = lib->Function<QelResizeBitmap32ExFn>("ResizeBitmap32Ex");
  // The library is kept before the entries are filled, so no entry points into a library that is
  // about to be freed by `lib` going out of scope.
  g_library = std::move(lib);
  ResizeBitmap32 = resize;
  ResizeBitmap32WithMasterAlpha = withAlpha;
  return ResizeEngineLoad::kLoaded;
}

bool ResizeEngineLoaded() { return g_library != nullptr; }

// The entries are cleared before the library is freed, so nothing is left pointing into unloaded
// code.
void UnloadResizeEngine() {
  ResizeBitmap32 = nullptr;
  ResizeBitmap32WithMasterAlpha = nullptr;
  ResizeBitmap32Ex = nullptr;
  g_library.reset();
}

int ResizeBitmapRect(TBitmap32& dst, const TRect& dstRect, const TRect& srcRect, int interpolation,
                     const TBitmap32& src) {
  // Each entry is read once into a local, so the null check and the call use the same value.
  const QelResizeBitmap32Fn resize = ResizeBitmap32;
  const QelResizeBitmap32ExFn resizeEx = ResizeBitmap32Ex;
  if (!resize) return 0;
  // The library takes the destination rectangle as left, top, width and height, not as two
  // corners.
  const QelRect rect{dstRect.Left, dstRect.Top, dstRect.Width(), dstRect.Height()};
  std::lock_guard<TBitmap32> hold(dst);
  if (resizeEx)
    return resizeEx(src.Bits(), src.Width(), src.Height(), srcRect.Left, srcRect.Top, srcRect.Width(),
                    srcRect.Height(), dst.Bits(), dst.Width(), dst.Height(), &rect, interpolation,
                    QEL_RESIZE_ALPHA_WEIGHTED);
  return resize(src.Bits(), src.Width(), src.Height(), srcRect.Left, srcRect.Top, srcRect.Width(),
                srcRect.Height(), dst.Bits(), dst.Width(), dst.Height(), &rect, interpolation);
}

}  // namespace ipp
