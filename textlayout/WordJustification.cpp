#include "textlayout/WordJustification.h"

#include "textlayout/JustifiedLines.h"
#include "textlayout/Kashida.h"
#include "textlayout/TextProperties.h"

#include <QAbstractTextDocumentLayout>
#include <QGlyphRun>
#include <QObject>
#include <QRawFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <cmath>
#include <vector>

namespace qunut {

namespace {

// Where Qt set a line, to set the same characters there again.
struct LineGeometry {
    int start;
    int length;
    QPointF position;
    qreal width;
    bool leading;
};

std::vector<LineGeometry> geometryOf(const QTextLayout& layout)
{
    std::vector<LineGeometry> lines;
    lines.reserve(size_t(layout.lineCount()));
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        lines.push_back(
            {line.textStart(), line.textLength(), line.position(), line.width(), line.leadingIncluded()});
    }
    return lines;
}

// Sets the layout's lines again where they were, under the layout's formats now: the first
// line that no longer holds the same characters, or -1.
int relayOut(QTextLayout& layout, const std::vector<LineGeometry>& lines)
{
    int differs = -1;
    layout.beginLayout();
    for (const LineGeometry& was : lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            if (differs < 0)
                differs = int(&was - lines.data());
            break;
        }
        line.setLineWidth(was.width);
        // A line set wider than Qt had it may take the next word in: the same characters
        // instead (a count of glyphs, which Qt takes for a count of columns).
        for (int columns = was.length; columns > 0 && line.textLength() > was.length; --columns)
            line.setNumColumns(columns, was.width);
        line.setPosition(was.position);
        line.setLeadingIncluded(was.leading);
        if (differs < 0 && (line.textStart() != was.start || line.textLength() != was.length))
            differs = line.lineNumber();
    }
    layout.endLayout();
    return differs;
}

bool isSpaced(const QTextLayout& layout)
{
    const QList<QTextLayout::FormatRange> formats = layout.formats();
    return !formats.isEmpty() && formats.first().format.hasProperty(SpacedLines);
}

// The characters of each line, as the mark of the lines a spacing was set for.
QList<int> charactersOf(const QTextLayout& layout)
{
    QList<int> characters;
    characters.reserve(2 * qsizetype(layout.lineCount()));
    for (int i = 0; i < layout.lineCount(); ++i)
        characters << layout.lineAt(i).textStart() << layout.lineAt(i).textLength();
    return characters;
}

// Spaced here, and its lines still holding the characters that spacing was set for (a line
// set to both margins since holds the same).
bool isSpacedAsSet(const QTextLayout& layout)
{
    const QList<QTextLayout::FormatRange> formats = layout.formats();
    return !formats.isEmpty()
           && formats.first().format.property(SpacedLines).value<QList<int>>() == charactersOf(layout);
}

// The room of one justified line and the spaces that take it: from..to are its characters
// between its leading and trailing spaces; runs, its runs of spaces, each of one format (Qt adds
// a word spacing once to a run of spaces within one item); margin, what the spaces leave of the
// room where the line's last glyph reaches past its advance (Qt breaks before it otherwise).
// The trailing spaces take no room: Qt keeps theirs free at the right end of a right-to-left
// line, short of the margin, and the line then reaches it within the width Qt laid it out at,
// so that Qt laying the block out again breaks it where it did.
struct LineRoom {
    int line;
    int from;
    int to;
    int end; // after the line's trailing spaces
    qreal natural;
    qreal room;
    int runs;
    qreal margin = 0;
    qreal spacing = 0;

    void setSpacing()
    {
        if (runs == 0)
            return;
        // Down to Qt's fixed-point step, so the line never comes out wider than its room.
        spacing = std::max<qreal>(0, std::floor((room - margin) / runs * 64) / 64);
    }
};

// How far the ink of a line's character at position reaches past its advance: Qt keeps that
// much of the line free when it fits the word it ends.
qreal overhang(const QTextLine& line, int position)
{
    qreal over = 0;
    for (const QGlyphRun& run : line.glyphRuns(position, 1)) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
        for (qsizetype i = 0; i < glyphs.size() && i < advances.size(); ++i)
            over = std::max(over, font.boundingRect(glyphs[i]).right() - advances[i].x());
    }
    return over;
}

std::vector<LineRoom> roomsOf(const QTextBlock& block)
{
    const QTextLayout* layout = block.layout();
    const QString text = block.text();
    std::vector<bool> formatStarts(size_t(text.size()) + 1, false);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const int at = it.fragment().position() - block.position();
        if (at >= 0 && at < int(formatStarts.size()))
            formatStarts[size_t(at)] = true;
    }
    std::vector<LineRoom> rooms;
    for (int i = 0; i + 1 < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        int from = line.textStart();
        int to = std::min<int>(from + line.textLength(), int(text.size()));
        const int end = to;
        // A line ended by a line break is not justified.
        if (to > from && text[to - 1] == QChar::LineSeparator)
            continue;
        while (to > from && text[to - 1].isSpace())
            --to;
        while (from < to && text[from].isSpace())
            ++from;
        const qreal room = line.width() - line.naturalTextWidth();
        int runs = 0;
        for (int at = from; at < to; ++at)
            if (text[at].isSpace() && (!text[at - 1].isSpace() || formatStarts[size_t(at)]))
                ++runs;
        if (room > 0 && to > from) {
            rooms.push_back(
                {i, from, to, end, line.naturalTextWidth(), room, runs, overhang(line, to - 1) + 0.05});
            rooms.back().setSpacing();
        }
    }
    return rooms;
}

