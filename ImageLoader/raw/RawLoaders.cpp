/*
 * Appends the Canon loader, then the image pack loader, to the list.
 */
#include "ImageLoader/raw/RawLoaders.h"

void RegisterRawLoaders(TQELLoaderList& List) {
  List.RegisterLoader(new TQELCanonLoader, false);
  List.RegisterLoader(new TQELiemLoader, false);
}
