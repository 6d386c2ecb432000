#include "textlayout/LayoutLimit.h"

#include "textlayout/TextProperties.h"
#include "textlayout/Zoom.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHash>
#include <QPaintDevice>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace qunut {

namespace {

constexpr char FitProperty[] = "qunutLayoutFit";

// A glyph from a fallback face may stand taller than the format's own face.
constexpr qreal FallbackRoom = 3;

// Where Qt's layout stops returning, less some room for rounding.
constexpr qreal QtLayoutEnd = 8388607 - 1024;

// Qt lays a document out a step at a time. A step goes past the position asked for by up to its
// step size (1000 characters, doubled on each step the view takes), then on to where the
// height has grown 2000 px since the step's last checkpoint, which may take one block or
// table more.
constexpr int StepReach = 8192;
constexpr qreal CheckpointReach = 2048;

// A block whose worst case passes this is measured at the width before it is laid out: its
// lines may hold many characters each.
constexpr qreal MeasureFrom = 524288;

// The cap the lengths get once the sizes can shrink no further, and how it comes down.
constexpr qreal FirstCap = 65536;
constexpr qreal CapStep = 8;

constexpr qreal NoCap = std::numeric_limits<qreal>::infinity();

// A long document is shown a part at a time: the first part at once, each further one, larger,
// on a turn of the event loop.
constexpr int FirstPartCharacters = 32768;
constexpr int PartCharacters = 131072;
constexpr char LaterName[] = "qunutLayoutLater";
constexpr int FirstPause = 10; // ms

// Sets the length at property to its built value times factor, within cap either way.
void scaleLength(QTextFormat& format, int property, double factor, qreal cap)
{
    const int built = BuiltLengthBase + property;
    if (!format.hasProperty(built)) {
        if (!format.hasProperty(property))
            return;
        format.setProperty(built, format.doubleProperty(property));
    }
    format.setProperty(property, std::clamp(format.doubleProperty(built) * factor, -cap, cap));
}

void scaleLineHeight(QTextBlockFormat& format, double factor, qreal cap)
{
    const int type = format.lineHeightType();
    if (type == QTextBlockFormat::SingleHeight)
        return;
    // A proportional height is a share of the line's, not a length: only capped.
    if (type == QTextBlockFormat::ProportionalHeight)
        scaleLength(format, QTextFormat::LineHeight, 1, 100 + cap);
    else
        scaleLength(format, QTextFormat::LineHeight, factor, cap);
}

void scaleFrames(QTextFrame* frame, double factor, qreal cap)
{
    QTextFrameFormat format = frame->frameFormat();
    for (const int property :
         {int(QTextFormat::FrameMargin), int(QTextFormat::FrameTopMargin),
          int(QTextFormat::FrameBottomMargin), int(QTextFormat::FrameBorder), int(QTextFormat::FramePadding),
          int(QTextFormat::TableCellSpacing), int(QTextFormat::TableCellPadding)})
        scaleLength(format, property, factor, cap);
    if (format != frame->frameFormat())
        frame->setFrameFormat(format);
    if (auto* table = qobject_cast<QTextTable*>(frame)) {
        for (int row = 0; row < table->rows(); ++row) {
            for (int column = 0; column < table->columns(); ++column) {
                QTextTableCell cell = table->cellAt(row, column);
                if (cell.row() != row || cell.column() != column)
                    continue;
                QTextCharFormat cellFormat = cell.format();
                for (const int property :
                     {int(QTextFormat::TableCellTopPadding), int(QTextFormat::TableCellBottomPadding),
                      int(QTextFormat::TableCellTopBorder), int(QTextFormat::TableCellBottomBorder)})
                    scaleLength(cellFormat, property, factor, cap);
                if (cellFormat != cell.format())
                    cell.setFormat(cellFormat);
            }
        }
    }
    const QList<QTextFrame*> children = frame->childFrames();
    for (QTextFrame* child : children)
        scaleFrames(child, factor, cap);
}

// Sets every length Qt lays out to its built value times factor, within cap.
void scaleLengths(QTextDocument& document, double factor, qreal cap)
{
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        scaleLength(format, QTextFormat::BlockTopMargin, factor, cap);
        scaleLength(format, QTextFormat::BlockBottomMargin, factor, cap);
        scaleLineHeight(format, factor, cap);
        if (format != block.blockFormat()) {
            cursor.setPosition(block.position());
            cursor.setBlockFormat(format);
        }
    }
    scaleFrames(document.rootFrame(), factor, cap);
    cursor.endEditBlock();
}

