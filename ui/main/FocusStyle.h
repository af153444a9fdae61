#pragma once
// TFocusFrameStyle: the application's style, with a keyboard focus that can
// always be seen. Many styles draw the focus of a flat tool button (the
// profile, mask-help and browse buttons) only with its panel, which shows
// under the mouse, and draw the focused default button (OK) as they draw it
// unfocused; this style adds a focus frame to both. Everything else is the
// base style's.
#include <QProxyStyle>

class TFocusFrameStyle : public QProxyStyle {
  Q_OBJECT
 public:
  // Over a new instance of the style named `baseStyle` (the application's
  // style when empty).
  explicit TFocusFrameStyle(const QString& baseStyle = QString());

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;

  // Makes it the application's style (once).
  static void Install();
};
