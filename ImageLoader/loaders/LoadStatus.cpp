/*
 * Turns a load status into its enumerator's name as text, with "ls?" for any other value.
 */
#include "ImageLoader/loaders/LoadStatus.h"

const char* LoadStatusName(TLoadStatus status) {
  switch (status) {
    case lsFailed: return "lsFailed";
    case lsLoaded: return "lsLoaded";
    case lsInfoRead: return "lsInfoRead";
    case lsFileMissing: return "lsFileMissing";
    case lsUnsupported: return "lsUnsupported";
  }
  return "ls?";
}