// A line is never broken before a space (it hangs at the end of the line before), a mark or the
// second half of a surrogate pair.
bool mayBeginLine(QChar c)
{
    return c != u' ' && !c.isMark() && !c.isLowSurrogate();
}

// The worst cases of the parts of a document, as Qt adds them up.
class WorstCase {
public:
    explicit WorstCase(const QTextDocument& document)
        : device_(document.documentLayout()->paintDevice()), base_(document.defaultFont()),
          // Qt scales spacing and fixed line heights from 96 dpi to its paint device's.
          scale_(device_ ? device_->logicalDpiY() / 96.0 : 1.0)
    {
    }

    qreal block(const QTextBlock& block)
    {
        const QTextBlockFormat format = block.blockFormat();
        qreal tallest = lineHeight(block.charFormatIndex(), block.charFormat(), {});
        qreal lines = 1;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString text = fragment.text();
            tallest = std::max(tallest, lineHeight(fragment.charFormatIndex(), fragment.charFormat(), text));
            lines += qreal(std::count_if(text.cbegin(), text.cend(), mayBeginLine));
        }
        return spacing(format) + lines * std::abs(format.lineHeight(std::ceil(tallest), scale_));
    }

    qreal spacing(const QTextBlockFormat& format) const
    {
        return (std::abs(format.topMargin()) + std::abs(format.bottomMargin())) * scale_;
    }

    // A frame with its own margins, border and padding.
    qreal frame(QTextFrame* frame)
    {
        const QTextFrameFormat format = frame->frameFormat();
        const qreal own = std::abs(format.topMargin()) + std::abs(format.bottomMargin())
                          + 2 * (std::abs(format.border()) + std::abs(format.padding()));
        if (auto* table = qobject_cast<QTextTable*>(frame))
            return own + this->table(table);
        return own + flow(frame->begin(), frame->end());
    }

    qreal flow(QTextFrame::iterator it, const QTextFrame::iterator& end)
    {
        qreal height = 0;
        for (; it != end && !it.atEnd(); ++it)
            height += it.currentFrame() ? frame(it.currentFrame()) : block(it.currentBlock());
        return height;
    }

