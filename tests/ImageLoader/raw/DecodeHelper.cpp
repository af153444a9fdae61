// A second program for the lock test: decodes the given file a few times
// through the image-pack loader and appends "B <pid>" when a decode begins
// and "E <pid>" when it ends to a log shared with other copies of itself.
// The decode is held open a moment so that a missing lock would show as
// interleaved lines.
//   imageloader_raw_decode_helper <log> <picture> [<times>]
#include "ImageLoader/raw/QELiemLoader.h"
#include "core/bitmap/Bitmap32.h"

#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

void Append(const char* log, const std::string& line) {
  const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const ssize_t n = ::write(fd, line.data(), line.size());
  (void)n;
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const char* log = argv[1];
  const QString picture = QString::fromLocal8Bit(argv[2]);
  const int times = argc > 3 ? std::atoi(argv[3]) : 3;
  const std::string pid = std::to_string(::getpid());
  SetPackDecodeHook([&](const QString&, bool begin) {
    Append(log, (begin ? "B " : "E ") + pid + "\n");
    if (begin) std::this_thread::sleep_for(std::chrono::milliseconds(120));
  });
  TQELiemLoader loader;
  int loaded = 0;
  for (int i = 0; i < times; ++i) {
    TBitmap32 b;
    if (loader.LoadFromFile(&b, picture, lmFull) == lsLoaded) ++loaded;
  }
  SetPackDecodeHook({});
  return loaded == times ? 0 : 1;
}
