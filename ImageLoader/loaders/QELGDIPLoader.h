#pragma once
// TQELGDIPLoader: the second loader of the factory, and the writers of the
// output files.
//
// Loading: JPEG (those the JPEG library loader did not decode), BMP, GIF
// (first frame), PNG, TIFF (first page) and icons are decoded by content
// through the codec layer at their own size. EMF and WMF files are claimed by
// name but cannot be decoded on this system: they answer lsFailed with the
// reason "EMF pictures are not supported on this system".
//
// Metadata: miExif reads the EXIF items (IFD0, Exif and GPS directories of a
// JPEG, TIFF or PNG file) into Meta.Exif and Meta.ExifTags, every value of
// every item kept, and the side stream's rating and comment; the bit is left
// set, so a later loader may read EXIF again. miXmp reads the XMP packet of a
// JPEG and clears the bit when there is one.
//
// Writing: every writer encodes into memory and then replaces the target
// through a temporary file in the same folder, renamed over it only when
// complete; a failed save leaves an existing target exactly as it was and no
// file behind. The JPEG and TIFF writers copy the source's EXIF (Meta with
// HasExif) with our own EXIF writer, every tag with its type, its values and
// its directory (IFD0, Exif, GPS, interoperability; maker notes with the
// values they point to), brought up to date for the written picture: the
// current orientation (Meta.Exif.Orientation), the written pixel size, no
// thumbnail (IFD1), no tags describing the source's encoding. A tag that
// cannot be written is left out alone and named in MetadataNotes(). The JPEG writer also
// writes the source's XMP packet (Meta.Xmp), rewritten for the orientation
// and size, after the EXIF segment or, without one, after the JFIF header;
// trouble with the packet never fails the save. Meta itself is not changed.
//
// Colour: the ICC profile of the pixels (SetColorProfile; the source's, as
// the loaders read it into Meta.IccProfile) goes with them whether or not
// EXIF is copied: into JPEG (APP2), PNG (iCCP) and TIFF (tag 34675) as it
// is. BMP and GIF have no place for it: their pixels are converted to sRGB
// instead (codecs/ColorProfile.h), in a copy; a profile Little CMS cannot
// read leaves them as they are.
#include "ImageLoader/loaders/QELImageLoader.h"
#include "ImageLoader/metadata/ExifItem.h"
#include "ImageLoader/metadata/ExifWriter.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

using TColor32 = std::uint32_t;

// The picture being encoded with the property items to write into it: the
// stand-in for an encoder's bitmap object. Bitmap must outlive it and not
// change meanwhile.
struct TQELEncodeImage {
  const TBitmap32* Bitmap = nullptr;
  TExifItems Properties;  // sorted by directory and tag, one per tag
  TExifOmissions Omitted{};  // the source's tags that cannot be written
};

// Quality of the loader-interface saves.
inline constexpr int kDefaultJpegQuality = 92;

class TQELGDIPLoader : public TQELImageLoader {
 public:
  // lsInfoRead when EXIF items were found or the XMP request was handled;
  // lsFailed otherwise; lsUnsupported when the XMP request met a file that
  // could not be read or a damaged segment header.
  TLoadStatus GetInfo(TQELMetaData* Meta, const QString& FileName, TMetaInfoFlags& Flags) override;
  // ".EMF", ".GIF", ".ICO", ".JPG", ".JPE", ".JPEG", ".BMP", ".PNG", ".TIF",
  // ".TIFF", ".WMF", without regard to case.
  bool IsSupported(const QString& FileName) override;
  // lsLoaded or lsFailed; Mode is ignored (always the picture's own size).
  TLoadStatus LoadFromFile(TBitmap32* Bitmap, const QString& FileName, TLoadMode Mode) override;
  // Decodes the whole content of Stream (from position 0).
  TLoadStatus LoadFromStream(TBitmap32* Bitmap, QIODevice* Stream, TLoadMode Mode) override;
  // Always the picture's own size (scale 1), whatever the request.
  TDecodeResult Decode(TPictureSource& Source, const TDecodeRequest& Request, TBitmap32& Bitmap) override;
  TLoadStatus ReadInfo(TPictureSource& Source, TQELMetaData* Meta, TMetaInfoFlags& Flags) override;
  // JPEG of quality 92, no metadata, written from position 0 of Stream.
  TLoadStatus SaveToStream(TBitmap32* Bitmap, void* Reserved, QIODevice* Stream) override;
  // JPEG of quality 92, no metadata; creates the file's folder first.
  TLoadStatus SaveToFile(TBitmap32* Bitmap, const QString& FileName, void* Reserved) override;