private:
    // A row is as tall as its tallest cell, a cell reaching down several rows counted whole in
    // the row it starts in: the rows below it only grow by what it has left over.
    qreal table(QTextTable* table)
    {
        const QTextTableFormat format = table->format();
        const qreal spacing = std::abs(format.cellSpacing()) * scale_;
        const qreal padding = std::abs(format.cellPadding()) * scale_;
        const qreal border = std::abs(format.border());
        qreal height = spacing;
        for (int row = 0; row < table->rows(); ++row) {
            qreal tallest = 0;
            for (int column = 0; column < table->columns(); ++column) {
                const QTextTableCell cell = table->cellAt(row, column);
                if (cell.row() != row || cell.column() != column)
                    continue;
                const QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
                auto cellPadding = [&](QTextFormat::Property property) {
                    return cellFormat.hasProperty(property)
                               ? std::abs(cellFormat.doubleProperty(property)) * scale_
                               : padding;
                };
                const qreal own = cellPadding(QTextFormat::TableCellTopPadding)
                                  + cellPadding(QTextFormat::TableCellBottomPadding)
                                  + std::abs(cellFormat.topBorder()) + std::abs(cellFormat.bottomBorder());
                tallest = std::max(tallest, own + flow(cell.begin(), cell.end()));
            }
            height += tallest + 2 * border + spacing;
        }
        return height;
    }

    // Measured in the script of the text's first letter, as the layout sets it: the faces Qt
    // finds for that script are the ones the layout takes next. A line of letters is as tall as
    // the format's face at least, or as the face that draws them where it is taller.
    qreal lineHeight(int index, const QTextCharFormat& format, const QString& text)
    {
        const auto letter = std::find_if(text.cbegin(), text.cend(), [](QChar c) {
            return c.script() > QChar::Script_Common && !c.isSurrogate();
        });
        const QChar::Script script = letter == text.cend() ? QChar::Script_Common : letter->script();
        const qint64 key = (qint64(index) << 8) | qint64(script);
        auto it = heights_.constFind(key);
        if (it == heights_.constEnd()) {
            const QFont font = format.font().resolve(base_);
            qreal height = 0;
            if (script == QChar::Script_Common) {
                const QFontMetricsF metrics = device_ ? QFontMetricsF(font, device_) : QFontMetricsF(font);
                height = std::max(metrics.height(), metrics.lineSpacing());
            } else {
                QTextLayout sample(QString(*letter), font, device_);
                sample.beginLayout();
                const QTextLine line = sample.createLine();
                sample.endLayout();
                height = line.ascent() + line.descent() + std::max<qreal>(0, line.leading());
            }
            it = heights_.insert(key, height * FallbackRoom);
        }
        return *it;
    }

    QPaintDevice* device_;
    QFont base_;
    qreal scale_;
    QHash<qint64, qreal> heights_; // a line's height in each character format and script
};

// The height block's lines take laid out at width, as Qt sets them.
qreal measuredBlock(const QTextDocument& document, const QTextBlock& block, qreal width)
{
    const QTextBlockFormat format = block.blockFormat();
    QTextLayout* layout = block.layout();
    QTextOption option = document.defaultTextOption();
    option.setTextDirection(block.textDirection());
    layout->setTextOption(option);
    const qreal lineWidth = std::max<qreal>(0, width - format.leftMargin() - format.rightMargin());
    qreal height = std::abs(format.topMargin()) + std::abs(format.bottomMargin());
    layout->beginLayout();
    for (bool first = true;; first = false) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        line.setLineWidth(first ? std::max<qreal>(0, lineWidth - std::abs(format.textIndent())) : lineWidth);
        const qreal raw = std::ceil(std::max(line.height(), line.ascent() + line.descent() + line.leading()));
        height += std::abs(format.lineHeight(raw, 1));
    }
    layout->endLayout();
    layout->clearLayout();
    return height;
}

// One part of the root frame as Qt lays it out, a block or a table, and the most it can add to
// the height.
struct Part {
    QTextBlock block; // invalid for a frame
    int start = 0;
    int end = 0; // the position after it
    qreal most = 0;
    bool measured = false; // most is its height at the width, not its worst case
};

qreal rootWidth(const QTextDocument& document)
{
    const QTextFrameFormat rootFormat = document.rootFrame()->frameFormat();
    return document.pageSize().width() - rootFormat.leftMargin() - rootFormat.rightMargin()
           - 2 * (rootFormat.border() + rootFormat.padding());
}

// The height the root frame's content can take before Qt's layout stops returning.
qreal roomIn(const QTextDocument& document)
{
    const QTextFrameFormat rootFormat = document.rootFrame()->frameFormat();
    return QtLayoutEnd - std::abs(rootFormat.topMargin()) - std::abs(rootFormat.bottomMargin())
           - 2 * (std::abs(rootFormat.border()) + std::abs(rootFormat.padding()));
}

