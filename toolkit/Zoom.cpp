#include "toolkit/Zoom.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVariant>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qunut {

namespace {

constexpr int BuiltPointSize = QTextFormat::UserProperty + 0x7a01;
constexpr int BuiltPixelSize = QTextFormat::UserProperty + 0x7a02;
constexpr int ExactAdvances = QTextFormat::UserProperty + 0x7a03;
constexpr char BuiltDefaultSize[] = "qunutBuiltDefaultPointSize";

constexpr double MinZoom = 0.5;
constexpr double MaxZoom = 3.0;
constexpr double Step = 1.1;

double clampZoom(double zoom)
{
    // Steps of 10 % from 1, so that stepping back lands on 1 again.
    const double steps = std::round(std::log(zoom) / std::log(Step));
    return std::clamp(std::pow(Step, steps), MinZoom, MaxZoom);
}

} // namespace

qreal ScreenTextDpi()
{
    if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi))
        return 96;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return qRound(screen->logicalDotsPerInchY());
    return 96;
}

void SetExactPointSize(QTextCharFormat& format, qreal points, qreal dpi)
{
    format.setFontPointSize(points);
    const qreal exact = points * dpi / 72.0;
    const int drawn = qRound(exact);
    if (drawn > 0 && std::abs(exact - drawn) > 1e-6) {
        format.setFontLetterSpacingType(QFont::PercentageSpacing);
        format.setFontLetterSpacing(exact / drawn * 100.0);
    } else {
        format.clearProperty(QTextFormat::FontLetterSpacingType);
        format.clearProperty(QTextFormat::FontLetterSpacing);
    }
    format.setProperty(ExactAdvances, dpi);
}

void zoomDocument(QTextDocument& document, double factor)
{
    const bool layout = document.isLayoutEnabled();
    document.setLayoutEnabled(false);

    QFont font = document.defaultFont();
    QVariant built = document.property(BuiltDefaultSize);
    if (!built.isValid() && font.pointSizeF() > 0) {
        built = font.pointSizeF();
        document.setProperty(BuiltDefaultSize, built);
    }
    if (built.isValid()) {
        font.setPointSizeF(built.toDouble() * factor);
        document.setDefaultFont(font);
    }

    // Found first and set afterwards: setting a format merges fragments under the iterator.
    struct Range {
        int from;
        int to;
        QTextCharFormat format;
    };
    std::vector<Range> ranges;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            bool sized = false;
            if (format.hasProperty(BuiltPointSize) || format.hasProperty(QTextFormat::FontPointSize)) {
                if (!format.hasProperty(BuiltPointSize))
                    format.setProperty(BuiltPointSize, format.fontPointSize());
                const qreal points = format.doubleProperty(BuiltPointSize) * factor;
                if (format.hasProperty(ExactAdvances))
                    SetExactPointSize(format, points, format.doubleProperty(ExactAdvances));
                else
                    format.setFontPointSize(points);
                sized = true;
            }
            if (format.hasProperty(BuiltPixelSize) || format.hasProperty(QTextFormat::FontPixelSize)) {
                if (!format.hasProperty(BuiltPixelSize))
                    format.setProperty(BuiltPixelSize, format.intProperty(QTextFormat::FontPixelSize));
                format.setProperty(QTextFormat::FontPixelSize,
                                   qMax(1, int(std::lround(format.intProperty(BuiltPixelSize) * factor))));
                sized = true;
            }
            if (sized && format != fragment.charFormat())
                ranges.push_back({fragment.position(), fragment.position() + fragment.length(), format});
        }
    }
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (const Range& range : ranges) {
        cursor.setPosition(range.from);
        cursor.setPosition(range.to, QTextCursor::KeepAnchor);
        cursor.setCharFormat(range.format);
    }
    cursor.endEditBlock();
    document.setLayoutEnabled(layout);
}

std::optional<double> zoomFromKey(const QKeyEvent& event, double current)
{
    if (!(event.modifiers() & Qt::ControlModifier))
        return std::nullopt;
    switch (event.key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return clampZoom(current * Step);
    case Qt::Key_Minus:
        return clampZoom(current / Step);
    case Qt::Key_0:
        return 1.0;
    default:
        return std::nullopt;
    }
}

std::optional<double> zoomFromWheel(const QWheelEvent& event, double current)
{
    if (!(event.modifiers() & Qt::ControlModifier))
        return std::nullopt;
    const int delta = event.angleDelta().y();
    if (delta == 0)
        return current;
    return clampZoom(current * std::pow(Step, delta / 120.0));
}

} // namespace qunut
