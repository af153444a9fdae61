#pragma once
// Thumbnails of pictures in the open dialog.
//
// TDialogThumbnails attaches to a file dialog of Qt's own widgets (not a
// desktop's native one, which has thumbnails of its own): its list view
// becomes an icon view whose pictures show as thumbnails, and the columns
// of its detail view fit their content once a folder has been read.
//
// A thumbnail is the desktop's own when the freedesktop.org thumbnail cache
// holds a current one (the one the loaders read), or else is made on the
// fly from the picture. Only items the views ask to draw are made, on a
// small pool of threads, so a folder of thousands of photographs costs no
// more than the screenful in view; until its thumbnail is ready an item
// shows its usual icon. UI thread only (the pool makes images, nothing
// else).
#include <QIcon>
#include <QIdentityProxyModel>
#include <QImage>
#include <QSet>
#include <QHash>
#include <QThreadPool>

class QFileDialog;
class QFileSystemModel;

// The dialog's model with a thumbnail as the decoration of each picture.
class TThumbnailModel : public QIdentityProxyModel {
  Q_OBJECT
 public:
  // Thumbnails fit a square of this side.
  static constexpr int kSide = 96;

  explicit TThumbnailModel(QObject* parent = nullptr);
  // Drops what is not started yet and waits for what is.
  ~TThumbnailModel() override;

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // The thumbnail of a picture file, made on the calling thread: the
  // desktop's cached one, or one made from the picture; null when neither
  // can be had. Upright (EXIF orientation applied where Qt reads it).
  // `side` in pixels of the screen (kSide times its scale).
  static QImage MakeThumbnail(const QString& path, int side = kSide);

  // The screen's scale: thumbnails are made as sharp as it shows them.
  void SetScale(qreal scale) { scale_ = scale > 0 ? scale : 1.0; }

  // Thumbnails ready so far (tests).
  int ReadyCount() const { return int(icons_.size()); }

 signals:
  void ThumbnailReady(const QString& path);

 private:
  QString FilePath(const QModelIndex& index) const;
  void Request(const QString& path) const;
  void Deliver(const QString& path, const QImage& image);

  mutable QHash<QString, QIcon> icons_;  // null icon: no thumbnail to be had
  mutable QSet<QString> pending_;
  qreal scale_ = 1.0;
  mutable QThreadPool pool_;
};

class TDialogThumbnails : public QObject {
  Q_OBJECT
 public:
  // Takes the dialog's model over and sets its views up; the dialog must
  // use Qt's own widgets (QFileDialog::DontUseNativeDialog). Owned by the
  // dialog.
  explicit TDialogThumbnails(QFileDialog* dialog);

  TThumbnailModel* Model() const { return model_; }

 private:
  void FitDetailColumns();

  QFileDialog* dialog_;
  TThumbnailModel* model_;
};