std::vector<Part> partsOf(QTextDocument& document, qreal width)
{
    WorstCase worst(document);
    std::vector<Part> parts;
    QTextFrame* root = document.rootFrame();
    for (auto it = root->begin(); !it.atEnd(); ++it) {
        Part part;
        if (QTextFrame* frame = it.currentFrame()) {
            part.start = frame->firstPosition() - 1;
            part.end = frame->lastPosition() + 1;
            part.most = worst.frame(frame);
        } else {
            part.block = it.currentBlock();
            part.start = part.block.position();
            part.end = part.start + part.block.length();
            part.most = worst.block(part.block);
            if (part.most > MeasureFrom) {
                const qreal measured = measuredBlock(document, part.block, width) * 1.05 + 1024;
                part.measured = measured < part.most;
                part.most = std::min(part.most, measured);
            }
        }
        parts.push_back(part);
    }
    return parts;
}

struct Outcome {
    bool fits = false;
    qreal height = 0;      // laid out, or what it would have come to
    bool measured = false; // height comes from a layout, not from worst cases
};

// Turns the layout on and has Qt lay the document out part by part, each time only as far as
// it cannot pass QtLayoutEnd even if every part it may reach is at its worst. Stops once the
// height passes MaxLayoutHeight (or nothing can be laid out safely), with the layout off again.
Outcome layOutInParts(QTextDocument& document)
{
    const std::vector<Part> parts = partsOf(document, rootWidth(document));
    const size_t n = parts.size();
    std::vector<qreal> before(n + 1, 0); // the worst cases of the parts before each
    for (size_t i = 0; i < n; ++i)
        before[i + 1] = before[i] + parts[i].most;
    std::vector<qreal> largest(n + 1, 0); // the largest worst case from each part on
    for (size_t i = n; i-- > 0;)
        largest[i] = std::max(largest[i + 1], parts[i].most);
    const qreal room = roomIn(document);

    // Asked to lay out up to the end of part k, Qt may go on to part reach[k] and one more.
    std::vector<size_t> reach(n + 1, 0);
    auto reachFrom = [&](int position, size_t r) {
        while (r + 1 < n && parts[r + 1].start <= position + StepReach)
            ++r;
        return r;
    };
    reach[n] = reachFrom(0, 0);
    for (size_t k = 0, r = 0; k < n; ++k)
        reach[k] = r = reachFrom(parts[k].end, std::max(r, k));
    // The most the height can come to laying out up to part k (n: the first step) from height
    // at the start of part first.
    auto most = [&](size_t first, size_t k, qreal height) {
        const size_t next = std::min(reach[k] + 1, n);
        return height + before[next] - before[first] + CheckpointReach + largest[next];
    };

    Outcome outcome;
    // What holds the layout up at part first; a block measured at the width falls as measured
    // heights do.
    auto heldUp = [&](size_t first, size_t k, qreal height) {
        outcome.height = most(first, k, height);
        for (size_t i = first; i <= std::min(reach[k] + 1, n - 1); ++i)
            outcome.measured = outcome.measured || parts[i].measured;
        document.setLayoutEnabled(false);
        return outcome;
    };
    // Turning the layout on lays its first step out.
    if (most(0, n, 0) > room)
        return heldUp(0, n, 0);
    document.setLayoutEnabled(true);
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    qreal height = 0;
    for (size_t first = 0; first < n;) {
        size_t target = n;
        for (size_t k = first; k < n && most(first, k, height) <= room; ++k) {
            if (parts[k].block.isValid())
                target = k;
        }
        if (target == n)
            return heldUp(first, first, height);
        height = layout->blockBoundingRect(parts[target].block).bottom();
        if (height > MaxLayoutHeight) {
            outcome.measured = true;
            // What the whole would come to at the height of the part laid out.
            outcome.height = height * qreal(parts.back().end) / qreal(std::max(1, parts[target].end));
            document.setLayoutEnabled(false);
            return outcome;
        }
        first = target + 1;
    }
    outcome.measured = true;
    outcome.height = layout->documentSize().height();
    outcome.fits = outcome.height <= MaxLayoutHeight;
    if (!outcome.fits)
        document.setLayoutEnabled(false);
    return outcome;
}

