#pragma once
// Run-time binding of the optional automatic-correction library (Perfectly
// Clear). It only adds the auto-enhance option: when it cannot be loaded the
// option stays hidden.
//
// The library is looked for in the program's folder, else at the absolute
// path configured in the local-machine registry value "PCC_DLL_NAME" (read by
// the caller). A relative path or bare name is never loaded: the current
// folder may be a folder of downloaded pictures.
//
// Threads: loading and unloading happen on the UI thread before and after any
// batch; ApplyPerfectlyClear runs on the worker thread in between.
#include <cstdint>
#include <functional>
#include <optional>

#include <QString>

#include "core/bitmap/Bitmap32.h"

namespace ipp {

// File name of the library in the program's folder.
inline constexpr char kPerfectlyClearLibraryName[] = "libPerfectlyClearComprehensive.so";

// Registry value (local machine, key "\Software\QEL\Athentec") holding an
// absolute path of the library.
inline constexpr char kPerfectlyClearPathValue[] = "PCC_DLL_NAME";

// The message for an entry point the library lacks (entry name, library
// path), shown in a box titled kImportErrorTitle with the error icon.
inline constexpr char kImportErrorFormat[] = "Unable to import function %s in \"%s\"!";
inline constexpr char kImportErrorTitle[] = "Error";

// The image handed to the correction call: the bitmap's own pixels, top-down,
// changed in place. The colour pointers address the first pixel's red, green
// and blue bytes (its third, second and first byte).
struct PCImageDescriptor {
  int32_t width;
  int32_t height;
  int32_t rowBytes;       // width x 4
  int32_t bytesPerPixel;  // 4
  uint8_t* red;
  uint8_t* green;
  uint8_t* blue;
};

// The eighteen values of a correction call, in the library's order. Their
// meaning is the library's; the defaults are the values the batch worker
// passes. Byte values travel widened to 32 bits; value6 travels as a pointer
// to a 32-bit variable holding it.
struct PerfectlyClearArgs {
  int32_t value1 = 0;
  int32_t value2 = 0;
  uint8_t value3 = 0;
  uint8_t value4 = 1;
  int32_t value5 = 2;
  int32_t value6 = 80;
  uint8_t value7 = 1;
  int32_t value8 = 95;
  uint8_t value9 = 1;
  float value10 = 1.0f;
  uint8_t value11 = 1;
  int32_t value12 = 1;
  int32_t value13 = 110;
  uint8_t value14 = 0;
  float value15 = 1.0f;
  uint8_t value16 = 1;
  uint8_t value17 = 0;
  int32_t value18 = 0;
};

// The library's entry points (C calling convention).
using PerfectlyClearFn = int32_t (*)(PCImageDescriptor*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t*,
                                     int32_t, int32_t, int32_t, float, int32_t, int32_t, int32_t, int32_t, float,
                                     int32_t, int32_t, int32_t);
using ReleasePCLibFn = void (*)();

// Receives the text of kImportErrorFormat for the first missing entry point.
using ImportErrorReporter = std::function<void(const QString& message)>;

// Looks for the library and binds "ReleasePCLibComprehensive" and
// "_PerfectlyClearComprehensive"; returns whether it is available.
//  - The library path is kPerfectlyClearLibraryName in `programFolder`
//    (empty: the program's folder) when that file exists; otherwise the
//    registry value: `configuredPath` is its text (empty when the value is
//    missing), or nullopt when the key could not be opened, which keeps the
//    path of the previous call.
//  - A path that is empty or not absolute loads nothing.
//  - For the first entry point the library lacks, `report` gets the message;
//    the library is then freed and not available.
// May be called again: each call first releases and frees a library that an
// earlier call loaded, then repeats the whole procedure.
bool LoadPerfectlyClear(const std::optional<QString>& configuredPath, const ImportErrorReporter& report = {},
                        const QString& programFolder = QString());

bool PerfectlyClearAvailable();

// The path the last load used (empty before any).
QString PerfectlyClearPath();

// The correction call on the bitmap's pixels, changed in place; returns the
// library's result, or 0 without doing anything when the library is not
// available or the bitmap is empty.
int32_t ApplyPerfectlyClear(TBitmap32& bitmap, const PerfectlyClearArgs& args = PerfectlyClearArgs());

// Calls the library's release entry and frees it; the path is cleared.
void UnloadPerfectlyClear();

}  // namespace ipp
