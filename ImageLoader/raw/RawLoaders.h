#pragma once
// What the batch worker registers from this folder.
//
// The worker's loader factory tries, in order: the JPEG library loader, the
// general loader, then the two loaders of this folder, Canon RAW and the
// image pack. RegisterRawLoaders appends those two, in that order, to a
// list that already holds the first two.
#include "ImageLoader/loaders/QELImageLoaderFactory.h"
#include "ImageLoader/raw/PackSourceProbe.h"
#include "ImageLoader/raw/QELCanonLoader.h"
#include "ImageLoader/raw/QELiemLoader.h"

void RegisterRawLoaders(TQELLoaderList& List);
