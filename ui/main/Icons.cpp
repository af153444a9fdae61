/*
 * Resolves each TAppIcon to a QIcon in a fixed order: the desktop theme's icon by its freedesktop
 * name, else a picture drawn by TDrawnIconEngine for the four drawn kinds, else a standard icon of
 * the widget's or the application's style. The engine keeps only the kind and paints it anew for
 * each rectangle it is given, centred in a square of the rectangle's shorter side, with a separate
 * ink for the disabled mode. Its pixmap method renders into a transparent pixmap through the same
 * paint. AppIconPixmap adds the device pixel ratio and the enabled state on top of AppIcon.
 */
#include "ui/main/Icons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QWidget>

#include <cmath>

namespace {

const char* ThemeName(TAppIcon which) {
  switch (which) {
    case TAppIcon::Expand: return "go-down";
    case TAppIcon::Collapse: return "go-up";
    case TAppIcon::Help: return "help-contents";
    case TAppIcon::Settings: return "preferences-system";
    case TAppIcon::Save: return "document-save";
    case TAppIcon::Delete: return "edit-delete";
    case TAppIcon::Browse: return "folder-open";
    case TAppIcon::Warning: return "dialog-warning";
  }
  return "";
}

// These are the four kinds TDrawnIconEngine::paint has a case for; a kind added here without a
// case there would give an empty picture, since paint's default branch draws nothing.
bool IsDrawn(TAppIcon which) {
  return which == TAppIcon::Expand || which == TAppIcon::Collapse || which == TAppIcon::Help ||
         which == TAppIcon::Settings;
}

// Only reached for the four kinds IsDrawn refuses, because AppIcon returns the drawn icon before
// asking the style, so the SP_CustomBase branch is not used from there.
QStyle::StandardPixmap StandIn(TAppIcon which) {
  switch (which) {
    case TAppIcon::Save: return QStyle::SP_DialogSaveButton;
    case TAppIcon::Delete: return QStyle::SP_TrashIcon;
    case TAppIcon::Browse: return QStyle::SP_DirOpenIcon;
    case TAppIcon::Warning: return QStyle::SP_MessageBoxWarning;
    default: return QStyle::SP_CustomBase;
  }
}

// Our own pictures, drawn into whatever rectangle they are asked for.
class TDrawnIconEngine : public QIconEngine {
 public:
  explicit TDrawnIconEngine(TAppIcon which) : which_(which) {}

