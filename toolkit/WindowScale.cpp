#include "toolkit/WindowScale.h"

#include <algorithm>
#include <cmath>

namespace qunut {
namespace {

// Scales are kept to three decimals, cut downwards, so that a window at the fitting scale is
// never a rounded pixel larger than the area.
constexpr double Steps = 1000.0;

} // namespace

double fittingScale(const QSize& availablePixels, double desktopScale, const QSize& largestWindow)
{
    if (largestWindow.isEmpty() || availablePixels.isEmpty() || desktopScale <= 0)
        return desktopScale;
    const double fit = std::min(double(availablePixels.width()) / largestWindow.width(),
                                double(availablePixels.height()) / largestWindow.height());
    if (fit >= desktopScale)
        return desktopScale;
    // At a scale that is not a whole number Qt rounds each edge of a window to a screen pixel,
    // which can make it a pixel larger than its size times the scale.
    const double inner = std::min(double(availablePixels.width() - 1) / largestWindow.width(),
                                  double(availablePixels.height() - 1) / largestWindow.height());
    return std::floor(inner * Steps) / Steps;
}

std::optional<QByteArray> scaleFactorToFit(const QSize& available, double desktop,
                                           const QByteArray& startedWith, const QSize& largestWindow)
{
    const double scale = fittingScale(available * desktop, desktop, largestWindow);
    if (scale >= desktop)
        return std::nullopt;
    double factor = 1.0;
    if (!startedWith.isEmpty()) {
        bool ok = false;
        const double given = startedWith.toDouble(&ok);
        if (ok && given > 0)
            factor = given;
    }
    // Qt multiplies QT_SCALE_FACTOR into the scale it takes from the desktop.
    return QByteArray::number(std::floor(factor * scale / desktop * Steps) / Steps, 'g', 6);
}

} // namespace qunut
