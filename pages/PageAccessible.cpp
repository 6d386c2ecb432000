/*
 * Gives assistive technology the text of an HtmlView as read-only text whose offsets count in
 * reading order rather than document order. A factory handed to Qt wraps the view in a
 * PageAccessible when its interface is asked for. An incoming offset goes through the view's
 * ReadingOrder to a document position, where the block, line, fragment or glyph box is looked up,
 * and the result is turned back into offsets or screen coordinates. Text, caret, selection and
 * scroll values are taken from the view at the time of the call.
 */
#include "pages/PageAccessible.h"

#include "pages/HtmlView.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace qunut {

namespace {

QAccessibleInterface* pageAccessible(const QString& className, QObject* object)
{
    // The class name Qt passes includes the namespace, so the comparison must too. The name and
    // widget tests come before the static_cast, which checks nothing itself.
    if (className == u"qunut::HtmlView" && object && object->isWidgetType())
        return new PageAccessible(static_cast<HtmlView*>(object));
    // Null tells Qt that this factory has no interface for the object, so it goes on looking
    // elsewhere.
    return nullptr;
}

// The item of type that holds local in text, a paragraph's reading order.
std::pair<int, int> boundaryItem(const QString& text, int local, QTextBoundaryFinder::BoundaryType type)
{
    QTextBoundaryFinder finder(type, text);
    finder.setPosition(local);
    // On a boundary, local already starts its item, and stepping back would give the item before.
    // In "ab cd" by words, local 3 stays at 3, while local 4 steps back to 3; both give {3, 5}.
    int start = finder.isAtBoundary() ? local : int(finder.toPreviousBoundary());
    if (start < 0)
        start = 0;
    // The step back moved the finder or ran it off the text, so it is put at start again before
    // looking forward.
    finder.setPosition(start);
    int end = int(finder.toNextBoundary());
    const int length = int(text.size());
    if (end < 0 || end > length)
        end = length;
    // The item holds at least the character at local, so a caller that goes on from its end always
    // advances.
    return {start, std::max(end, local + 1)};
}

QString colourName(const QColor& colour)
{
    // Alpha is dropped: opaque and half-transparent red both give rgb(255,0,0).
    return QStringLiteral("rgb(%1,%2,%3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

QString alignmentName(Qt::Alignment alignment)
{
    // The flags are tested one by one because the value may carry vertical flags as well. With no
    // horizontal flag the name is empty, and attributes() then leaves text-align out.
    if (alignment & Qt::AlignJustify)
        return QStringLiteral("justify");
    if (alignment & Qt::AlignHCenter)
        return QStringLiteral("center");
    if (alignment & Qt::AlignLeft)
        return QStringLiteral("left");
    if (alignment & Qt::AlignRight)
        return QStringLiteral("right");
    return {};
}

} // namespace

// Call this before a view's interface is first asked for, since Qt keeps the interface it has made
// for an object.
void installPageAccessible()
{
    // A local static is initialised once, even with several threads calling, so repeated calls
    // don't install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(pageAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

PageAccessible::PageAccessible(HtmlView* view) : QAccessibleWidget(view, QAccessible::StaticText)
{
}

HtmlView* PageAccessible::view() const
{
    // The cast holds because the constructor accepts nothing but an HtmlView.
    return static_cast<HtmlView*>(widget());
}

void* PageAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The result is a void pointer, so the conversion to the text interface has to happen here:
    // that base may lie at another address than the object itself.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State PageAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.selectableText = true;
    state.multiLine = true;
    return state;
}

QString PageAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return view()->readingOrder().text();
    return QAccessibleWidget::text(t);
}

QString PageAccessible::text(int startOffset, int endOffset) const
{
    const QString& all = view()->readingOrder().text();
    // The end is clamped against the clamped start, so a reversed range is empty rather than
    // negative in length. With 10 characters, (7, 3) becomes (7, 7) and (-2, 99) becomes (0, 10).
    startOffset = std::clamp(startOffset, 0, int(all.size()));
    endOffset = std::clamp(endOffset, startOffset, int(all.size()));
    return all.mid(startOffset, endOffset - startOffset);
}

int PageAccessible::characterCount() const
{
    return view()->readingOrder().size();
}

int PageAccessible::cursorPosition() const
{
    return view()->readingOrder().toOffset(view()->textCursor().position());
}

void PageAccessible::setCursorPosition(int position)
{
    QTextCursor cursor = view()->textCursor();
    // Moving without KeepAnchor also drops any selection.
    cursor.setPosition(view()->readingOrder().toPosition(position));
    view()->setTextCursor(cursor);
}

int PageAccessible::selectionCount() const
{
    return view()->textCursor().hasSelection() ? 1 : 0;
}

void PageAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
    // Both offsets are already 0 here, which is what a wrong index or a missing selection reports.
    const QTextCursor cursor = view()->textCursor();
    if (selectionIndex != 0 || !cursor.hasSelection())
        return;
    std::tie(*startOffset, *endOffset) = view()->readingOffsets(cursor);
}

