/*
 * Holds the last assigned bitmap as an image of its own and paints it centred in the widget,
 * scaled to fit with its aspect ratio kept. Assign keeps at most kKeepFactor times the widget's
 * size, shrinking larger pictures with a fast transform. paintEvent then draws that copy into
 * PictureRect without smoothing.
 */
#include "ui/batch/PreviewView.h"

#include "core/bitmap/Bitmap32.h"
#include "core/gui/QtImage.h"

#include <QPainter>

#include <algorithm>

namespace {
// How much larger than the view a kept copy may be (sharper on a
// high-density screen and after the window grows).
constexpr int kKeepFactor = 4;
}  // namespace

TPreviewView::TPreviewView(QWidget* parent) : QWidget(parent) {}

void TPreviewView::Assign(const TBitmap32& bitmap) {
  const QImage view = WrapAsQImage(bitmap);
  if (view.isNull()) {
    SetImage(QImage());
    return;
  }
  // The 1×1 floor gives a widget with no size yet a nonzero limit; a 200×150 view keeps up to
  // 800×600.
  const QSize keep = size().expandedTo(QSize(1, 1)) * kKeepFactor;
  if (view.width() > keep.width() || view.height() > keep.height())
    SetImage(view.scaled(keep, Qt::KeepAspectRatio, Qt::FastTransformation));
  else
    SetImage(view.copy());
}

void TPreviewView::SetImage(const QImage& image) {
  image_ = image;
  update();
}

QRect TPreviewView::PictureRect() const {
  if (image_.isNull()) return {};
  // A 1000×500 image in a 400×300 view fits to 400×200 and sits at (0, 50); the 1×1 floor keeps a
  // very thin picture visible.
  const QSize fitted = image_.size().scaled(size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
  return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void TPreviewView::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter p(this);
  // Nearest-neighbour scaling matches the fast transform Assign uses.
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(PictureRect(), image_);
}
