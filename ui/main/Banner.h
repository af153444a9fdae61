#pragma once
// The pictures of the main window's banner: the banner itself (99 x 390)
// and the tile that fills the panel below it. Drawn, not loaded, so they
// are sharp at any screen scale (`ratio`: device pixels per pixel).
#include <QPixmap>

inline constexpr int kBannerWidth = 99;
inline constexpr int kBannerHeight = 390;

QPixmap BannerPicture(qreal ratio);
QPixmap BannerTile(qreal ratio);