void PageAccessible::addSelection(int startOffset, int endOffset)
{
    // The view holds one selection.
    setSelection(0, startOffset, endOffset);
}

void PageAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex != 0)
        return;
    QTextCursor cursor = view()->textCursor();
    cursor.clearSelection();
    // textCursor() returned a copy, so the view changes only when the cursor is set back.
    view()->setTextCursor(cursor);
}

void PageAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    const ReadingOrder& order = view()->readingOrder();
    // The ends may come in either order and out of range. For offsets 2 to 5 the anchor goes to
    // the position of character 2 and the caret just after that of character 4; the position of
    // character 5 could lie in another table cell. Equal ends leave a bare caret.
    const int from = std::clamp(std::min(startOffset, endOffset), 0, order.size());
    const int to = std::clamp(std::max(startOffset, endOffset), 0, order.size());
    QTextCursor cursor(view()->document());
    cursor.setPosition(order.toPosition(from));
    // After the last character read, wherever the document keeps it.
    if (to > from)
        cursor.setPosition(order.toPosition(to - 1) + 1, QTextCursor::KeepAnchor);
    view()->setTextCursor(cursor);
}

// Returns the half-open range of reading offsets of the item that holds offset. Callers check
// first that offset is within the text.
std::pair<int, int> PageAccessible::itemAt(int offset, QAccessible::TextBoundaryType boundaryType) const
{
    const ReadingOrder& order = view()->readingOrder();
    if (boundaryType == QAccessible::NoBoundary)
        return {0, order.size()};
    const int position = order.toPosition(offset);
    const QTextBlock block = view()->document()->findBlock(position);
    // A block lies within one cell, so it is read in one piece, its mark at its end.
    const int first = order.toOffset(block.position());
    // The block's length counts its mark: a block read from 10 with five letters has length 6 and
    // ends at 16, unless the text ends sooner.
    const int last = std::min(first + block.length(), order.size());
    switch (boundaryType) {
    case QAccessible::LineBoundary: {
        const QTextLayout* layout = block.layout();
        const QTextLine line =
            layout ? layout->lineForTextPosition(position - block.position()) : QTextLine();
        // Without a laid-out line to go by, the whole paragraph stands for the line.
        if (!line.isValid())
            return {first, last};
        const int start = first + line.textStart();
        // A line's length leaves out the block's mark, so the last line runs on to last and no
        // offset falls between items. Eight letters read from 10 in lines of five and three give
        // {10, 15} and {15, 19}.
        const bool lastLine = line.lineNumber() == layout->lineCount() - 1;
        return {start, lastLine ? last : start + line.textLength()};
    }
    case QAccessible::ParagraphBoundary: return {first, last};
    case QAccessible::CharBoundary:
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary: {
        const auto type = boundaryType == QAccessible::CharBoundary   ? QTextBoundaryFinder::Grapheme
                          : boundaryType == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                      : QTextBoundaryFinder::Sentence;
        // The finder sees this paragraph alone, so offset is made relative to first and the result
        // shifted back. No word or sentence therefore crosses into the next paragraph or cell.
        const auto [start, end] = boundaryItem(order.text().mid(first, last - first), offset - first, type);
        return {first + start, first + end};
    }
    case QAccessible::NoBoundary: break;
    }
    return {0, order.size()};
}

QString PageAccessible::item(std::pair<int, int> range, int* startOffset, int* endOffset) const
{
    *startOffset = range.first;
    *endOffset = range.second;
    // A range of {-1, -1} stands for no item: both offsets are reported as -1 with an empty text.
    if (range.first < 0)
        return {};
    return text(range.first, range.second);
}

QString PageAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                     int* endOffset) const
{
    if (offset < 0 || offset >= characterCount())
        return item({-1, -1}, startOffset, endOffset);
    return item(itemAt(offset, boundaryType), startOffset, endOffset);
}