  // The writers: lsLoaded when the file (or stream) was written, lsFailed
  // otherwise (a null or empty bitmap, an encoder error, a target that
  // cannot be written). Meta may be null: no metadata.
  TLoadStatus SaveJpegToFile(TBitmap32* Bitmap, TQELMetaData* Meta, const QString& FileName, int Quality);
  TLoadStatus SaveJpegToStream(TBitmap32* Bitmap, TQELMetaData* Meta, QIODevice* Stream, int Quality);
  TLoadStatus SaveBmp(TBitmap32* Bitmap, void* Reserved, const QString& FileName);
  // Pixels of alpha below 128 become the transparent palette entry, the
  // others opaque (GifOutput.h). With TransparentColor, transparency follows
  // the colour instead: every pixel whose red, green and blue equal it is
  // transparent, every other pixel opaque (the key colour of a source GIF).
  // Meta is not used.
  TLoadStatus SaveGif(TBitmap32* Bitmap, TQELMetaData* Meta, const QString& FileName,
                      std::optional<TColor32> TransparentColor = std::nullopt);
  // Alpha kept.
  TLoadStatus SavePng(TBitmap32* Bitmap, void* Reserved, const QString& FileName);
  // The EXIF directories are our own EXIF writer's, placed at the start of
  // the file (TiffOutput.h); IFD0 values a TIFF's directory cannot hold are
  // left out. Should the encoder still refuse them, the picture is written
  // without EXIF and MetadataNotes() says so.
  TLoadStatus SaveTiff(TBitmap32* Bitmap, TQELMetaData* Meta, const QString& FileName);

  // Encoding apart from writing, so that the encoding may run on another
  // thread ahead of the decision where the file goes. EncodePicture makes
  // the bytes the matching Save call would write (MetadataNotes() and
  // LastError() as that call leaves them); WriteEncoded writes them as the
  // Save call would (SetNewFilesOnly, TargetExisted()).
  enum class TWriterFormat { Bmp, Jpeg, Gif, Png, Tiff };
  TLoadStatus EncodePicture(TWriterFormat Format, TBitmap32* Bitmap, TQELMetaData* Meta, int Quality,
                            QByteArray& Out);
  TLoadStatus WriteEncoded(const QByteArray& Bytes, const QString& FileName);

  // The EXIF of Meta, prepared for Image's picture, as Image's property
  // items; nothing when Meta is null or has no EXIF.
  void WriteExif(TQELEncodeImage* Image, const TQELMetaData* Meta);

  // The ICC profile the pixels of the following saves are in; empty (the
  // default) for sRGB.
  void SetColorProfile(const QByteArray& Profile) { colorProfile_ = Profile; }
  const QByteArray& ColorProfile() const { return colorProfile_; }

  // Why the last writer call failed, in English (empty after a success).
  const QString& LastError() const { return lastError_; }
  // What of the source's metadata the last writer call left out of its
  // output, one line per tag in English ("GPS tag 0x0005: ..."); empty when
  // everything was copied.
  const QStringList& MetadataNotes() const { return metadataNotes_; }
  // What of the source's metadata the last writer call mended on the way,
  // one line per tag in English ("MakerNote: ..."); empty for nothing.
  const QStringList& MetadataRepairs() const { return metadataRepairs_; }

  // On: the file writers only create new files. A target that exists when
  // the written file is to be renamed into place (another program took the
  // name meanwhile) is left alone, and the save fails with TargetExisted().
  void SetNewFilesOnly(bool on) { newFilesOnly_ = on; }
  // The last file writer call failed because its target had appeared.
  bool TargetExisted() const { return targetExisted_; }

 private:
  QString lastError_;
  QStringList metadataNotes_;
  QStringList metadataRepairs_;
  bool newFilesOnly_ = false;
  bool targetExisted_ = false;
  QByteArray colorProfile_;
};
