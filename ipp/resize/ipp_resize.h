#pragma once
// Run-time binding of the resampling library libqelptv.so.
//
// The library is loaded once at start-up from the program's own folder (never
// by bare name, so no search path or current folder can plant one) and its
// two resize exports are bound. The program cannot work without it: the main
// window checks ResizeBitmap32 and closes the program when it is null.
//
// Threads: loading and unloading happen on the UI thread before and after any
// batch; the entries are only read in between, from any thread.
#include <QString>

#include "core/bitmap/Bitmap32.h"
#include "core/bitmap/Rect.h"
#include "qelptv/qelptv.h"

namespace ipp {

// File name of the library in the program's folder.
inline constexpr char kResizeLibraryName[] = "libqelptv.so";

// The bound exports; null while the library is not loaded.
extern QelResizeBitmap32Fn ResizeBitmap32;
extern QelResizeBitmap32WithMasterAlphaFn ResizeBitmap32WithMasterAlpha;
// Optional: an older library without it still loads, and the program's
// call then filters the alpha byte like the colours.
extern QelResizeBitmap32ExFn ResizeBitmap32Ex;

enum class ResizeEngineLoad {
  kLoaded,         // loaded now, or already loaded before
  kNotFound,       // no loadable library: entries stay null
  kMissingExport,  // the library lacks an export: start-up must stop
};

// Loads the library from `folder` (an absolute folder; empty: the program's
// folder) and binds "ResizeBitmap32" and "ResizeBitmap32WithMasterAlpha",
// and "ResizeBitmap32Ex" when the library has it.
// Does nothing when already loaded. On failure the entries stay null and
// `error`, when given, says why (for kMissingExport it names the export).
ResizeEngineLoad LoadResizeEngine(const QString& folder = QString(), QString* error = nullptr);

bool ResizeEngineLoaded();

// Clears the entries and frees the library. Runs by itself at program exit
// when not called before.
void UnloadResizeEngine();

// The program's one call of the library: srcRect of src resampled into
// dstRect of dst with the interpolation code (1, 2, 4, 8, 16). A bitmap's
// alpha is straight, so colours are weighted by it where the library can
// (ResizeBitmap32Ex): transparent pixels then lend no colour to the edges
// of what is visible. Holds dst's lock for the call. Returns the library's result (1 done, 0 refused), or 0
// without the library; the program does not examine it.
int ResizeBitmapRect(TBitmap32& dst, const TRect& dstRect, const TRect& srcRect, int interpolation,
                     const TBitmap32& src);

}  // namespace ipp