// The parts of a document of blocks alone, laid out a few at a time: the blocks past those shown
// are hidden (Qt lays out no hidden block, it takes no height), and each turn shows as many as
// cannot take the height past Qt's end even at their worst. What is shown may be laid out at
// any time, by anything that asks. Should the height pass MaxLayoutHeight, the document is
// shrunk as a whole, at once.
class LaterParts : public QObject {
public:
    LaterParts(QTextDocument& document, double zoom, std::function<void()> laidOut, std::vector<Part> parts)
        : QObject(&document), document_(document), zoom_(zoom), laidOut_(std::move(laidOut)),
          parts_(std::move(parts)), room_(roomIn(document))
    {
        setObjectName(QLatin1String(LaterName));
    }

    // Hides what the first part leaves and turns the layout on; false when not even the first
    // part can be shown safely.
    bool start()
    {
        const size_t first = partEnd(0, 0);
        if (first == 0)
            return false;
        for (size_t i = first; i < parts_.size(); ++i)
            parts_[i].block.setVisible(false);
        shown_ = firstShown_ = first;
        revision_ = document_.revision();
        document_.setLayoutEnabled(true);
        schedule();
        return true;
    }

    // Shows the rest now.
    void finish()
    {
        while (!done_)
            next();
    }

    // Shows every block again, the layout off, for a fit of the whole.
    void abandon()
    {
        document_.setLayoutEnabled(false);
        // By the document's own blocks: an edit meanwhile may have taken some of the parts'.
        for (QTextBlock block = document_.begin(); block.isValid(); block = block.next())
            block.setVisible(true);
        shown_ = parts_.size();
        done_ = true;
    }

private:
    // The end of the parts after first that can be shown above height.
    size_t partEnd(size_t first, qreal height) const
    {
        size_t end = first;
        qreal most = height + CheckpointReach;
        int characters = 0;
        const int limit = first == 0 ? FirstPartCharacters : PartCharacters;
        while (end < parts_.size() && most + parts_[end].most <= room_ && characters < limit) {
            most += parts_[end].most;
            characters += parts_[end].end - parts_[end].start;
            ++end;
        }
        return end;
    }

    // The first part is painted before the next is laid out, as Qt leaves its own lazy layout
    // a moment.
    void schedule()
    {
        QTimer::singleShot(shown_ == firstShown_ ? FirstPause : 0, this, [this] {
            if (!done_)
                next();
        });
    }

    void next()
    {
        if (document_.revision() != revision_) {
            fitWhole();
            return;
        }
        QAbstractTextDocumentLayout* layout = document_.documentLayout();
        const qreal height = layout->blockBoundingRect(parts_[shown_ - 1].block).bottom();
        const size_t end = height <= MaxLayoutHeight ? partEnd(shown_, height) : shown_;
        if (end == shown_ && shown_ < parts_.size()) {
            fitWhole();
            return;
        }
        for (size_t i = shown_; i < end; ++i)
            parts_[i].block.setVisible(true);
        if (end > shown_) {
            const int from = parts_[shown_].start;
            document_.markContentsDirty(from, parts_[end - 1].end - from);
        }
        shown_ = end;
        if (shown_ < parts_.size()) {
            schedule();
            return;
        }
        if (layout->documentSize().height() > MaxLayoutHeight) {
            fitWhole();
            return;
        }
        complete();
    }

    void fitWhole();

    void complete()
    {
        done_ = true;
        setObjectName(QString()); // a new fit, from laidOut, starts afresh
        const std::function<void()> laidOut = laidOut_;
        deleteLater();
        if (laidOut)
            laidOut();
    }

    QTextDocument& document_;
    double zoom_;
    std::function<void()> laidOut_;
    std::vector<Part> parts_;
    qreal room_;
    size_t shown_ = 0;
    size_t firstShown_ = 0;
    int revision_ = 0;
    bool done_ = false;
};

LaterParts* laterParts(const QTextDocument& document)
{
    return document.findChild<LaterParts*>(QLatin1String(LaterName), Qt::FindDirectChildrenOnly);
}

