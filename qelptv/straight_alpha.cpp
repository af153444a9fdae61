#include "qelptv/straight_alpha.h"

#include <array>
#include <cstring>

namespace qelptv {
namespace {

// ceil(2^32 / a): (n * m) >> 32 is exactly n / a, rounded down, for every
// n below 2^16, which covers c * 255 + a / 2.
constexpr std::array<uint64_t, 256> MakeReciprocals() {
  std::array<uint64_t, 256> r{};
  for (uint64_t a = 1; a < 256; ++a) r[a] = ((uint64_t{1} << 32) + a - 1) / a;
  return r;
}
constexpr std::array<uint64_t, 256> kReciprocal = MakeReciprocals();

}  // namespace

void PremultipliedRows::Settle(int y, size_t slot) {
  const uint8_t* const row = Source(y) + size_t(lo_) * 4;
  const size_t pixels = size_t(hi_ - lo_);
  tags_[slot] = y;
  states_[slot] = kOpaque;
  if (buffer_.empty()) {
    // No buffer yet, so no transparent row yet either: most likely an
    // opaque picture, which only needs the check.
    if (!k_.premultiplyRow(row, pixels, nullptr)) return;
    buffer_.assign(size_t(slots_) * size_t(rowPixels_) * 4, 0);
  }
  if (!k_.premultiplyRow(row, pixels, Buffer(slot) + size_t(lo_) * 4)) return;
  states_[slot] = kPremultiplied;
  eager_ = true;
}

const uint8_t* PremultipliedRows::Row(int y) {
  const size_t slot = size_t(y % slots_);
  if (tags_[slot] != y) {
    tags_[slot] = y;
    states_[slot] = kUnchecked;
  }
  if (states_[slot] == kUnchecked && eager_) Settle(y, slot);
  return states_[slot] == kPremultiplied ? Buffer(slot) : Source(y);
}

bool PremultipliedRows::Confirm(int y, bool opaque) {
  const size_t slot = size_t(y % slots_);
  if (tags_[slot] == y && states_[slot] != kUnchecked) return true;
  if (!opaque) return Checked(y);
  tags_[slot] = y;
  states_[slot] = kOpaque;
  return true;
}

bool PremultipliedRows::Checked(int y) {
  const size_t slot = size_t(y % slots_);
  if (tags_[slot] == y && states_[slot] != kUnchecked) return true;
  Settle(y, slot);
  return states_[slot] == kOpaque;
}

void UnpremultiplyRow(uint8_t* px, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i, px += 4) {
    const uint32_t a = px[3];
    if (a == 255) continue;
    if (a == 0) {
      std::memset(px, 0, 4);
      continue;
    }
    for (int c = 0; c < 3; ++c) {
      // Filters that overshoot can leave a colour above its alpha.
      const uint64_t n = uint64_t(px[c]) * 255 + a / 2;
      const uint64_t q = (n * kReciprocal[a]) >> 32;
      px[c] = uint8_t(q > 255 ? 255 : q);
    }
  }
}

}  // namespace qelptv
