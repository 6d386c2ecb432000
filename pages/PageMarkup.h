#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace qunut::pages {

// How much of a page the view builds. Far above what a real page holds (the book's largest
// has one table of 55 rows by 4 columns, its elements nested 11 deep), and low enough that
// Qt's reader and layout stay quick and small whatever the markup asks for: Qt matches the
// style rules of every ancestor for each element, lays a nested table out again for each
// level, and allocates every cell of a table's rows times columns.
namespace limits {
constexpr int Depth = 48;     // elements open at once
constexpr int TableDepth = 4; // tables inside tables, the outermost counted
constexpr int Rows = 1000;    // rows of one table
constexpr int Columns = 64;   // slots of one row, counting cells that reach down from above
constexpr int Span = 64;      // rows one cell reaches down
constexpr int Cells = 16384;  // rows times columns of all the page's tables together
} // namespace limits

// What the writer left out so that a page stays within the limits; all zero for a page
// within them.
struct MarkupCuts {
    int tooDeep = 0;       // elements past Depth or TableDepth, written without their tags
    int outside = 0;       // cells, rows and table parts with no table or row to hold them
    int tableLimits = 0;   // rows, cells and spans cut to Rows, Columns, Span or Cells
    int remade = 0;        // elements the parser made anew (remade), written without their tags
                           // where they would have grown the page past what its markup holds
    bool unparsed = false; // the page asked the parser for more than any page needs: shown as text
    bool any() const { return tooDeep != 0 || outside != 0 || tableLimits != 0 || remade != 0 || unparsed; }
};

class HtmlTree;

// The tree written out for Qt's HTML reader: every element explicitly opened and closed (without
// its tags where Qt's reader would move it under another parent: a paragraph in a paragraph, a
// list item in a list item, a definition outside its list), every attribute in a form Qt reads
// back to the parser's value, text with its '<' and '&' escaped, the parser's implied html,
// head, body and tbody left to Qt, and no table larger than the limits
// (what they cut loses its tags, its content stays: a cell's in the cell before it, a row's
// after its table). mirror: QTextDocument lays every table out left to right, so each table whose
// reading order is right to left (its own dir attribute, else the nearest enclosing element's,
// else the page's default: right to left) has the cells of each row written in reverse, short
// rows filled on the left, and without an align attribute starts at the right; reversed, if
// given, receives for every table in the order its tag opens in the result whether its rows
// were reversed.
QString writeMarkup(const HtmlTree& tree, bool mirror, std::vector<bool>* reversed = nullptr,
                    MarkupCuts* cuts = nullptr);

} // namespace qunut::pages
