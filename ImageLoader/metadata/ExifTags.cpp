/*
 * Stores raw tags in a deque, appending through Add and searching by tag number from the newest
 * tag back.
 */
#include "ImageLoader/metadata/ExifTags.h"

TExifTag& TExifList::Add() {
  items_.emplace_back();
  return items_.back();
}

TExifTag* TExifList::FindTag(std::int32_t tag) {
  // Scanning from the back answers the last repeat of a tag.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it)
    if (it->Tag == tag) return &*it;
  return nullptr;
}

const TExifTag* TExifList::FindTag(std::int32_t tag) const {
  return const_cast<TExifList*>(this)->FindTag(tag);
}
