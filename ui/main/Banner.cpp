/*
 * Paints the main window's banner and the tile under it into pixmaps rather than loading them.
 * Canvas gives each a transparent pixmap sized in device pixels, so all later painting uses
 * logical coordinates. BannerPicture lays a vertical gradient, two tilted framed photographs, two
 * centred lines of text and a film strip. BannerTile fills with the gradient's bottom colour, so
 * the panel continues where the banner ends.
 */
#include "ui/main/Banner.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kTop(0x1d, 0x4f, 0x7a);
const QColor kBottom(0x0c, 0x22, 0x39);

// The device size is the logical size times `ratio`, rounded. For example, 99 x 390 at 1.5 gives
// 149 x 585 (148.5 rounds up).
QPixmap Canvas(int w, int h, qreal ratio) {
  QPixmap pm(qRound(w * ratio), qRound(h * ratio));
  pm.setDevicePixelRatio(ratio);
  pm.fill(Qt::transparent);
  return pm;
}

// A photograph with a white frame, turned by `angle` degrees about its
// centre.
void DrawPhoto(QPainter& p, const QPointF& centre, qreal angle, const QColor& sky, const QColor& land) {
  p.save();
  p.translate(centre);
  p.rotate(angle);
  // The 60 x 44 frame is centred on the origin, so the rotation turns it about `centre`. The
  // shadow is offset by 2, 3 and drawn first, so it lies underneath.
  const QRectF frame(-30, -22, 60, 44);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 70));
  p.drawRect(frame.translated(2, 3));
  p.setBrush(Qt::white);
  p.drawRect(frame);
  const QRectF picture = frame.adjusted(4, 4, -4, -4);
  p.setBrush(sky);
  p.drawRect(picture);
  QPainterPath hills;
  hills.moveTo(picture.bottomLeft());
  hills.lineTo(picture.left() + picture.width() * 0.35, picture.top() + picture.height() * 0.45);
  hills.lineTo(picture.left() + picture.width() * 0.6, picture.top() + picture.height() * 0.75);
  hills.lineTo(picture.left() + picture.width() * 0.8, picture.top() + picture.height() * 0.55);
  hills.lineTo(picture.bottomRight());
  hills.closeSubpath();
  p.setBrush(land);
  p.drawPath(hills);
  p.setBrush(QColor(0xf2, 0xb1, 0x34));
  // The sun sits 9 px in from the picture's right edge and 8 px down, with radius 4.
  p.drawEllipse(QPointF(picture.right() - 9, picture.top() + 8), 4, 4);
  p.restore();
}

}  // namespace

QPixmap BannerPicture(qreal ratio) {
  QPixmap pm = Canvas(kBannerWidth, kBannerHeight, ratio);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, kBannerHeight);
  g.setColorAt(0, kTop);
  g.setColorAt(1, kBottom);
  p.fillRect(QRectF(0, 0, kBannerWidth, kBannerHeight), g);

  // A small stack of pictures, the larger one in front.
  DrawPhoto(p, QPointF(44, 64), -9, QColor(0x8e, 0xc3, 0xe6), QColor(0x5e, 0x8f, 0x47));
  // Drawn second, this photo lies on top of the first.
  DrawPhoto(p, QPointF(56, 82), 6, QColor(0xa9, 0xd4, 0xf0), QColor(0x7f, 0xb0, 0x5a));

  QFont f(QStringLiteral("Sans Serif"));
  f.setPixelSize(13);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(0xf2, 0xb1, 0x34));
  p.drawText(QRectF(0, 118, kBannerWidth, 18), Qt::AlignHCenter, QStringLiteral("QEL"));
  f.setPixelSize(19);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(0, 136, kBannerWidth, 26), Qt::AlignHCenter, QStringLiteral("Pictavo"));

  // A strip of film down the rest of the banner.
  const QRectF strip(kBannerWidth / 2.0 - 16, 180, 32, kBannerHeight - 196);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 28));
  p.drawRect(strip);
  p.setBrush(QColor(255, 255, 255, 60));
  // Holes come every 10 px. The loop stops before a 4 px hole would reach the strip's bottom.
  for (qreal y = strip.top() + 4; y + 4 < strip.bottom(); y += 10) {
    p.drawRect(QRectF(strip.left() + 3, y, 4, 4));
    p.drawRect(QRectF(strip.right() - 7, y, 4, 4));
  }
  return pm;
}

QPixmap BannerTile(qreal ratio) {
  constexpr int size = 12;
  QPixmap pm = Canvas(size, size, ratio);
  QPainter p(&pm);
  p.fillRect(QRectF(0, 0, size, size), kBottom);
  p.setPen(QColor(0x16, 0x33, 0x52));
  // The diagonal goes from bottom left to top right with slope -1. Its ends meet the same line in
  // the neighbouring tiles, so tiled stripes run unbroken.
  p.drawLine(QPointF(0, size - 0.5), QPointF(size, -0.5 + 0));
  return pm;
}
