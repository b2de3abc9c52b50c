#pragma once

#include <QPixmap>

namespace velquor::configurator {

inline constexpr int kBannerWidth = 400;
inline constexpr int kBannerHeight = 185;

// The decorative picture at the top of the window, painted on the spot: only its top 80 rows
// show above the page control.
QPixmap BannerPicture();

}  // namespace velquor::configurator