// The sum of the advances of the glyphs of a line's characters from..to.
qreal advancesOf(const QTextLine& line, int from, int to)
{
    qreal sum = 0;
    for (const QGlyphRun& run : line.glyphRuns(from, to - from)) {
        const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(run.glyphIndexes());
        for (const QPointF& advance : advances)
            sum += advance.x();
    }
    return sum;
}

// Whether the characters from..to of block (to past from) lie in one of its fragments.
bool inOneFragment(const QTextBlock& block, int from, int to)
{
    if (to <= from)
        return false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const int start = it.fragment().position() - block.position();
        if (start <= from && from < start + it.fragment().length())
            return to <= start + it.fragment().length();
    }
    return false;
}

// The word spacing of each line with room, one range for each of its fragments' parts, on top
// of the fragment's own spacing, and the spacing that takes its trailing spaces' advances back
// (measured on the lines as Qt set them); the first range carries the lines' characters.
QList<QTextLayout::FormatRange> rangesFor(const QTextBlock& block, const std::vector<LineRoom>& rooms,
                                          const std::vector<qreal>& trailing, const QList<int>& characters)
{
    QList<QTextLayout::FormatRange> ranges;
    for (size_t r = 0; r < rooms.size(); ++r) {
        const LineRoom& room = rooms[r];
        if (room.runs == 0) {
            // A word alone on its line: nothing to space, only the mark of the block set.
            ranges.append({room.from, room.to - room.from, QTextCharFormat()});
            continue;
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = fragment.position() - block.position();
            const int from = std::max(room.from, start);
            const int to = std::min(room.to, start + fragment.length());
            if (from >= to)
                continue;
            QTextCharFormat format;
            format.setFontWordSpacing(fragment.charFormat().fontWordSpacing() + room.spacing);
            ranges.append({from, to - from, format});
        }
        if (room.end > room.to && trailing[r] > 0) {
            QTextCharFormat format;
            format.setFontWordSpacing(-trailing[r]);
            ranges.append({room.to, room.end - room.to, format});
        }
    }
    if (!ranges.isEmpty())
        ranges.first().format.setProperty(SpacedLines, QVariant::fromValue(characters));
    return ranges;
}

// Where a line's spaces took more or less than its spacing times its runs (a run split between
// two items counts twice), its runs as Qt counted them; true when any line changed.
bool recount(const QTextLayout& layout, std::vector<LineRoom>& rooms)
{
    bool changed = false;
    for (LineRoom& room : rooms) {
        const qreal added = layout.lineAt(room.line).naturalTextWidth() - room.natural;
        if (room.spacing <= 0 || std::abs(added - room.spacing * room.runs) < 0.25)
            continue;
        const int runs = qRound(added / room.spacing);
        if (runs > 0 && runs != room.runs) {
            room.runs = runs;
            room.setSpacing();
            changed = true;
        }
    }
    return changed;
}

// The right edge of the advances of a line's characters from..to.
qreal rightEdge(const QTextLine& line, int from, int to)
{
    qreal right = -qInf();
    for (const QGlyphRun& run : line.glyphRuns(from, to - from)) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(glyphs);
        for (qsizetype i = 0; i < glyphs.size() && i < advances.size(); ++i)
            right = std::max(right, positions[i].x() + advances[i].x());
    }
    return right;
}

// A word alone on its line stays at the line's start (its right), unjustified, as a browser
// leaves it: Qt would space out its letters. Its line is set a hair narrower than the word, so
// Qt takes it as full and the right edge finds no room left to widen over.
void setApart(QTextLayout& layout, const std::vector<LineRoom>& rooms, const std::vector<LineGeometry>& was)
{
    for (const LineRoom& room : rooms) {
        if (room.runs > 0)
            continue;
        QTextLine line = layout.lineAt(room.line);
        const qreal right = was[size_t(room.line)].position.x() + was[size_t(room.line)].width;
        const qreal edge = rightEdge(line, room.from, room.to);
        if (std::isfinite(edge))
            line.setPosition(QPointF(line.x() + right - edge, line.y()));
    }
}

