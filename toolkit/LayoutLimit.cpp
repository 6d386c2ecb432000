#include "toolkit/LayoutLimit.h"

#include "toolkit/Zoom.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <functional>

namespace qunut {

namespace {

constexpr int BuiltTopMargin = QTextFormat::UserProperty + 0x7a11;
constexpr int BuiltBottomMargin = QTextFormat::UserProperty + 0x7a12;
constexpr int BuiltLineHeight = QTextFormat::UserProperty + 0x7a13;
constexpr char FitProperty[] = "qunutLayoutFit";

// A glyph from a fallback face may stand taller than the format's own face.
constexpr qreal FallbackRoom = 3;

// A measurement that has passed this far over the limit stops: the factor it gives is small
// enough, and the next round measures again.
constexpr qreal MeasureStop = 4 * MaxLayoutHeight;

// A line is never broken before a space (it hangs at the end of the line before), a mark or the
// second half of a surrogate pair.
bool mayBeginLine(QChar c)
{
    return c != u' ' && !c.isMark() && !c.isLowSurrogate();
}

// Sets each block's spacing to its own times factor; the block's own is kept in the format.
void scaleSpacing(QTextDocument& document, double factor)
{
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (!format.hasProperty(BuiltTopMargin)) {
            format.setProperty(BuiltTopMargin, format.topMargin());
            format.setProperty(BuiltBottomMargin, format.bottomMargin());
            format.setProperty(BuiltLineHeight, format.lineHeight());
        }
        format.setTopMargin(format.doubleProperty(BuiltTopMargin) * factor);
        format.setBottomMargin(format.doubleProperty(BuiltBottomMargin) * factor);
        // A proportional height is a share of the line's, not a length.
        if (format.lineHeightType() != QTextBlockFormat::SingleHeight
            && format.lineHeightType() != QTextBlockFormat::ProportionalHeight)
            format.setLineHeight(format.doubleProperty(BuiltLineHeight) * factor, format.lineHeightType());
        if (format != block.blockFormat()) {
            cursor.setPosition(block.position());
            cursor.setBlockFormat(format);
        }
    }
    cursor.endEditBlock();
}

// The document's height laid out at width, as Qt sets its lines, or something past stopAt.
qreal measuredHeight(QTextDocument& document, qreal width, qreal stopAt)
{
    const QTextOption base = document.defaultTextOption();
    qreal height = 2 * document.documentMargin();
    for (QTextBlock block = document.begin(); block.isValid() && height <= stopAt; block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        height += format.topMargin() + format.bottomMargin();
        QTextLayout* layout = block.layout();
        QTextOption option = base;
        option.setTextDirection(block.textDirection());
        layout->setTextOption(option);
        const qreal lineWidth = std::max<qreal>(0, width - format.leftMargin() - format.rightMargin());
        layout->beginLayout();
        for (bool first = true; height <= stopAt; first = false) {
            QTextLine line = layout->createLine();
            if (!line.isValid())
                break;
            line.setLeadingIncluded(true);
            line.setLineWidth(first ? std::max<qreal>(0, lineWidth - std::abs(format.textIndent())) : lineWidth);
            const qreal raw = std::ceil(std::max(line.height(), line.ascent() + line.descent() + line.leading()));
            height += format.lineHeight(raw, 1);
        }
        layout->endLayout();
        layout->clearLayout();
    }
    return height;
}

} // namespace

qreal layoutHeightBound(const QTextDocument& document)
{
    // documentLayout() would create the layout, and a new layout lays the whole document out
    // at once; a document that has none yet has no paint device either.
    const auto* layout =
        document.findChild<const QAbstractTextDocumentLayout*>(QString(), Qt::FindDirectChildrenOnly);
    QPaintDevice* device = layout ? layout->paintDevice() : nullptr;
    const QFont base = document.defaultFont();
    QHash<int, qreal> heights;   // a line's height in each character format
    auto lineHeight = [&](int index, const QTextCharFormat& format) {
        auto it = heights.constFind(index);
        if (it == heights.constEnd()) {
            const QFont font = format.font().resolve(base);
            const QFontMetricsF metrics = device ? QFontMetricsF(font, device) : QFontMetricsF(font);
            it = heights.insert(index, std::max(metrics.height(), metrics.lineSpacing()) * FallbackRoom);
        }
        return *it;
    };
    qreal bound = 2 * document.documentMargin();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        qreal tallest = lineHeight(block.charFormatIndex(), block.charFormat());
        qreal lines = 1;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            tallest = std::max(tallest, lineHeight(fragment.charFormatIndex(), fragment.charFormat()));
            const QString text = fragment.text();
            lines += qreal(std::count_if(text.cbegin(), text.cend(), mayBeginLine));
        }
        bound += format.topMargin() + format.bottomMargin() + lines * format.lineHeight(std::ceil(tallest), 1);
    }
    return bound;
}

namespace {

// Takes back what an earlier fit did to the spacing (the sizes are the caller's zoom).
void undoFit(QTextDocument& document)
{
    if (document.property(FitProperty).isValid()) {
        scaleSpacing(document, 1);
        document.setProperty(FitProperty, QVariant());
    }
}

// Shrinks document's sizes and spacing by one factor, step by step, until height() fits.
// Measured lines of one word fall with the size, wrapped ones with its square (each holds more
// words), so the root of the excess never shrinks them further than needed; a bound that counts
// every character a line falls with the size itself.
double shrinkUntilFits(QTextDocument& document, double zoom, const std::function<qreal()>& height, bool byRoot)
{
    double fit = 1;
    for (qreal h = height(); h > MaxLayoutHeight && fit > MinLayoutFit; h = height()) {
        const qreal excess = MaxLayoutHeight / h;
        fit = std::max(MinLayoutFit, fit * std::min(0.9, 0.95 * (byRoot ? std::sqrt(excess) : excess)));
        zoomDocument(document, zoom * fit);
        scaleSpacing(document, fit);
    }
    if (fit != 1)
        document.setProperty(FitProperty, fit);
    return fit;
}

} // namespace

double fitLayoutHeightBound(QTextDocument& document, double zoom)
{
    undoFit(document);
    return shrinkUntilFits(document, zoom, [&document] { return layoutHeightBound(document); }, false);
}

double fitLayoutHeight(QTextDocument& document, qreal width, double zoom)
{
    undoFit(document);
    if (layoutHeightBound(document) <= MaxLayoutHeight)
        return 1;
    return shrinkUntilFits(document, zoom, [&] { return measuredHeight(document, width, MeasureStop); }, true);
}

} // namespace qunut
