#pragma once
// The file-name extensions of the picture formats, in one table that the
// program (its format table, folder scans, open dialog) and the
// file-manager extension (its menu entry and the types it offers to open)
// both read, so that what one takes the other takes too.
//
// Extensions are lower case with their dot. Each group is one kind of file
// as the format table knows it; `Read` tells whether the program decodes
// it. MIME types are those of the shared MIME database (and newer names of
// it) for the group's files.
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>
#include <span>

enum class TExtensionGroup : std::uint8_t {
  Bmp,
  Jpeg,
  Gif,
  Png,
  Tiff,
  Targa,
  Photoshop,
  CanonCrw,
  CanonCr2,
  CameraRaw,
  Icon,
  Jpeg2000,
  PhotoCd,
  Emf,
  Wmf,
  LegacyRaster,
};

struct TExtensionGroupInfo {
  TExtensionGroup Group;
  std::span<const char* const> Extensions;
  std::span<const char* const> MimeTypes;
  bool Read;  // the program decodes files of this group
};

// The table itself, for tables built at compile time from it.
namespace picture_extensions_data {
inline constexpr const char* kBmp[] = {".bmp"};
inline constexpr const char* kJpeg[] = {".jpg", ".jpeg", ".jpe", ".jfif"};
inline constexpr const char* kGif[] = {".gif"};
// Animated PNG files are PNG files whose first frame every PNG reader shows.
inline constexpr const char* kPng[] = {".png", ".apng"};
inline constexpr const char* kTiff[] = {".tif", ".tiff"};
inline constexpr const char* kTarga[] = {".tga"};
inline constexpr const char* kPhotoshop[] = {".psd"};
inline constexpr const char* kCanonCrw[] = {".crw"};
inline constexpr const char* kCanonCr2[] = {".cr2"};
inline constexpr const char* kCameraRaw[] = {".nef", ".mrw", ".pef", ".srf", ".dng", ".raf", ".orf", ".arw",
                                      ".sr2", ".mef", ".rw2", ".cr3", ".srw", ".x3f", ".iiq", ".3fr",
                                      ".dcr", ".kdc", ".nrw", ".rwl", ".erf"};
inline constexpr const char* kIcon[] = {".ico", ".cur"};
// JP2 files and bare codestreams.
inline constexpr const char* kJpeg2000[] = {".jp2", ".j2k", ".j2c", ".jpf", ".jpx"};
inline constexpr const char* kPhotoCd[] = {".pcd"};
inline constexpr const char* kEmf[] = {".emf"};
inline constexpr const char* kWmf[] = {".wmf"};
inline constexpr const char* kLegacy[] = {".rpf", ".bga", ".pic", ".sgi", ".cut", ".pal"};

inline constexpr const char* kBmpMime[] = {"image/bmp"};
inline constexpr const char* kJpegMime[] = {"image/jpeg"};
inline constexpr const char* kGifMime[] = {"image/gif"};
inline constexpr const char* kPngMime[] = {"image/png", "image/apng"};
inline constexpr const char* kTiffMime[] = {"image/tiff"};
inline constexpr const char* kTargaMime[] = {"image/x-tga"};
inline constexpr const char* kPhotoshopMime[] = {"image/vnd.adobe.photoshop"};
inline constexpr const char* kCanonCrwMime[] = {"image/x-canon-crw"};
inline constexpr const char* kCanonCr2Mime[] = {"image/x-canon-cr2"};
inline constexpr const char* kCameraRawMime[] = {
    "image/x-nikon-nef",  "image/x-minolta-mrw", "image/x-pentax-pef",  "image/x-sony-srf",
    "image/x-adobe-dng",  "image/x-fuji-raf",    "image/x-olympus-orf", "image/x-sony-arw",
    "image/x-sony-sr2",   "image/x-panasonic-rw2", "image/x-canon-cr3", "image/x-samsung-srw",
    "image/x-sigma-x3f",  "image/x-kodak-dcr",   "image/x-kodak-kdc",   "image/x-nikon-nrw"};
inline constexpr const char* kIconMime[] = {"image/vnd.microsoft.icon", "image/x-win-bitmap"};
inline constexpr const char* kJpeg2000Mime[] = {"image/jp2", "image/jpx", "image/x-jp2-codestream"};
inline constexpr const char* kPhotoCdMime[] = {"image/x-photo-cd"};
inline constexpr const char* kEmfMime[] = {"image/emf"};
inline constexpr const char* kWmfMime[] = {"image/wmf"};


inline constexpr std::array kGroups{
    TExtensionGroupInfo{TExtensionGroup::Bmp, kBmp, kBmpMime, true},
    TExtensionGroupInfo{TExtensionGroup::Jpeg, kJpeg, kJpegMime, true},
    TExtensionGroupInfo{TExtensionGroup::Gif, kGif, kGifMime, true},
    TExtensionGroupInfo{TExtensionGroup::Png, kPng, kPngMime, true},
    TExtensionGroupInfo{TExtensionGroup::Tiff, kTiff, kTiffMime, true},
    TExtensionGroupInfo{TExtensionGroup::Targa, kTarga, kTargaMime, true},
    TExtensionGroupInfo{TExtensionGroup::Photoshop, kPhotoshop, kPhotoshopMime, true},
    TExtensionGroupInfo{TExtensionGroup::CanonCrw, kCanonCrw, kCanonCrwMime, true},
    TExtensionGroupInfo{TExtensionGroup::CanonCr2, kCanonCr2, kCanonCr2Mime, true},
    TExtensionGroupInfo{TExtensionGroup::CameraRaw, kCameraRaw, kCameraRawMime, true},
    TExtensionGroupInfo{TExtensionGroup::Icon, kIcon, kIconMime, true},
    TExtensionGroupInfo{TExtensionGroup::Jpeg2000, kJpeg2000, kJpeg2000Mime, true},
    TExtensionGroupInfo{TExtensionGroup::PhotoCd, kPhotoCd, kPhotoCdMime, false},
    TExtensionGroupInfo{TExtensionGroup::Emf, kEmf, kEmfMime, false},
    TExtensionGroupInfo{TExtensionGroup::Wmf, kWmf, kWmfMime, false},
    TExtensionGroupInfo{TExtensionGroup::LegacyRaster, kLegacy, {}, false},
};

}  // namespace picture_extensions_data

// Every group, in the format table's order.
std::span<const TExtensionGroupInfo> ExtensionGroups();
constexpr const TExtensionGroupInfo& ExtensionGroupInfo(TExtensionGroup group) {
  for (const TExtensionGroupInfo& g : picture_extensions_data::kGroups)
    if (g.Group == group) return g;
  return picture_extensions_data::kGroups.back();
}

// Every extension the program reads, in table order.
const QStringList& ReadPictureExtensions();
// The MIME types of every group the program reads, each once, in table
// order.
const QStringList& ReadPictureMimeTypes();
// Whether `lowerExtension` (lower case, with its dot) is one the program
// reads.
bool IsReadPictureExtension(QStringView lowerExtension);
