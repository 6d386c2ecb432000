#include "textlayout/JustifiedLines.h"

#include "textlayout/Kashida.h"

#include <QAbstractTextDocumentLayout>
#include <QGlyphRun>
#include <QHash>
#include <QObject>
#include <QRawFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace qunut {

namespace {

// The right edge of the line's rightmost glyph advance, in layout coordinates.
qreal rightmostAdvance(const QTextLine& line)
{
    qreal right = -qInf();
    for (const QGlyphRun& run : line.glyphRuns()) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(glyphs);
        for (qsizetype i = 0; i < glyphs.size() && i < advances.size(); ++i)
            right = qMax(right, positions[i].x() + advances[i].x());
    }
    return right;
}

// The right edge of the line's text. A line that starts right to left has its first character
// there, and the cursor before it tells the edge at the cost of a sum of advances; any other
// start (a number, a Latin word, a bracket) is measured on its glyphs.
qreal rightEdge(const QTextLine& line, QStringView text)
{
    const int start = line.textStart();
    if (start < text.size()) {
        const QChar::Direction direction = text[start].direction();
        if (direction == QChar::DirR || direction == QChar::DirAL)
            return line.cursorToX(start);
    }
    return rightmostAdvance(line);
}

// A line that ends in a space, widened by the room Qt reserved for that space.
void widenOverTrailingSpace(QTextLine& line, QStringView text)
{
    const qreal width = line.width();
    const qreal gap = line.x() + width - rightEdge(line, text);
    // Only the reserved space: a line Qt did not justify stays as it is.
    if (gap > 0.01 && gap < line.height()) {
        const int length = line.textLength();
        line.setLineWidth(width + gap);
        // The extra room is the trailing space's; should the next word fit into
        // it after all, the line is set as before.
        if (line.textLength() != length) {
            // The same characters instead, aligned to the wider room.
            for (int columns = length; columns > 0; --columns) {
                line.setNumColumns(columns, width + gap);
                if (line.textLength() <= length)
                    break;
            }
            if (line.textLength() != length)
                line.setLineWidth(width);
        }
    }
}

} // namespace

// The widths this pass gave each block's lines, held by the document: a block laid out anew
// has Qt's own widths again and is set once more. Those of the blocks a change of the text
// reaches are forgotten, as a new block's layout may take the place of a removed one's; the
// others keep their set lines, which a second pass would widen again.
class SetWidths : public QObject {
public:
    explicit SetWidths(QTextDocument* document) : QObject(document)
    {
        connect(document, &QTextDocument::contentsChange, this,
                [this, document](int position, int, int added) {
                    for (QTextBlock block = document->findBlock(position);
                         block.isValid() && block.position() <= position + added; block = block.next())
                        widths.remove(block.layout());
                });
    }
    QHash<const QTextLayout*, QList<qreal>> widths;
};

bool isSet(const SetWidths& set, const QTextLayout& layout)
{
    const auto it = set.widths.constFind(&layout);
    if (it == set.widths.constEnd() || it->size() != layout.lineCount())
        return false;
    for (int i = 0; i < layout.lineCount(); ++i)
        if (layout.lineAt(i).width() != it->at(i))
            return false;
    return true;
}

void alignJustifiedRightToLeftLines(QTextDocument& document, const QRectF& area)
{
    QAbstractTextDocumentLayout* documentLayout = document.documentLayout();
    if (area.isNull())
        (void)document.pageCount(); // the whole document laid out
    else
        (void)documentLayout->hitTest(area.bottomLeft(), Qt::FuzzyHit); // laid out down to there
    static const QString name = QStringLiteral("qunut-justified-widths");
    auto* set = dynamic_cast<SetWidths*>(document.findChild<QObject*>(name, Qt::FindDirectChildrenOnly));
    if (!set) {
        set = new SetWidths(&document);
        set->setObjectName(name);
    }
    // Blocks lie one below the other: those of an area run from the first one reaching into it.
    const QTextBlock first = area.isNull() ? document.begin() : firstBlockIn(document, area);
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        if (!area.isNull() && documentLayout->blockBoundingRect(block).top() > area.bottom())
            break;
        QTextLayout* layout = block.layout();
        if (!layout || layout->lineCount() < 2)
            continue;
        const QTextOption option = layout->textOption();
        if (option.textDirection() != Qt::RightToLeft
            || (option.alignment() & Qt::AlignHorizontal_Mask) != Qt::AlignJustify || isSet(*set, *layout))
            continue;
        if (!area.isNull()) {
            const QRectF bounds = documentLayout->blockBoundingRect(block);
            if (bounds.bottom() < area.top() || bounds.top() > area.bottom())
                continue;
        }
        const QString text = block.text();
        QList<qreal> widths;
        for (int i = 0; i < layout->lineCount(); ++i) {
            QTextLine line = layout->lineAt(i);
            const int end = line.textStart() + line.textLength();
            if (i + 1 < layout->lineCount() && end > 0 && end <= text.size() && text[end - 1].isSpace()
                && text[end - 1] != QChar::LineSeparator) {
                widenOverTrailingSpace(line, text);
            }
            widths.append(line.width());
        }
        set->widths.insert(layout, widths);
    }
}

void alignJustifiedRightToLeftLines(QTextDocument& document, int scrollTop, const QRect& exposed)
{
    const qreal top = scrollTop + exposed.top();
    const qreal width = qMax<qreal>(1, document.textWidth());
    alignJustifiedRightToLeftLines(document, QRectF(0, top, width, qMax(1, exposed.height())));
}

} // namespace qunut