void spaceLines(const QTextBlock& block)
{
    QTextLayout& layout = *block.layout();
    std::vector<LineRoom> rooms = roomsOf(block);
    if (rooms.empty())
        return;
    const std::vector<LineGeometry> was = geometryOf(layout);
    std::vector<LineGeometry> lines = was;
    for (const LineRoom& room : rooms) {
        if (room.runs == 0)
            lines[size_t(room.line)].width = room.natural - 1.0 / 32;
    }
    const QList<int> characters = charactersOf(layout);
    // The trailing spaces' advances, where they lie in one fragment (Qt adds a word spacing to
    // a run of spaces once per item).
    std::vector<qreal> trailing;
    trailing.reserve(rooms.size());
    for (const LineRoom& room : rooms)
        trailing.push_back(inOneFragment(block, room.to, room.end)
                               ? advancesOf(layout.lineAt(room.line), room.to, room.end)
                               : 0);
    for (int round = 0; round < 8; ++round) {
        layout.setFormats(rangesFor(block, rooms, trailing, characters));
        const int differs = relayOut(layout, lines);
        if (differs < 0) {
            if (recount(layout, rooms))
                continue;
            setApart(layout, rooms, was);
            return;
        }
        const auto room = std::find_if(rooms.begin(), rooms.end(), [differs](const LineRoom& r) {
            return r.line == differs && r.runs > 0;
        });
        if (room == rooms.end())
            break;
        room->margin += 0.25;
        room->setSpacing();
    }
    // Qt's own lines back, marked as set so they are not tried again.
    QTextLayout::FormatRange mark {0, 0, QTextCharFormat()};
    mark.format.setProperty(SpacedLines, QVariant::fromValue(characters));
    layout.setFormats({mark});
    relayOut(layout, was);
}

// Takes the spacing off a block's layout before Qt lays a change of the document out again:
// under the spacing of its old lines the block would break elsewhere.
class SpacingWatch : public QObject {
public:
    explicit SpacingWatch(QTextDocument* document) : QObject(document)
    {
        // Qt tells of a change before it lays it out.
        connect(document, &QTextDocument::contentsChange, this, [document](int position, int, int added) {
            for (QTextBlock block = document->findBlock(position);
                 block.isValid() && block.position() <= position + added; block = block.next()) {
                if (QTextLayout* layout = block.layout(); layout && isSpaced(*layout))
                    layout->clearFormats();
            }
        });
    }
};

void watch(QTextDocument& document)
{
    static const QString name = QStringLiteral("qunut-word-spacing");
    if (document.findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* spacing = new SpacingWatch(&document);
    spacing->setObjectName(name);
}

bool isJustifiedRightToLeft(const QTextLayout& layout)
{
    const QTextOption& option = layout.textOption();
    return option.textDirection() == Qt::RightToLeft
           && (option.alignment() & Qt::AlignHorizontal_Mask) == Qt::AlignJustify;
}

} // namespace

// Whether block lies in the document's root frame, where blocks lie one below the other.
bool inRootFrame(const QTextBlock& block)
{
    return QTextCursor(block).currentFrame() == block.document()->rootFrame();
}

void justifyBetweenWords(QTextDocument& document, const QRectF& area)
{
    QAbstractTextDocumentLayout* documentLayout = document.documentLayout();
    if (area.isNull())
        (void)document.pageCount(); // the whole document laid out
    else
        (void)documentLayout->hitTest(area.bottomLeft(), Qt::FuzzyHit); // laid out down to there
    watch(document);
    const QTextBlock first = area.isNull() ? document.begin() : firstBlockIn(document, area);
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        if (!area.isNull()) {
            const QRectF bounds = documentLayout->blockBoundingRect(block);
            // Past the area; a table's cells lie side by side, the blocks of each below the other.
            if (bounds.top() > area.bottom() && inRootFrame(block))
                break;
            if (bounds.top() > area.bottom() || bounds.bottom() < area.top())
                continue;
        }
        QTextLayout* layout = block.layout();
        if (!layout || layout->lineCount() < 2 || !isJustifiedRightToLeft(*layout))
            continue;
        if (isSpaced(*layout)) {
            if (isSpacedAsSet(*layout))
                continue;
            // Laid out anew with the spacing still on, at another width: set again from there.
            const std::vector<LineGeometry> lines = geometryOf(*layout);
            layout->clearFormats();
            relayOut(*layout, lines);
        }
        if (layout->formats().isEmpty())
            spaceLines(block);
    }
    // The lines left as Qt set them reach the right margin too.
    alignJustifiedRightToLeftLines(document, area);
}

void justifyBetweenWords(QTextDocument& document, int scrollTop, const QRect& exposed)
{
    const qreal top = scrollTop + exposed.top();
    const qreal width = qMax<qreal>(1, document.textWidth());
    justifyBetweenWords(document, QRectF(0, top, width, qMax(1, exposed.height())));
}

void forgetWordJustification(QTextDocument& document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextLayout* layout = block.layout();
        if (!layout || !isSpaced(*layout))
            continue;
        const std::vector<LineGeometry> lines = geometryOf(*layout);
        layout->clearFormats();
        relayOut(*layout, lines);
    }
}

} // namespace qunut
