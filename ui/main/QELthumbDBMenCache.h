#pragma once
// TQELthumbDBMenCache: up to 512 small pictures kept in memory by file name,
// the least recently used dropped first; a missing one is taken from the
// desktop's thumbnail cache (the freedesktop.org thumbnail folders under
// $XDG_CACHE_HOME/thumbnails, which file managers fill). There is no
// thumbnail when that cache has none for the file, or only a stale one (its
// recorded modification time or URI differs from the file's).
//
// The loader factory asks it first in the preview mode (lmPreview), which
// the batch worker never uses. Names are compared without regard to case.
// Used by one thread at a time; it holds no lock.
#include "ImageLoader/loaders/QELImageLoaderFactory.h"
#include "core/bitmap/Bitmap32.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>

class TQELthumbDBMenCache : public TQELThumbnailSource {
 public:
  static constexpr int kDefaultCapacity = 512;
  // Thumbnails are at most this wide and high.
  static constexpr int kMaxSide = 160;

  TQELthumbDBMenCache();
  ~TQELthumbDBMenCache() override;
  TQELthumbDBMenCache(const TQELthumbDBMenCache&) = delete;
  TQELthumbDBMenCache& operator=(const TQELthumbDBMenCache&) = delete;

  // Frees every entry.
  void Clear();

  // Copies the cached (or newly extracted) thumbnail of FileName into
  // Bitmap and makes its entry the most recently used; true on success. A
  // failed extraction leaves no entry (when the cache was full, the least
  // recently used one is gone all the same).
  bool GetThumbnail(TBitmap32& Bitmap, const QString& FileName) override;

  // The desktop's thumbnail of FileName, scaled down to fit 160 x 160.
  virtual bool ExtractShellThumbnail(TBitmap32& Bitmap, const QString& FileName);

  int Count() const { return int(list_.size()); }
  // Entry names, index 0 the most recently used.
  QString Name(int Index) const { return list_.at(std::size_t(Index)).Name; }

  int Capacity = kDefaultCapacity;

 private:
  struct Entry {
    QString Name;
    std::unique_ptr<TBitmap32> Bitmap;
  };
  std::deque<Entry> list_;
};

// $XDG_CACHE_HOME/thumbnails (default ~/.cache/thumbnails).
QString DesktopThumbnailFolder();
// The URI a thumbnail records for a file: "file://" and the absolute path,
// escaped as the desktop's libraries escape it.
QByteArray DesktopThumbnailUri(const QString& AbsolutePath);
// The thumbnail's file name: the URI's MD5 in hexadecimal, ".png".
QString DesktopThumbnailName(const QByteArray& Uri);

// Settings of a thumbnail store, read at start-up and used by nothing else:
// the rows psThumbExt, psThumbPath (a trailing "/" is added to what is
// read) and psThumbQuality of the program settings.
struct TThumbStoreSettings {
  QString Ext;
  QString Path;
  std::int32_t Quality = 0;
};
TThumbStoreSettings ReadThumbStoreSettings();
