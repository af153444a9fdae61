#pragma once
// The loader factory: an ordered list of loaders that owns them, and the
// entry points that turn a picture into pixels and metadata: LoadPicture,
// which takes an open picture source and an explicit decode request and
// answers a decode result, and LoadImage, its plain form by file name and
// load mode.
//
// The order of registration is the order of trial: the first loader that
// decodes the picture wins it, and every loader that supports the file is
// asked in turn for metadata, each serving what it can and clearing the
// request bits it served. A loader registered twice is tried twice.
//
// The list may be owned by its user (a TQELLoaderList object) or be the one
// global list (LoaderList(), RegisterLoader, LoadImage). Neither is locked:
// fill a list before a worker thread starts using it.
#include "ImageLoader/loaders/QELImageLoader.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// Where the preview mode looks first (the shell thumbnail cache). None is
// installed in this system, so lmPreview goes straight to the loaders'
// LoadPreview.
class TQELThumbnailSource {
 public:
  virtual ~TQELThumbnailSource() = default;
  // True when Bitmap now holds a thumbnail of FileName.
  virtual bool GetThumbnail(TBitmap32& Bitmap, const QString& FileName) = 0;
};

class TQELLoaderList {
 public:
  TQELLoaderList() = default;
  ~TQELLoaderList();
  TQELLoaderList(const TQELLoaderList&) = delete;
  TQELLoaderList& operator=(const TQELLoaderList&) = delete;

  // Appends Loader; the list owns it from then on. IsDefault has no effect.
  // A null Loader is ignored.
  void RegisterLoader(TQELImageLoader* Loader, bool IsDefault = false);
  void RegisterLoader(std::unique_ptr<TQELImageLoader> Loader, bool IsDefault = false);
  // Frees every loader.
  void Clear();
  int Count() const { return int(loaders_.size()); }
  TQELImageLoader* Loader(int Index) const { return loaders_.at(std::size_t(Index)).get(); }

  // Not owned; null (the default) for none.
  void SetThumbnailSource(TQELThumbnailSource* Source) { thumbs_ = Source; }

  // Loads a picture source through the list, every loader reading the same
  // source (the file is opened once, read once).
  //
  // Bitmap may be null (metadata only), Meta may be null (pixels only).
  // - Nothing but a folder at the source's name: Status lsFileMissing; neither
  //   Bitmap nor Meta is touched.
  // - Otherwise Meta is cleared (ReadFlags 0) and the loaders are tried in
  //   order. On return Meta.ReadFlags holds the requested bits that were
  //   served; Bitmap holds the picture, or is empty (0 x 0) when no loader
  //   decoded it.
  // - Status with a bitmap: lsLoaded when a loader decoded it; otherwise the
  //   answer of the last loader asked (lsUnsupported when it does not support
  //   the file, lsFailed when it does and failed); lsFailed with no loaders.
  //   Without a bitmap: the metadata answer of the last loader.
  // - Scale and the stored size: those of the loader that decoded it; so is
  //   the ICC profile, which also goes into Meta.IccProfile.
  // - Reason: why the picture was not loaded ("file not found", "\".xyz\"
  //   files are not supported", the decoder's reason); for a damaged picture
  //   that still loaded (Damaged), what was wrong with it; empty otherwise.
  // No exception leaves LoadPicture.
  TDecodeResult LoadPicture(TPictureSource& Source, const TDecodeRequest& Request, TBitmap32* Bitmap,
                            TQELMetaData* Meta, TMetaInfoFlags InfoFlags);
  // See the free function below.
  TLoadStatus LoadImage(TBitmap32* Bitmap, TQELMetaData* Meta, const QString& FileName, TLoadMode Mode,
                        TMetaInfoFlags InfoFlags, QString* Reason = nullptr);

 private:
  std::vector<std::unique_ptr<TQELImageLoader>> loaders_;
  TQELThumbnailSource* thumbs_ = nullptr;
};

// The global list (created empty on first use, freed at exit).
TQELLoaderList& LoaderList();

// LoaderList().RegisterLoader(Loader, IsDefault).
void RegisterLoader(TQELImageLoader* Loader, bool IsDefault = false);

// LoaderList().LoadPicture of FileName with the request of Mode alone: the
// status, and the reason in Reason (optional).
TLoadStatus LoadImage(TBitmap32* Bitmap, TQELMetaData* Meta, const QString& FileName, TLoadMode Mode,
                      TMetaInfoFlags InfoFlags, QString* Reason = nullptr);

