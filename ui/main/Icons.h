#pragma once
// The program's icons: the desktop's icon theme first (QIcon::fromTheme,
// by the freedesktop.org names), with fallbacks of our own where the theme
// has none. The drawn fallbacks are vectors, sharp at any scale, and have a
// disabled look of their own, so a disabled button looks disabled.
#include <QIcon>
#include <QPixmap>
#include <QSize>

class QWidget;

enum class TAppIcon {
  Expand,    // "go-down": fold out (More..., Details)
  Collapse,  // "go-up": fold in (Less...)
  Help,      // "help-contents": a question mark
  Settings,  // "preferences-system": a gear
  Save,      // "document-save"
  Delete,    // "edit-delete"
  Browse,    // "folder-open"
  Warning,   // "dialog-warning"
};

// The icon; `widget` gives the style whose standard icons stand in for the
// theme where no drawn fallback exists (null: the application's style).
QIcon AppIcon(TAppIcon which, const QWidget* widget = nullptr);

// The icon as a picture for a label, `size` in the widget's own pixels,
// sharp at the widget's scale.
QPixmap AppIconPixmap(TAppIcon which, const QWidget* widget, QSize size, bool enabled = true);

// The fallback alone, for tests and for themes that lack a name.
QIcon DrawnIcon(TAppIcon which);
