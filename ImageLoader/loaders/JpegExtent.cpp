/*
 * Finds the end of a JPEG stream piece by piece. Each Advance call resumes at pos_ over a longer
 * prefix of the same bytes. It hops over marker segments by their length fields, and after each
 * SOS it scans the entropy-coded data for the next real marker. pos_, started_, inScan_ and lost_
 * carry the walk between calls, so the caller must pass the same growing buffer each time. Once
 * lost_ is set, every later call answers 0.
 */
#include "ImageLoader/loaders/JpegExtent.h"

#include <cstring>

std::size_t TJpegExtent::Advance(const std::uint8_t* d, std::size_t available) {
  if (lost_) return 0;
  if (!started_) {
    if (available < 2) return 0;
    if (d[0] != 0xFF || d[1] != 0xD8) {
      lost_ = true;
      return 0;
    }
    started_ = true;
    pos_ = 2;
  }
  while (pos_ < available) {
    if (inScan_) {
      // Entropy-coded data: a 0xFF is a stuffed byte (00), a restart marker
      // or fill, else the next marker.
      const void* ff = std::memchr(d + pos_, 0xFF, available - pos_);
      if (!ff) {
        pos_ = available;
        return 0;
      }
      const std::size_t q = std::size_t(static_cast<const std::uint8_t*>(ff) - d);
      if (q + 1 >= available) {
        pos_ = q;
        return 0;
      }
      const std::uint8_t c = d[q + 1];
      if (c == 0x00 || (c >= 0xD0 && c <= 0xD7)) {
        pos_ = q + 2;
      } else if (c == 0xFF) {
        pos_ = q + 1;
      } else {
        inScan_ = false;
        pos_ = q;
      }
      continue;
    }
    if (d[pos_] != 0xFF) {
      lost_ = true;
      return 0;
    }
    std::size_t q = pos_;
    while (q < available && d[q] == 0xFF) ++q;  // fill bytes
    if (q >= available) return 0;
    const std::uint8_t code = d[q];
    if (code == 0xD9) return q + 1;
    if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
      pos_ = q + 1;
      continue;
    }
    if (code == 0xD8 || code == 0x00) {
      lost_ = true;
      return 0;
    }
    if (q + 2 >= available) return 0;
    // The length counts its own two bytes but not the marker byte: a segment whose code sits at
    // q=20 with length 67 moves pos_ to 88.
    const std::size_t length = std::size_t(d[q + 1]) << 8 | d[q + 2];
    if (length < 2) {
      lost_ = true;
      return 0;
    }
    pos_ = q + 1 + length;
    if (code == 0xDA) inScan_ = true;
  }
  return 0;
}
