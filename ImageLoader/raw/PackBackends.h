#pragma once
// The image pack's decoder plug-ins, as a static table.
//
// The pack was built to load three optional decoder libraries at start-up
// ("jbiglib.dll", "imagemagick.dll", "dcrawlib.dll"). Here nothing is loaded
// at run time: each plug-in is either compiled in or absent. "dcrawlib.dll",
// the camera RAW decoder, is LibRaw; the other two have no counterpart on
// this system, so the formats only they would read are not read (loading
// such a file fails with a reason, like any other undecodable file). The
// pack's own built-in camera RAW reader is not used: camera RAW files go
// through the "dcrawlib.dll" entry alone.
#include <QString>

#include <span>

namespace pack {

struct TPackPlugin {
  const char* Name;     // the plug-in's library name, as the pack knows it
  const char* Formats;  // what it would decode, for messages
  bool Available;       // compiled into this program
};

// The plug-ins in registration order.
std::span<const TPackPlugin> PackPlugins();

// True when the plug-in is in the table, available and not switched off.
bool PackPluginAvailable(const char* name);

// Tests switch an available plug-in off (and on again) to see how loading
// behaves without it. Switching an absent one on changes nothing.
void SetPackPluginEnabled(const char* name, bool enabled);

inline constexpr char kRawPlugin[] = "dcrawlib.dll";

}  // namespace pack
