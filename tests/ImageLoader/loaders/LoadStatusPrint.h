#pragma once
// Test output names a load status ("lsLoaded") instead of its number.
#include "ImageLoader/loaders/LoadStatus.h"

#include <ostream>

inline void PrintTo(TLoadStatus s, std::ostream* os) {
  switch (s) {
    case lsFailed: *os << "lsFailed"; return;
    case lsLoaded: *os << "lsLoaded"; return;
    case lsInfoRead: *os << "lsInfoRead"; return;
    case lsFileMissing: *os << "lsFileMissing"; return;
    case lsUnsupported: *os << "lsUnsupported"; return;
  }
  *os << "ls?" << int(s);
}
