#!/usr/bin/env bash
# Builds the program and runs it with the arguments given.
# Without a display it runs headless (Qt's offscreen platform).
set -euo pipefail
cd "$(dirname "$0")"

scripts/setup
# The build folder is shared with test.sh: a first run configures it without
# the tests, a later one keeps whatever test.sh set but its warnings as
# errors (a newer compiler's new warning must not keep anyone from the
# program), and only the program (with the library it loads) is built here.
if [ -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DPTV_WERROR=OFF >/dev/null
else
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPTV_BUILD_TESTS=OFF -DPTV_WERROR=OFF >/dev/null
fi
cmake --build build --target Resize -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi

if [ -x build/bin/Resize ]; then
  exec build/bin/Resize "$@"
fi
echo "run.sh: the program Resize is not built yet; the libraries and tests are (see README)." >&2
exit 1
