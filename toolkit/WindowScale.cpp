#include "toolkit/WindowScale.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace qunut {
namespace {

// The fewest screen pixels that Qt rounds to length at scale: it gives the screen's area in its
// own pixels, each side rounded to the nearest.
int fewestPixels(int length, double scale)
{
    return int(std::ceil((length - 0.5) * scale - 1e-9));
}

} // namespace

double fittingScale(const QSize& availablePixels, double desktopScale, const QSize& largestWindow)
{
    if (largestWindow.isEmpty() || availablePixels.isEmpty() || desktopScale <= 0)
        return desktopScale;
    // Steps of 1/gcd make the largest window whole screen pixels on each side, so that Qt's
    // rounding of its edges cannot make it a pixel larger than the area.
    const int steps = std::gcd(largestWindow.width(), largestWindow.height());
    const int across = largestWindow.width() / steps;
    const int down = largestWindow.height() / steps;
    const int fit = std::max(1, std::min(availablePixels.width() / across, availablePixels.height() / down));
    const double scale = double(fit) / steps;
    return std::min(scale, desktopScale);
}

std::optional<QByteArray> scaleFactorToFit(const QSize& available, double desktop,
                                           const QByteArray& startedWith, const QSize& largestWindow)
{
    if (largestWindow.width() <= available.width() && largestWindow.height() <= available.height())
        return std::nullopt;
    const QSize pixels(fewestPixels(available.width(), desktop), fewestPixels(available.height(), desktop));
    const double scale = fittingScale(pixels, desktop, largestWindow);
    if (scale >= desktop)
        return std::nullopt;
    double factor = 1.0;
    if (!startedWith.isEmpty()) {
        bool ok = false;
        const double given = startedWith.toDouble(&ok);
        if (ok && given > 0)
            factor = given;
    }
    // Qt multiplies QT_SCALE_FACTOR into the scale it takes from the desktop; enough digits that
    // the product is the fitting scale to well under a pixel on any window.
    return QByteArray::number(factor * scale / desktop, 'g', 10);
}

} // namespace qunut
