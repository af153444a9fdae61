#pragma once
// The owner-drawn menu entry: its 16 x 16 picture, its size and its
// painting, with QtGui into the image the host shows.
//
// Painting follows the system's menus: the selected item on the highlight
// colour with the highlighted-text colour (gray text when it is also
// grayed), any other on the menu colour with the surface's text colour; the
// picture at the left edge, 2 pixels down, black standing for transparent;
// the text from 18 pixels in, centred vertically when it fits, tabs
// expanded. A grayed item's text is engraved: white one pixel down and right,
// then gray (#808080) in place.
//
// Text needs fonts, which need a running QGuiApplication: without one,
// measuring leaves the record as it is and painting does nothing.
#include "shell64/ptvshell64/ShellInterfaces.h"

#include <QImage>
#include <QString>

namespace ptvshell {

// The entry's picture (the bitmap resource 201): 16 x 16, 24 bits.
QImage MenuPicture();

// Width: the text's width + 30; height: 20.
void MeasureMenuItem(ptvcom::MeasureItemStruct* item, const QString& text);

// Paints a menu item (ODT_MENU) for the actions ODA_DRAWENTIRE and
// ODA_SELECT; anything else is left alone.
void DrawMenuItem(const ptvcom::DrawItemStruct* item, const QString& text);

}  // namespace ptvshell
