/*
 * Finds a thumbnail that the desktop already keeps for a file, following the freedesktop thumbnail
 * cache layout, and keeps recent results in a most-recently-used list. GetThumbnail looks a name
 * up case-insensitively and moves a hit to the front. On a miss it takes a new entry or the oldest
 * one and fills it through ExtractShellThumbnail. That method builds the file's URI and hashes it
 * into the cache file name. It tries the size folders from smallest up and accepts a PNG only when
 * its Thumb::URI and Thumb::MTime texts match the file, then shrinks the picture to kMaxSide.
 */
#include "ui/main/QELthumbDBMenCache.h"

#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/Codec.h"
#include "core/settings/ProgramSettings.h"
#include "platform/files.h"
#include "platform/names.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Thumbnails of the four sizes, smallest first; the largest is 1024 x 1024.
const char* const kSizeFolders[] = {"normal", "large", "x-large", "xx-large"};
// Limits per thumbnail: 32 << 20 = 33,554,432 bytes read, and 1024 * 1024 pixels decoded, the size
// of the largest folder.
constexpr std::uint64_t kMaxThumbnailFileBytes = 32u << 20;
constexpr std::int64_t kMaxThumbnailPixels = 1024 * 1024;

// PNG stores chunk lengths big-endian: the bytes 00 00 01 02 give 258.
std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

// A text value of a PNG's tEXt (or uncompressed iTXt) chunks before the
// image data; nothing when absent.
bool PngText(const std::vector<std::uint8_t>& png, const char* key, QByteArray& value) {
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) return false;
  const std::size_t keyLength = std::strlen(key);
  std::size_t at = 8;
  // Each chunk has a 4-byte length, a 4-byte type, its data and a 4-byte CRC, so 12 bytes must
  // remain beyond the data.
  while (png.size() - at >= 12) {
    const std::uint32_t length = Be32(png.data() + at);
    const char* type = reinterpret_cast<const char*>(png.data() + at + 4);
    // The comparison is made against the bytes left, so at + 12 + length is never computed past
    // the buffer.
    if (length > png.size() - at - 12) return false;
    const QByteArray data(reinterpret_cast<const char*>(png.data() + at + 8), qsizetype(length));
    // Only the text chunks placed before the image data are searched.
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return false;
    const bool text = std::memcmp(type, "tEXt", 4) == 0, itxt = std::memcmp(type, "iTXt", 4) == 0;
    // The key must be followed by its NUL, so a longer keyword that starts with the key does not
    // match.
    if ((text || itxt) && data.size() > qsizetype(keyLength) && data.startsWith(QByteArray(key)) &&
        data[qsizetype(keyLength)] == '\0') {
      QByteArray rest = data.mid(qsizetype(keyLength) + 1);
      if (itxt) {
        // Compression flag and method, language tag, translated keyword.
        if (rest.size() < 2 || rest[0] != '\0') return false;
        rest = rest.mid(2);
        // The language tag and the translated keyword each end at a NUL.
        for (int skip = 0; skip < 2; ++skip) {
          const qsizetype zero = rest.indexOf('\0');
          if (zero < 0) return false;
          rest = rest.mid(zero + 1);
        }
      }
      value = rest;
      return true;
    }
    // The next chunk starts after the data and CRC: a length of 20 moves at forward by 32.
    at += 12 + std::size_t(length);
  }
  return false;
}

// For example, 1024 x 768 with maxSide 256 gives scale = min(0.25, 0.333) = 0.25, so the result is
// 256 x 192; false means the smaller bitmap could not be sized.
bool ShrinkToFit(TBitmap32& picture, int maxSide) {
  const int w = picture.Width(), h = picture.Height();
  if (w <= maxSide && h <= maxSide) return true;
  const double scale = std::min(double(maxSide) / w, double(maxSide) / h);
  // A very thin picture keeps at least one pixel: 4000 x 2 at 256 would round its height to 0.
  const int nw = std::max(1, int(w * scale + 0.5)), nh = std::max(1, int(h * scale + 0.5));
  TBitmap32 small;
  if (!small.SetSize(nw, nh)) return false;
  picture.Resampler = TResampler::KernelResampler(TKernelKind::Box);
  picture.DrawMode = TDrawMode::dmOpaque;
  picture.DrawTo(small, TRect{0, 0, nw, nh});
  picture = std::move(small);
  return true;
}

}  // namespace

QString DesktopThumbnailFolder() {
  QString base = qEnvironmentVariable("XDG_CACHE_HOME");
  // A relative XDG_CACHE_HOME is not used, so the folder falls back to ~/.cache.
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.cache");
  return base + QStringLiteral("/thumbnails");
}