double layOutNow(QTextDocument& document, double zoom, bool fromStart);

void LaterParts::fitWhole()
{
    {
        // The sizes change for the layout alone: no one watching the document for edits sees
        // them as one.
        const QSignalBlocker quiet(&document_);
        abandon();
        layOutNow(document_, zoom_, false);
    }
    complete();
}

bool blocksAlone(const QTextDocument& document)
{
    return document.rootFrame()->childFrames().isEmpty();
}

// The fit, found and laid out at once; fromStart when the document has not been tried at its
// own sizes yet.
double layOutNow(QTextDocument& document, double zoom, bool fromStart)
{
    const bool widthKnown = document.pageSize().width() > 0;
    double fit = 1;
    double over = 1; // the least factor found too tall
    qreal cap = NoCap;
    auto shrinkTo = [&](double factor) {
        document.setLayoutEnabled(false);
        fit = factor;
        zoomDocument(document, zoom * fit);
        scaleLengths(document, fit, cap);
        document.setProperty(FitProperty, fit);
    };
    for (;;) {
        Outcome outcome;
        if (fromStart && layoutHeightBound(document) <= MaxLayoutHeight) {
            document.setLayoutEnabled(true);
            break;
        }
        fromStart = true;
        if (widthKnown) {
            outcome = layOutInParts(document);
            if (outcome.fits) {
                // A measured height falls by steps (a line takes one more word), so a large
                // last step may have shrunk it further than needed: twice, half way back.
                double fitted = fit;
                for (int round = 0; round < 2 && cap == NoCap && fitted < 0.8 * over; ++round) {
                    const double between = std::sqrt(fitted * over);
                    shrinkTo(between);
                    if (layOutInParts(document).fits)
                        fitted = between;
                    else
                        over = between;
                }
                if (fit != fitted) {
                    shrinkTo(fitted);
                    layOutInParts(document);
                }
                break;
            }
            over = fit;
        } else {
            outcome.height = layoutHeightBound(document);
        }
        // Lines of one word fall with the size, wrapped ones with its square (each holds more
        // words), so the root of a measured excess never shrinks them further than needed; a
        // worst case falls with the size itself.
        const qreal excess = MaxLayoutHeight / std::max(outcome.height, MaxLayoutHeight);
        double next = fit;
        if (fit > MinLayoutFit) {
            next = std::max(MinLayoutFit,
                            fit * std::min(0.9, 0.95 * (outcome.measured ? std::sqrt(excess) : excess)));
        } else if (cap >= 1) {
            cap = cap == NoCap ? FirstCap : cap / CapStep;
        } else if (cap > 0) {
            cap = 0;
        } else {
            document.setLayoutEnabled(false);
            return 0;
        }
        shrinkTo(next);
    }
    return fit;
}

} // namespace

qreal layoutHeightBound(const QTextDocument& document)
{
    WorstCase worst(document);
    return worst.frame(document.rootFrame());
}

double layOutWithinLimit(QTextDocument& document, double zoom, const std::function<void()>& laidOut)
{
    if (LaterParts* later = laterParts(document)) {
        later->abandon();
        delete later;
    }
    document.setLayoutEnabled(false);
    if (document.property(FitProperty).isValid()) {
        scaleLengths(document, 1, NoCap);
        document.setProperty(FitProperty, QVariant());
    }
    if (laidOut && document.pageSize().width() > 0 && blocksAlone(document)
        && layoutHeightBound(document) > MaxLayoutHeight) {
        auto* later = new LaterParts(document, zoom, laidOut, partsOf(document, rootWidth(document)));
        if (later->start())
            return 1;
        delete later;
        const double fit = layOutNow(document, zoom, false);
        laidOut();
        return fit;
    }
    const double fit = layOutNow(document, zoom, true);
    if (laidOut)
        laidOut();
    return fit;
}

void finishLayOut(QTextDocument& document)
{
    if (LaterParts* later = laterParts(document))
        later->finish();
}

} // namespace qunut
