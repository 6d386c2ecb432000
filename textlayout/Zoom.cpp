#include "textlayout/Zoom.h"

#include "textlayout/TextProperties.h"

#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QVariant>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qunut {

namespace {

constexpr char BuiltDefaultSize[] = "qunutBuiltDefaultPointSize";

// Prose in the book's script, on which the width the spaces make up is measured.
constexpr char16_t SampleLine[] =
    u"الحمد لله رب العالمين والصلاة والسلام على أشرف المرسلين نبينا محمد وعلى آله وصحبه أجمعين. "
    u"فإن الدعاء من أعظم ما يتقرب به العبد إلى ربه، وهو في حقيقته إقرار بالفقر والحاجة، واعتراف "
    u"بأن الأمر كله لله، وأن العبد لا يملك لنفسه نفعا ولا ضرا إلا ما شاء الله، والقرب هنا قرب "
    u"إجابة ورعاية، والوعد وعد من لا يخلف الميعاد.";
// The size the sample is measured at for its exact width: Qt keeps advances in 1/64 px, which at
// this size is far below anything a line shows.
constexpr int LargePixelSize = 1000;

constexpr double MinZoom = 0.5;
constexpr double MaxZoom = 3.0;
constexpr double Step = 1.1;

double clampZoom(double zoom)
{
    // Steps of 10 % from 1, so that stepping back lands on 1 again.
    const double steps = std::round(std::log(zoom) / std::log(Step));
    return std::clamp(std::pow(Step, steps), MinZoom, MaxZoom);
}

qreal naturalWidth(const QFont& font, QPaintDevice* device, const QString& text)
{
    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    return line.naturalTextWidth();
}

// How much wider each space of font (already at its drawn size and stretch) is set so that the
// sample comes out as wide as at exact px: what the whole percent of the stretch leaves, and what
// Qt loses cutting every advance down to 1/64 px (about 1/130 px a glyph, 0.1 % of a line).
QHash<QString, qreal>& knownCorrections()
{
    static QHash<QString, qreal> known;
    return known;
}

qreal spaceCorrection(const QFont& font, qreal exact, qreal dpi)
{
    QHash<QString, qreal>& known = knownCorrections();
    const QString key =
        font.key() + QLatin1Char('/') + QString::number(exact) + QLatin1Char('/') + QString::number(dpi);
    if (const auto it = known.constFind(key); it != known.constEnd())
        return *it;
    QImage device(1, 1, QImage::Format_Mono);
    device.setDotsPerMeterX(qRound(dpi / 0.0254));
    device.setDotsPerMeterY(qRound(dpi / 0.0254));
    const QString sample = QString::fromUtf16(SampleLine);
    QFont large(font);
    large.setStretch(100);
    large.setPixelSize(LargePixelSize);
    const qreal wanted = naturalWidth(large, &device, sample) * exact / LargePixelSize;
    const qreal correction = (wanted - naturalWidth(font, &device, sample)) / qreal(sample.count(u' '));
    known.insert(key, correction);
    return correction;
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

qsizetype MeasuredExactSizes()
{
    return knownCorrections().size();
}

void SetExactPointSize(QTextCharFormat& format, qreal points, qreal dpi)
{
    format.setFontPointSize(points);
    format.clearProperty(QTextFormat::FontLetterSpacingType);
    format.clearProperty(QTextFormat::FontLetterSpacing);
    format.clearProperty(QTextFormat::FontWordSpacing);
    const qreal exact = points * dpi / 72.0;
    const int drawn = qRound(exact);
    // A letter spacing would scale the advances exactly, but under one Qt turns the font's
    // optional ligatures off for Arabic (the word Allah loses its ligature and widens). The
    // advances are scaled by the font's stretch instead, in whole percent, and the spaces make
    // up the rest.
    const int stretch = drawn > 0 ? qRound(exact / drawn * 100.0) : 100;
    if (stretch != 100)
        format.setFontStretch(stretch);
    else
        format.clearProperty(QTextFormat::FontStretch);
    if (drawn > 0) {
        const qreal correction = spaceCorrection(format.font(), exact, dpi);
        if (std::abs(correction) > 1e-3)
            format.setFontWordSpacing(correction);
    }
    format.setProperty(ExactAdvances, dpi);
}

namespace {

// format with its sizes at factor times those it was built with; false when it has none.
bool scaleFormat(QTextCharFormat& format, double factor)
{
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
    return sized;
}

} // namespace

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
    // An empty paragraph is as tall as its block's own character format.
    std::vector<std::pair<int, QTextCharFormat>> blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextCharFormat own = block.charFormat();
        if (scaleFormat(own, factor) && own != block.charFormat())
            blocks.emplace_back(block.position(), own);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (scaleFormat(format, factor) && format != fragment.charFormat())
                ranges.push_back({fragment.position(), fragment.position() + fragment.length(), format});
        }
    }
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (const auto& [position, format] : blocks) {
        cursor.setPosition(position);
        cursor.setBlockCharFormat(format);
    }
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
    case Qt::Key_Equal: return clampZoom(current * Step);
    case Qt::Key_Minus: return clampZoom(current / Step);
    case Qt::Key_0: return 1.0;
    default: return std::nullopt;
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
