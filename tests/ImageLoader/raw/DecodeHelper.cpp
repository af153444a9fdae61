// A second program for the lock test: decodes the given file a few times
// through the image-pack loader, each decode a turn under the loader's lock
// noted in a log shared with the other copies of itself
// (tests/platform/lock_turns.h): a missing lock shows as interleaved turns.
//   imageloader_raw_decode_helper <log> <picture> <times> <copies>
#include "ImageLoader/raw/QELiemLoader.h"
#include "core/bitmap/Bitmap32.h"
#include "tests/platform/lock_turns.h"

#include <QString>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string log = argv[1];
  const QString picture = QString::fromLocal8Bit(argv[2]);
  const int times = std::atoi(argv[3]);
  const int copies = std::atoi(argv[4]);
  SetPackDecodeHook([&](const QString&, bool begin) {
    locktest::Note(log, begin ? 'B' : 'E');
    if (begin) locktest::MeetTheOthers(log, copies);
  });
  TQELiemLoader loader;
  int loaded = 0;
  for (int i = 0; i < times; ++i) {
    TBitmap32 b;
    if (loader.LoadFromFile(&b, picture, lmFull) == lsLoaded) ++loaded;
  }
  SetPackDecodeHook({});
  locktest::Note(log, 'D');
  return loaded == times ? 0 : 1;
}
