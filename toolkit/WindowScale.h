#pragma once

#include <QByteArray>
#include <QSize>

#include <optional>

namespace qunut {

// The scale the windows are drawn at, in screen pixels per designed pixel: the desktop's own,
// or, where the largest window at that scale does not fit the available area (the screen less
// its panels), the largest scale at which it does and the largest window is whole screen
// pixels. A window manager that keeps windows on screen would otherwise push a too-large
// window's close and minimise off it.
double fittingScale(const QSize& availablePixels, double desktopScale, const QSize& largestWindow);

// The QT_SCALE_FACTOR that makes Qt draw at fittingScale on a screen whose available area is
// available (in Qt's pixels at desktopScale), given the one Qt was started with (empty: none);
// nullopt where the desktop's scale fits already.
std::optional<QByteArray> scaleFactorToFit(const QSize& available, double desktopScale,
                                           const QByteArray& startedWith, const QSize& largestWindow);

} // namespace qunut
