#include "ImageLoader/metadata/ExifTags.h"

int TExifTag::ValueCount() const {
  if (auto b = Bytes()) return int(b->size());
  if (auto i = Integers()) return int(i->size());
  if (auto r = Rational()) return int(r->size() / 2);
  if (auto d = Reals()) return int(d->size());
  return 0;
}

TExifTag& TExifList::Add() {
  items_.emplace_back();
  return items_.back();
}

TExifTag* TExifList::FindTag(std::int32_t tag) {
  for (auto it = items_.rbegin(); it != items_.rend(); ++it)
    if (it->Tag == tag) return &*it;
  return nullptr;
}

const TExifTag* TExifList::FindTag(std::int32_t tag) const {
  return const_cast<TExifList*>(this)->FindTag(tag);
}
