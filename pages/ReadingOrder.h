#pragma once

#include "textlayout/TextProperties.h"

#include <QString>

#include <vector>

class QTextDocument;
class QTextTable;
class QTextTableCell;

namespace qunut {

// A page's text in the order it is read: the cells of a reversed table's row come from its
// last stored cell to its first, each with its whole content (nested tables likewise). Every
// character of the document has one reading offset and every offset one document position, so
// a caret, a selection or a rectangle found through either side names the same text.
//
// Offset i stands before the i-th character read, position p before the document's character
// p; a cell's content is followed by the marker that ends it, so the caret after a cell's last
// letter is the offset after that letter in reading order too. Both ends map to themselves.
// The table's cells row by row as they are read: a cell once, in the row it starts in, where
// reading reaches it first; a cell spanning columns stands at its rightmost stored column in a
// reversed row.
std::vector<std::vector<QTextTableCell>> cellsInReadingOrder(const QTextTable& table);

class ReadingOrder {
public:
    ReadingOrder() = default;
    explicit ReadingOrder(const QTextDocument& document);

    // The characters in reading order; paragraph, cell and table marks read as line breaks,
    // no-break spaces as spaces.
    const QString& text() const { return text_; }
    int size() const { return int(text_.size()); }

    int toPosition(int offset) const;
    int toOffset(int position) const;

    // The reading offsets covered by the document's characters from..to (to excluded): the
    // smallest range holding all of them, empty at from's offset when there are none.
    std::pair<int, int> offsetsOf(int from, int to) const;

private:
    QString text_;
    std::vector<int> positions_; // offset -> position, one past the end included
    std::vector<int> offsets_;   // position -> offset
};

} // namespace qunut
