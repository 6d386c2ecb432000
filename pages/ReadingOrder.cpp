/*
 * Builds a two-way map between a document's character positions and the order they are read in,
 * and a text copy indexed by that order. The constructor has OrderBuilder walk the frame tree from
 * the root, appending positions to positions_. At a table the walk takes its cells from
 * cellsInReadingOrder and recurses into them. The result is then inverted into offsets_, checked
 * as a permutation, and used to fill text_. The lookups afterwards only read these three, which
 * must stay in step.
 */
#include "pages/ReadingOrder.h"

#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <numeric>

namespace qunut {

namespace {

constexpr char16_t BeginningOfFrame = 0xfdd0;
constexpr char16_t EndOfFrame = 0xfdd1;

class OrderBuilder {
public:
    explicit OrderBuilder(std::vector<int>& out) : out_(out) {}

    // The characters from..to of frame (to excluded), each child frame inside in its own order.
    void range(const QTextFrame& frame, int from, int to)
    {
        const QList<QTextFrame*> children = frame.childFrames();
        // Children come in document order; a cell's few are found without walking the rest.
        auto child = std::lower_bound(children.begin(), children.end(), from,
                                      [](const QTextFrame* f, int at) { return f->firstPosition() < at; });
        int at = from;
        // firstPosition() lies just after a frame's opening mark and lastPosition() on its closing
        // one. The plain run before a child therefore takes in the opening mark, and the + 1 below
        // takes in the closing one.
        for (; child != children.end() && (*child)->lastPosition() < to; ++child) {
            plain(at, (*child)->firstPosition());
            if (const auto* table = qobject_cast<const QTextTable*>(*child))
                cells(*table);
            else
                range(**child, (*child)->firstPosition(), (*child)->lastPosition() + 1);
            at = (*child)->lastPosition() + 1;
        }
        plain(at, to);
    }

private:
    void plain(int from, int to)
    {
        for (int p = from; p < to; ++p)
            out_.push_back(p);
    }

    // A cell's content with the mark that ends it.
    void cells(const QTextTable& table)
    {
        // A cell's lastPosition() is the mark opening the next stored cell, or the table's end
        // mark for the last, so these ranges cover the table without gaps or overlaps.
        for (const std::vector<QTextTableCell>& row : cellsInReadingOrder(table))
            for (const QTextTableCell& cell : row)
                range(table, cell.firstPosition(), cell.lastPosition() + 1);
    }

    std::vector<int>& out_;
};

} // namespace

std::vector<std::vector<QTextTableCell>> cellsInReadingOrder(const QTextTable& table)
{
    const bool reversed = table.format().boolProperty(ReversedRows);
    const int rows = table.rows();
    const int columns = table.columns();
    std::vector<std::vector<QTextTableCell>> order(size_t(std::max(rows, 0)));
    for (int r = 0; r < rows; ++r) {
        for (int step = 0; step < columns; ++step) {
            const int c = reversed ? columns - 1 - step : step;
            const QTextTableCell cell = table.cellAt(r, c);
            // cellAt gives the same cell for every grid slot it spans; this picks the one slot
            // where it counts. In a reversed row of four columns, a cell over columns 1 and 2 has
            // lead 2: taken at c = 2, skipped at c = 1.
            const int lead = reversed ? cell.column() + cell.columnSpan() - 1 : cell.column();
            if (cell.isValid() && cell.row() == r && lead == c)
                order[size_t(r)].push_back(cell);
        }
    }
    return order;
}

ReadingOrder::ReadingOrder(const QTextDocument& document)
{
    const QString raw = document.toRawText();
    const int count = int(raw.size());
    positions_.reserve(size_t(count) + 1);
    OrderBuilder(positions_).range(*document.rootFrame(), 0, count);

    // Each position once, or the document's own order: a structure the walk did not foresee
    // must not lose or repeat text.
    offsets_.assign(size_t(count) + 1, -1);
    bool whole = int(positions_.size()) == count;
    for (size_t i = 0; whole && i < positions_.size(); ++i) {
        const int p = positions_[i];
        whole = p >= 0 && p < count && offsets_[size_t(p)] < 0;
        if (whole)
            offsets_[size_t(p)] = int(i);
    }
    // offsets_ may be partly filled here; iota overwrites all of it.
    if (!whole) {
        positions_.resize(size_t(count));
        std::iota(positions_.begin(), positions_.end(), 0);
        std::iota(offsets_.begin(), offsets_.end(), 0);
    }
    // The extra end entry makes size() a valid index for the clamped lookups.
    positions_.push_back(count);
    offsets_[size_t(count)] = count;

    text_.resize(count);
    for (int i = 0; i < count; ++i) {
        // One character replaces one, so an index into text_ remains a reading offset.
        const QChar c = raw.at(positions_[size_t(i)]);
        switch (c.unicode()) {
        case BeginningOfFrame:
        case EndOfFrame:
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator: text_[i] = u'\n'; break;
        case QChar::Nbsp: text_[i] = u' '; break;
        default: text_[i] = c;
        }
    }
}

int ReadingOrder::toPosition(int offset) const
{
    if (positions_.empty())
        return 0;
    return positions_[size_t(std::clamp(offset, 0, size()))];
}

int ReadingOrder::toOffset(int position) const
{
    if (offsets_.empty())
        return 0;
    return offsets_[size_t(std::clamp(position, 0, size()))];
}

std::pair<int, int> ReadingOrder::offsetsOf(int from, int to) const
{
    from = std::clamp(from, 0, size());
    to = std::clamp(to, from, size());
    if (from == to)
        return {toOffset(from), toOffset(from)};
    int first = size();
    int last = -1;
    // Neighbouring positions can be read far apart. If a reversed row's cells hold positions 0-2
    // and 3-5, their offsets are 3-5 and 0-2; asking for 2..4 meets offsets 5 and 0 and returns
    // {0, 6}, the whole row.
    for (int p = from; p < to; ++p) {
        first = std::min(first, offsets_[size_t(p)]);
        last = std::max(last, offsets_[size_t(p)]);
    }
    return {first, last + 1};
}

} // namespace qunut