QString PageAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int* startOffset, int* endOffset) const
{
    const int count = characterCount();
    if (boundaryType == QAccessible::NoBoundary || offset <= 0 || count == 0)
        return item({-1, -1}, startOffset, endOffset);
    // The place after the last character is valid here, unlike in the other two lookups, and the
    // item before it is the last one.
    if (offset >= count)
        return item(itemAt(count - 1, boundaryType), startOffset, endOffset);
    // The item before is the one holding the character just ahead of this item's start. In "ab cd"
    // by words, offset 4 lies in {3, 5}, so the item holding 2 is returned, the space {2, 3}.
    const int start = itemAt(offset, boundaryType).first;
    if (start == 0)
        return item({-1, -1}, startOffset, endOffset);
    return item(itemAt(start - 1, boundaryType), startOffset, endOffset);
}

QString PageAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                        int* startOffset, int* endOffset) const
{
    const int count = characterCount();
    if (boundaryType == QAccessible::NoBoundary || offset < 0 || offset >= count)
        return item({-1, -1}, startOffset, endOffset);
    // The end is exclusive, so it is also the first offset of the following item, if the text goes
    // that far.
    const int end = itemAt(offset, boundaryType).second;
    if (end >= count)
        return item({-1, -1}, startOffset, endOffset);
    return item(itemAt(end, boundaryType), startOffset, endOffset);
}

// Takes a document position, not a reading offset, and returns the box in document coordinates,
// before scrolling. A null box means that there is no line to measure.
QRectF PageAccessible::characterBox(int position) const
{
    QTextDocument* doc = view()->document();
    const QTextBlock block = doc->findBlock(position);
    const QTextLayout* layout = block.layout();
    if (!block.isValid() || !layout)
        return {};
    // cursorToX may move the position it is given to a valid caret place, so each edge gets its
    // own copy.
    int lead = position - block.position();
    int trail = lead;
    const QTextLine line = layout->lineForTextPosition(lead);
    if (!line.isValid())
        return {};
    // The layout's origin, as the view's cursorRect takes it.
    const QPointF origin = doc->documentLayout()->blockBoundingRect(block).topLeft();
    const qreal x1 = line.cursorToX(&lead, QTextLine::Leading);
    qreal x2 = line.cursorToX(&trail, QTextLine::Trailing);
    // Letters drawn as one glyph (lam-alef) each get their share, where the caret stops
    // between them.
    if (lead + 1 < line.textStart() + line.textLength()) {
        // With edges at 50 and 30 and the next caret stop at 40, the box becomes 40 to 50. A stop
        // equal to x1 is passed over, as it would leave no width.
        const qreal next = line.cursorToX(lead + 1);
        if (std::min(x1, x2) <= next && next <= std::max(x1, x2) && next != x1)
            x2 = next;
    }
    // In right-to-left text the leading edge is the right one, so x1 may exceed x2; the minimum
    // and the absolute difference serve both directions.
    return {origin.x() + std::min(x1, x2), origin.y() + line.y(), std::abs(x2 - x1), line.height()};
}

// The document point at the viewport's top left corner: added to go from viewport to document,
// subtracted to go back. In a right-to-left view with maximum 300, a bar at 300 gives x 0.
QPointF PageAccessible::scrolled() const
{
    const QScrollBar* h = view()->horizontalScrollBar();
    const QScrollBar* v = view()->verticalScrollBar();
    // A right-to-left scroll area counts its horizontal offset from the right.
    const int x = view()->isRightToLeft() ? h->maximum() - h->value() : h->value();
    return {qreal(x), qreal(v->value())};
}

QRect PageAccessible::characterRect(int offset) const
{
    if (offset < 0 || offset >= characterCount())
        return {};
    const QRectF box = characterBox(view()->readingOrder().toPosition(offset));
    if (box.isNull())
        return {};
    // Only the corner needs mapping to the screen, as scrolling and mapping leave the size alone.
    const QRect local = box.translated(-scrolled()).toRect();
    return {view()->viewport()->mapToGlobal(local.topLeft()), local.size()};
}

