#pragma once
// TPreviewView: a picture shown whole, centred and scaled to fit the view,
// with nearest-neighbour sampling, drawn over the view's background (a
// picture with transparency blends with it).
#include <QImage>
#include <QWidget>

class TBitmap32;

class TPreviewView : public QWidget {
  Q_OBJECT
 public:
  explicit TPreviewView(QWidget* parent = nullptr);

  // Shows a copy of `bitmap` (an empty one clears the view). The copy is
  // reduced to a few times the view's size at once, so a large photograph
  // costs no more than a small one while it is shown.
  void Assign(const TBitmap32& bitmap);
  void SetImage(const QImage& image);
  const QImage& Image() const { return image_; }
  // Where the picture is drawn, in the view's coordinates.
  QRect PictureRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
};
