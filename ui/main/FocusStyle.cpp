/*
 * Wraps a base style, the named one or else the application's current one, and draws a rounded
 * frame in the highlight colour over a focused auto-raise tool button and a focused default push
 * button, after the base has drawn them. Install makes it the application style; when it already
 * is, the call returns without change.
 */
#include "ui/main/FocusStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

// A frame just inside `rect` in the highlight colour, drawn the same in any
// base style.
void DrawFocusFrame(QPainter* painter, const QStyleOption* option, const QRect& rect) {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  QPen pen(option->palette.color(QPalette::Highlight), 1.5);
  painter->setPen(pen);
  painter->setBrush(Qt::NoBrush);
  // Inset by 1.5 so the 1.5-wide pen stays inside rect.
  painter->drawRoundedRect(QRectF(rect).adjusted(1.5, 1.5, -1.5, -1.5), 2, 2);
  painter->restore();
}

}  // namespace

TFocusFrameStyle::TFocusFrameStyle(const QString& baseStyle)
    : QProxyStyle(QStyleFactory::create(baseStyle.isEmpty() ? QApplication::style()->name() : baseStyle)) {}

void TFocusFrameStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                          QPainter* painter, const QWidget* widget) const {
  QProxyStyle::drawComplexControl(control, option, painter, widget);
  if (control == CC_ToolButton && (option->state & State_HasFocus) && (option->state & State_AutoRaise))
    DrawFocusFrame(painter, option, option->rect);
}

void TFocusFrameStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const {
  QProxyStyle::drawControl(element, option, painter, widget);
  if (element != CE_PushButton || !(option->state & State_HasFocus)) return;
  const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
  if (button && (button->features & QStyleOptionButton::DefaultButton))
    DrawFocusFrame(painter, option, subElementRect(SE_PushButtonFocusRect, option, widget).adjusted(-1, -1, 1, 1));
}

void TFocusFrameStyle::Install() {
  if (qobject_cast<TFocusFrameStyle*>(QApplication::style())) return;
  QApplication::setStyle(new TFocusFrameStyle);
}