int PageAccessible::offsetAtPoint(const QPoint& point) const
{
    const QPointF at = QPointF(view()->viewport()->mapFromGlobal(point)) + scrolled();
    // An exact hit is asked for, so a point away from the text gives -1 rather than the nearest
    // character.
    const int hit = view()->document()->documentLayout()->hitTest(at, Qt::ExactHit);
    if (hit < 0)
        return -1;
    const ReadingOrder& order = view()->readingOrder();
    // The hit is a caret place near the point, which inside a ligature may be a letter or two
    // away: the character is the one of its line whose box holds the point.
    const QTextBlock block = view()->document()->findBlock(hit);
    const QTextLine line =
        block.layout() ? block.layout()->lineForTextPosition(hit - block.position()) : QTextLine();
    if (line.isValid()) {
        const int first = block.position() + line.textStart();
        // Character boxes are in document coordinates like the point, and the walk is by document
        // position, so only the match is converted to a reading offset.
        for (int position = first; position < first + line.textLength(); ++position) {
            if (characterBox(position).contains(at))
                return order.toOffset(position);
        }
    }
    return order.toOffset(std::min(hit, std::max(order.size() - 1, 0)));
}

void PageAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    const ReadingOrder& order = view()->readingOrder();
    // An empty text has no last index, and the clamps below need an upper bound no lower than 0.
    if (order.size() == 0)
        return;
    const int first = std::clamp(std::min(startIndex, endIndex), 0, order.size() - 1);
    // The end index is exclusive, hence the -1. An empty range such as (5, 5) gives last 5, so its
    // start is still brought into view.
    const int last = std::clamp(std::max(startIndex, endIndex) - 1, first, order.size() - 1);
    const QRectF box = characterBox(order.toPosition(first)) | characterBox(order.toPosition(last));
    if (box.isNull())
        return;
    QScrollBar* bar = view()->verticalScrollBar();
    const int height = view()->viewport()->height();
    // A box already in view moves nothing. Below the view, it scrolls just far enough: a box from
    // 900 to 940 in a height of 300 gives 640. One taller than the view, from 500 to 1000, gives
    // 500, so its beginning shows.
    if (box.top() < bar->value())
        bar->setValue(int(box.top()));
    else if (box.bottom() > bar->value() + height)
        bar->setValue(int(std::min(box.top(), box.bottom() - height)));
}

QString PageAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    const ReadingOrder& order = view()->readingOrder();
    *startOffset = -1;
    *endOffset = -1;
    if (offset < 0 || offset >= order.size())
        return {};
    const QTextDocument* doc = view()->document();
    const int position = order.toPosition(offset);
    const QTextBlock block = doc->findBlock(position);
    // The run of one format around the character; a block's mark takes the block's format.
    QTextCharFormat format = block.charFormat();
    int from = position;
    int to = position + 1;
    // A block's mark belongs to no fragment, so for it the loop finds nothing and the range stays
    // one character long.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().contains(position)) {
            format = it.fragment().charFormat();
            from = it.fragment().position();
            to = from + it.fragment().length();
            break;
        }
    }
    std::tie(*startOffset, *endOffset) = order.offsetsOf(from, to);

    // Properties the run doesn't set itself are filled in from the document's default font.
    const QFont font = format.font().resolve(doc->defaultFont());
    QString family = font.families().value(0, font.family());
    // These characters delimit the attribute string and would break it apart if a family name held
    // them.
    family.remove(u';').remove(u':').remove(u'"');
    QStringList attributes;
    attributes << QStringLiteral("font-family:\"%1\"").arg(family);
    // A font sized in pixels has a point size of -1, and the size is then left out.
    if (font.pointSizeF() > 0)
        attributes << QStringLiteral("font-size:%1pt").arg(qRound(font.pointSizeF()));
    // Weights are reduced to two names: anything above Normal, even Medium, counts as bold.
    attributes << QStringLiteral("font-weight:%1").arg(font.weight() > QFont::Normal ? u"bold" : u"normal");
    attributes << QStringLiteral("font-style:%1").arg(font.italic() ? u"italic" : u"normal");
    if (font.underline() || format.fontUnderline())
        attributes << QStringLiteral("text-underline-style:solid");
    // A run without a colour of its own has no solid brush, so no colour is claimed for it; the
    // background works alike.
    if (format.foreground().style() == Qt::SolidPattern)
        attributes << QStringLiteral("color:%1").arg(colourName(format.foreground().color()));
    if (format.background().style() == Qt::SolidPattern)
        attributes << QStringLiteral("background-color:%1").arg(colourName(format.background().color()));
    const QString alignment = alignmentName(block.blockFormat().alignment());
    if (!alignment.isEmpty())
        attributes << QStringLiteral("text-align:%1").arg(alignment);
    if (block.textDirection() == Qt::RightToLeft)
        attributes << QStringLiteral("writing-mode:rl");
    // The last attribute is closed by a semicolon too, as in
    // "font-weight:bold;font-style:normal;".
    return attributes.join(u';') + u';';
}

} // namespace qunut