  void paint(QPainter* p, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    const bool disabled = mode == QIcon::Disabled;
    const QColor ink = disabled ? QColor(0xA0, 0xA0, 0xA0) : QColor(0x2A, 0x5D, 0x9F);
    // s is the shorter side and box the centred square of that side: a 24x16 rect at (0,0) gives s
    // = 16 and box (4, 0, 16, 16), so each picture keeps its proportions.
    const qreal s = std::min(rect.width(), rect.height());
    const QRectF box(rect.x() + (rect.width() - s) / 2.0, rect.y() + (rect.height() - s) / 2.0, s, s);
    // save and restore leave the caller's pen, brush, font and antialiasing as they were.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    switch (which_) {
      case TAppIcon::Expand:
      case TAppIcon::Collapse: {
        // A chevron, pointing down to fold out and up to fold in.
        const bool down = which_ == TAppIcon::Expand;
        // The stroke is 16% of s but never under 1.5 pixels: s = 16 gives 2.56, s = 8 gives 1.5.
        QPen pen(ink, std::max(1.5, s * 0.16), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p->setPen(pen);
        const qreal l = box.left() + s * 0.2, r = box.right() - s * 0.2, c = box.center().x();
        const qreal top = box.top() + s * 0.32, bottom = box.bottom() - s * 0.32;
        QPainterPath path;
        path.moveTo(l, down ? top : bottom);
        path.lineTo(c, down ? bottom : top);
        path.lineTo(r, down ? top : bottom);
        p->drawPath(path);
        break;
      }
      case TAppIcon::Help: {
        // A question mark on a round field.
        p->setPen(Qt::NoPen);
        p->setBrush(ink);
        p->drawEllipse(box.adjusted(s * 0.04, s * 0.04, -s * 0.04, -s * 0.04));
        QFont f = QApplication::font();
        f.setBold(true);
        // The glyph is 72% of s, rounded, at least 1 pixel: s = 16 gives 12.
        f.setPixelSize(std::max(1, int(std::lround(s * 0.72))));
        p->setFont(f);
        p->setPen(Qt::white);
        p->drawText(box, Qt::AlignCenter, QStringLiteral("?"));
        break;
      }
      case TAppIcon::Settings: {
        // A gear: teeth around a ring.
        const QPointF c = box.center();
        const qreal outer = s * 0.47, inner = s * 0.34, hole = s * 0.14;
        QPainterPath gear;
        constexpr int kTeeth = 8;
        // Sixteen arcs of pi/8 each, arc i centred on angle i*pi/8; even arcs at the outer radius
        // are the eight teeth, odd ones at the inner radius the gaps, and each lineTo to the next
        // p0 draws a flank. With s = 16, outer is 7.52 and inner 5.44.
        for (int i = 0; i < kTeeth * 2; ++i) {
          const qreal a0 = (i - 0.5) * M_PI / kTeeth, a1 = (i + 0.5) * M_PI / kTeeth;
          const qreal radius = i % 2 == 0 ? outer : inner;
          const QPointF p0(c.x() + radius * std::cos(a0), c.y() + radius * std::sin(a0));
          const QPointF p1(c.x() + radius * std::cos(a1), c.y() + radius * std::sin(a1));
          if (i == 0) gear.moveTo(p0);
          else gear.lineTo(p0);
          gear.lineTo(p1);
        }
        gear.closeSubpath();
        // The hole is a second subpath; with OddEvenFill the area inside both is left unfilled,
        // which cuts the hole out of the gear.
        gear.addEllipse(c, hole, hole);
        gear.setFillRule(Qt::OddEvenFill);
        p->setPen(Qt::NoPen);
        p->setBrush(disabled ? ink : QColor(0x55, 0x5F, 0x6B));
        p->drawPath(gear);
        break;
      }
      default:
        break;
    }
    p->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pm(size);
    // A new QPixmap's contents are undefined, and paint covers only the shape, so the rest must be
    // made transparent first.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paint(&p, QRect(QPoint(0, 0), size), mode, state);
    return pm;
  }

  // which_ is the engine's whole state, so a new engine of the same kind is a full copy.
  QIconEngine* clone() const override { return new TDrawnIconEngine(which_); }
  QString key() const override { return QStringLiteral("ptv-drawn"); }

 private:
  TAppIcon which_;
};

}  // namespace

QIcon DrawnIcon(TAppIcon which) { return IsDrawn(which) ? QIcon(new TDrawnIconEngine(which)) : QIcon(); }

QIcon AppIcon(TAppIcon which, const QWidget* widget) {
  const QString name = QString::fromLatin1(ThemeName(which));
  // The theme is asked first, so a theme icon wins even over the drawn pictures.
  if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
  if (IsDrawn(which)) return DrawnIcon(which);
  // The widget's own style is used when given, so a widget styled differently from the application
  // gets that style's icons.
  const QStyle* style = widget ? widget->style() : QApplication::style();
  return style->standardIcon(StandIn(which), nullptr, widget);
}

QPixmap AppIconPixmap(TAppIcon which, const QWidget* widget, QSize size, bool enabled) {
  // The ratio of the widget, or of the application when the widget is null; a false `enabled` asks
  // for the Disabled mode, which the drawn engine paints with its disabled ink.
  const qreal ratio = widget ? widget->devicePixelRatioF() : qApp->devicePixelRatio();
  return AppIcon(which, widget).pixmap(size, ratio, enabled ? QIcon::Normal : QIcon::Disabled);
}
