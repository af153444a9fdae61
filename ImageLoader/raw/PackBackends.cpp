/*
 * Keeps the fixed plug-in table beside one atomic switch-off flag per entry; a plug-in counts as
 * available only when its entry is compiled in and its flag is clear, so switching an absent one
 * on never makes it usable.
 */
#include "ImageLoader/raw/PackBackends.h"

#include <array>
#include <atomic>
#include <cstring>

namespace pack {

namespace {

constexpr std::array<TPackPlugin, 3> kPlugins{{
    {"jbiglib.dll", "JBIG", false},
    {"imagemagick.dll", "ImageMagick formats", false},
    {kRawPlugin, "camera RAW", true},
}};

std::array<std::atomic<bool>, kPlugins.size()> gDisabled{};

// A null name matches no entry and gives -1.
int IndexOf(const char* name) {
  for (std::size_t i = 0; i < kPlugins.size(); ++i)
    if (name && std::strcmp(kPlugins[i].Name, name) == 0) return int(i);
  return -1;
}

}  // namespace

std::span<const TPackPlugin> PackPlugins() { return kPlugins; }

bool PackPluginAvailable(const char* name) {
  const int i = IndexOf(name);
  return i >= 0 && kPlugins[std::size_t(i)].Available && !gDisabled[std::size_t(i)];
}

void SetPackPluginEnabled(const char* name, bool enabled) {
  const int i = IndexOf(name);
  if (i >= 0) gDisabled[std::size_t(i)] = !enabled;
}

}  // namespace pack
