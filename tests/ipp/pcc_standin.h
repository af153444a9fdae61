#pragma once
// What the stand-in correction library saw of its last call, for the tests.
#include <cstdint>

struct StandinCall {
  int32_t width, height, rowBytes, bytesPerPixel;
  int32_t redOffset, greenOffset;  // red and green pointers minus the blue pointer
  int32_t ints[18];                // the 18 values, floats as their bit patterns
  int32_t pointedValue;            // what the sixth value pointed at
  float floats[2];                 // values 10 and 15
  int32_t calls;
};

extern "C" {
typedef const StandinCall* (*StandinLastCallFn)();
typedef int32_t (*StandinReleaseCountFn)();
}