QByteArray DesktopThumbnailUri(const QString& AbsolutePath) {
  // Letters, digits and these marks are copied; every other UTF-8 byte, '%' included, becomes %XX
  // in upper-case hex, so a space becomes %20 and "é" becomes %C3%A9.
  static const char kKept[] = "!$&'()*+,-./:=@_~";
  QByteArray uri("file://");
  for (const char c : AbsolutePath.toUtf8()) {
    const auto u = std::uint8_t(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
        (u != 0 && std::strchr(kKept, c))) {
      uri += c;
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[u >> 4];
      uri += kHex[u & 15];
    }
  }
  return uri;
}

QString DesktopThumbnailName(const QByteArray& Uri) {
  // The file name is the MD5 of the URI as 32 lower-case hex digits, followed by ".png".
  return QString::fromLatin1(QCryptographicHash::hash(Uri, QCryptographicHash::Md5).toHex()) +
         QStringLiteral(".png");
}

TQELthumbDBMenCache::TQELthumbDBMenCache() = default;

TQELthumbDBMenCache::~TQELthumbDBMenCache() { Clear(); }

void TQELthumbDBMenCache::Clear() { list_.clear(); }

bool TQELthumbDBMenCache::GetThumbnail(TBitmap32& Bitmap, const QString& FileName) {
  const auto found = std::find_if(list_.begin(), list_.end(), [&](const Entry& e) {
    return e.Name.compare(FileName, Qt::CaseInsensitive) == 0;
  });
  if (found != list_.end()) {
    Entry hit = std::move(*found);
    list_.erase(found);
    list_.push_front(std::move(hit));
    return Bitmap.Assign(*list_.front().Bitmap);
  }
  // A new entry in front: a new bitmap while there is room, else the least
  // recently used entry's.
  if (int(list_.size()) < std::max(1, Capacity)) {
    list_.push_front(Entry{FileName, std::make_unique<TBitmap32>()});
  } else {
    // The least recently used entry is reused together with its bitmap and renamed.
    Entry last = std::move(list_.back());
    list_.pop_back();
    last.Name = FileName;
    list_.push_front(std::move(last));
  }
  Entry& entry = list_.front();
  bool ok = false;
  try {
    ok = ExtractShellThumbnail(*entry.Bitmap, FileName) && !entry.Bitmap->Empty();
  } catch (...) {
    ok = false;
  }
  if (ok && Bitmap.Assign(*entry.Bitmap)) return true;
  // A failed entry is removed, so the next call tries the file again.
  list_.pop_front();
  return false;
}

bool TQELthumbDBMenCache::ExtractShellThumbnail(TBitmap32& Bitmap, const QString& FileName) {
  const QString path = QFileInfo(FileName).absoluteFilePath();
  plat::FindData facts;
  if (path.isEmpty() || !plat::QueryFile(path, &facts) || facts.IsDirectory()) return false;
  const QByteArray uri = DesktopThumbnailUri(path);
  // Dividing the modification time by 1,000,000,000 gives whole seconds as a decimal string, which
  // is compared with Thumb::MTime.
  const QByteArray mtime = QByteArray::number(facts.modified / 1000000000);
  const QString name = DesktopThumbnailName(uri);
  // The first folder with a readable, matching and decodable thumbnail wins; any other failure
  // moves on to the next size.
  for (const char* size : kSizeFolders) {
    const QString thumb = DesktopThumbnailFolder() + u'/' + QLatin1String(size) + u'/' + name;
    std::vector<std::uint8_t> png;
    if (!codecs::ReadFileBytes(plat::SystemName(thumb).toStdString(), png, kMaxThumbnailFileBytes)) continue;
    QByteArray recordedUri, recordedTime;
    // A differing URI or time means the thumbnail belongs to another file or to an older state of
    // this one.
    if (!PngText(png, "Thumb::URI", recordedUri) || recordedUri != uri) continue;
    if (!PngText(png, "Thumb::MTime", recordedTime) || recordedTime.trimmed() != mtime) continue;
    TBitmap32 picture;
    codecs::DecodeOptions options;
    options.maxPixels = kMaxThumbnailPixels;
    if (!codecs::DecodeImage(png.data(), png.size(), picture, options)) continue;
    // If shrinking fails, the search ends instead of trying larger sizes.
    if (!ShrinkToFit(picture, kMaxSide)) return false;
    return Bitmap.Assign(picture);
  }
  return false;
}

TThumbStoreSettings ReadThumbStoreSettings() {
  TThumbStoreSettings s;
  s.Ext = ReadProgramText(psThumbExt);
  s.Path = ReadProgramText(psThumbPath);
  // With the slash added, file names can be appended directly; an empty path becomes "/".
  if (!s.Path.endsWith(u'/')) s.Path += u'/';
  s.Quality = ReadProgramNumber(psThumbQuality);
  return s;
}
