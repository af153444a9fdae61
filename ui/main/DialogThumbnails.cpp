#include "ui/main/DialogThumbnails.h"

#include "ImageLoader/codecs/Codec.h"
#include "core/bitmap/Bitmap32.h"
#include "core/gui/QtImage.h"
#include "ui/main/ImageList.h"
#include "ui/main/QELthumbDBMenCache.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QImageReader>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QTreeView>

#include <algorithm>
#include <cmath>

namespace {

// Made on the fly, a picture is decoded no larger than this many pixels
// (JPEGs shrink in the decoder; other formats are refused beyond it).
constexpr int64_t kMaxDecodePixels = 50'000'000;
// Two threads keep the dialog responsive while a screenful is made.
constexpr int kThreads = 2;

QImage Fit(const QImage& image, int side) {
  if (image.isNull()) return {};
  if (image.width() <= side && image.height() <= side) return image;
  return image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

TThumbnailModel::TThumbnailModel(QObject* parent) : QIdentityProxyModel(parent) { pool_.setMaxThreadCount(kThreads); }

TThumbnailModel::~TThumbnailModel() {
  pool_.clear();
  pool_.waitForDone();
}

QImage TThumbnailModel::MakeThumbnail(const QString& path, int side) {
  // The desktop's own, when it has a current one.
  {
    TQELthumbDBMenCache cache;
    TBitmap32 cached;
    if (cache.ExtractShellThumbnail(cached, path) && !cached.Empty())
      return Fit(WrapAsQImage(cached).copy(), side);
  }
  // Formats Qt reads itself: decoded at a reduced size, turned upright.
  QImageReader reader(path);
  reader.setAutoTransform(true);
  if (reader.canRead()) {
    const QSize full = reader.size();
    if (full.isValid() && int64_t(full.width()) * full.height() > 0) {
      reader.setScaledSize(full.scaled(QSize(side * 2, side * 2), Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
      const QImage image = reader.read();
      if (!image.isNull()) return Fit(image, side);
    }
  }
  // The rest (TIFF, Targa, ...) through our own decoders, bounded.
  TBitmap32 bitmap;
  codecs::DecodeOptions options;
  options.maxPixels = kMaxDecodePixels;
  options.targetWidth = side;
  options.targetHeight = side;
  if (!codecs::DecodeImageFile(QFile::encodeName(path).toStdString(), bitmap, options) || bitmap.Empty()) return {};
  return Fit(WrapAsQImage(bitmap).copy(), side);
}

QString TThumbnailModel::FilePath(const QModelIndex& index) const {
  const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
  return files ? files->filePath(mapToSource(index)) : QString();
}

QVariant TThumbnailModel::data(const QModelIndex& index, int role) const {
  if (role == Qt::DecorationRole && index.column() == 0) {
    const QString path = FilePath(index);
    if (!path.isEmpty() && IsSupportedImage(path)) {
      const auto it = icons_.constFind(path);
      if (it == icons_.cend()) Request(path);
      else if (!it->isNull()) return *it;
    }
  }
  return QIdentityProxyModel::data(index, role);
}

void TThumbnailModel::Request(const QString& path) const {
  if (pending_.contains(path)) return;
  pending_.insert(path);
  auto* self = const_cast<TThumbnailModel*>(this);
  const int side = int(std::ceil(kSide * scale_));
  pool_.start([self, path, side] {
    const QImage image = MakeThumbnail(path, side);
    // The model waits for its pool before it goes, so it is there to be
    // told; the call runs on its own thread.
    QMetaObject::invokeMethod(self, [self, path, image] { self->Deliver(path, image); }, Qt::QueuedConnection);
  });
}

void TThumbnailModel::Deliver(const QString& path, const QImage& image) {
  pending_.remove(path);
  QIcon icon;
  if (!image.isNull()) {
    // Centred on a square: every item keeps the size of a full icon, so the
    // names line up and an arriving thumbnail moves nothing.
    const int side = std::max({int(std::ceil(kSide * scale_)), image.width(), image.height()});
    QPixmap square(side, side);
    square.fill(Qt::transparent);
    {
      QPainter p(&square);
      p.drawImage((side - image.width()) / 2, (side - image.height()) / 2, image);
    }
    square.setDevicePixelRatio(scale_);
    icon = QIcon(square);
  }
  icons_.insert(path, icon);
  if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
    const QModelIndex at = mapFromSource(files->index(path));
    if (at.isValid()) emit dataChanged(at, at, {Qt::DecorationRole});
  }
  emit ThumbnailReady(path);
}

TDialogThumbnails::TDialogThumbnails(QFileDialog* dialog)
    : QObject(dialog), dialog_(dialog), model_(new TThumbnailModel(this)) {
  dialog_->setOption(QFileDialog::DontUseNativeDialog);
  // The dialog takes the model over.
  dialog_->setProxyModel(model_);
  model_->SetScale(dialog_->devicePixelRatioF());
  if (auto* list = dialog_->findChild<QListView*>(QStringLiteral("listView"))) {
    const int side = TThumbnailModel::kSide;
    list->setViewMode(QListView::IconMode);
    list->setIconSize(QSize(side, side));
    // Room for the picture and two lines of its name.
    list->setGridSize(QSize(side + 44, side + 2 * list->fontMetrics().height() + 12));
    list->setWordWrap(true);
    list->setTextElideMode(Qt::ElideMiddle);
    list->setMovement(QListView::Static);
    list->setResizeMode(QListView::Adjust);
    // Each item as its own picture and name need (thumbnails arrive late).
    list->setUniformItemSizes(false);
    list->setSpacing(4);
  }
  // The dialog opens on the thumbnails, as the program's open dialog always
  // has; the detail view stays a click away.
  dialog_->setViewMode(QFileDialog::List);
  if (auto* files = qobject_cast<QFileSystemModel*>(model_->sourceModel()))
    connect(files, &QFileSystemModel::directoryLoaded, this, [this] { FitDetailColumns(); });
}

void TDialogThumbnails::FitDetailColumns() {
  auto* tree = dialog_->findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!tree || !tree->model()) return;
  for (int c = 0; c < tree->model()->columnCount(tree->rootIndex()); ++c)
    if (!tree->isColumnHidden(c)) tree->resizeColumnToContents(c);
}
