/*
 * Builds the menu entry's picture from an inline pixmap table, sizes the entry from the font's
 * metrics, and paints it into the image in the host's device context. DrawMenuItem fills the
 * background, draws the masked picture and then the text, choosing colours from the context's
 * palette by the selected and grayed states. Measuring and painting both check first for a running
 * QGuiApplication, which font metrics and text drawing need.
 */
#include "shell64/ptvshell64/MenuItemPainter.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

namespace ptvshell {
namespace {

// A framed landscape; black is the transparent colour.
const char* const kPicture[] = {
    "16 16 6 1",
    "  c #000000",
    ". c #FFFFFF",
    "b c #3A7BD5",
    "g c #3C9A3C",
    "y c #F2C230",
    "d c #404040",
    "                ",
    " dddddddddddddd ",
    " d............d ",
    " d.bbbbbbbbbb.d ",
    " d.bbbbbbbyyb.d ",
    " d.bbbbbbbyyb.d ",
    " d.bbbbbbbbbb.d ",
    " d.bbbgbbbbbb.d ",
    " d.bbgggbbbbb.d ",
    " d.bgggggbbgb.d ",
    " d.gggggggggg.d ",
    " d.gggggggggg.d ",
    " d............d ",
    " dddddddddddddd ",
    "                ",
    "                ",
};

// Fails both with no application and with a plain QCoreApplication.
bool CanUseFonts() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// The picture with its black pixels made transparent.
QImage MaskedPicture() {
  // ARGB32 gives every pixel a 32-bit QRgb with alpha; only the RGB bits are tested, so each pixel
  // with RGB 0 becomes 0, fully transparent.
  QImage img = MenuPicture().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x)
      if ((row[x] & 0x00FFFFFFu) == 0) row[x] = 0;
  }
  return img;
}

}  // namespace

// RGB888 has no alpha; MaskedPicture adds transparency back when painting.
QImage MenuPicture() { return QImage(kPicture).convertToFormat(QImage::Format_RGB888); }

void MeasureMenuItem(ptvcom::MeasureItemStruct* item, const QString& text) {
  if (!item || !CanUseFonts()) return;
  // The host's device-context font when given, else the application's default, so measurement and
  // painting use the same font.
  const QFont font = item->dc ? item->dc->font : QGuiApplication::font();
  // E.g. text 70 pixels wide gives itemWidth 100; the text itself is drawn from 18 pixels in.
  item->itemWidth = uint32_t(QFontMetrics(font).horizontalAdvance(text) + 30);
  item->itemHeight = 20;
}

void DrawMenuItem(const ptvcom::DrawItemStruct* item, const QString& text) {
  if (!item || item->ctlType != ptvcom::ODT_MENU) return;
  if (item->itemAction != ptvcom::ODA_DRAWENTIRE && item->itemAction != ptvcom::ODA_SELECT) return;
  // Painting needs a non-null target image.
  if (!item->dc || !item->dc->image || item->dc->image->isNull() || !CanUseFonts()) return;
  const ptvcom::DeviceContext& dc = *item->dc;
  const QRect rc = item->rcItem;
  const bool selected = item->itemState & ptvcom::ODS_SELECTED;
  const bool grayed = item->itemState & ptvcom::ODS_GRAYED;

  QColor textColor = dc.textColor;
  QColor back;
  if (selected) {
    textColor = grayed ? dc.colors.color(QPalette::Disabled, QPalette::WindowText)
                       : dc.colors.color(QPalette::Active, QPalette::HighlightedText);
    back = dc.colors.color(QPalette::Active, QPalette::Highlight);
  } else {
    back = dc.colors.color(QPalette::Active, QPalette::Window);
  }

  QPainter p(dc.image);
  // The clip keeps the picture and text inside this item's rectangle.
  p.setClipRect(rc);
  p.fillRect(rc, back);
  p.drawImage(QPoint(rc.left(), rc.top() + 2), MaskedPicture());

  p.setFont(dc.font);
  const int textHeight = QFontMetrics(dc.font).height();
  const int spare = rc.height() - textHeight;
  // Vertical centring: item 20 high, font 14 high gives spare 6 and a text top 3 down; a font
  // taller than the item starts at the top and is clipped.
  const QRect textRect(QPoint(rc.left() + 18, spare >= 0 ? rc.top() + spare / 2 : rc.top()), rc.bottomRight());
  const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs | Qt::TextSingleLine;
  // Grayed text ignores textColor: white offset one pixel, then gray over it.
  if (grayed) {
    p.setPen(QColor(0xFF, 0xFF, 0xFF));
    p.drawText(textRect.translated(1, 1), flags, text);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawText(textRect, flags, text);
  } else {
    p.setPen(textColor);
    p.drawText(textRect, flags, text);
  }
}

}  // namespace ptvshell
