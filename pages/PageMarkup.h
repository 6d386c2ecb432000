#pragma once

#include <QString>
#include <QStringView>

#include <memory>

namespace qunut::pages {

// How much of a page the view builds. Far above what a real page holds (the book's largest
// has one table of 55 rows by 4 columns, its elements nested 11 deep), and low enough that
// Qt's reader and layout stay quick and small whatever the markup asks for: Qt matches the
// style rules of every ancestor for each element, lays a nested table out again for each
// level, and allocates every cell of a table's rows times columns.
namespace limits {
constexpr int Depth = 48;      // elements open at once
constexpr int TableDepth = 4;  // tables inside tables, the outermost counted
constexpr int Rows = 1000;     // rows of one table
constexpr int Columns = 64;    // slots of one row, counting cells that reach down from above
constexpr int Span = 64;       // rows one cell reaches down
constexpr int Cells = 16384;   // rows times columns of all the page's tables together
} // namespace limits

// What the writer left out so that a page stays within the limits; all zero for a page
// within them.
struct MarkupCuts {
    int tooDeep = 0;     // elements past Depth or TableDepth, written without their tags
    int outside = 0;     // cells, rows and table parts with no table or row to hold them
    int tableLimits = 0; // rows, cells and spans cut to Rows, Columns, Span or Cells
    int rewritten = 0;   // tags written out anew in a form every reader takes alike
    bool any() const { return tooDeep != 0 || outside != 0 || tableLimits != 0; }
};

// Writes a page's markup so that Qt's HTML reader builds exactly the element tree tracked
// here, and no larger than the limits allow. Text has each '<' written as "&lt;"; a tag
// whose form Qt's tokeniser and ours could read differently (quotes inside bare values,
// entities or quotes in names, spaces Qt counts and we do not) is written anew from our
// reading; every element that Qt would close on its own (a cell at the next cell, a
// paragraph at the next paragraph, what a closing tag of an outer element ends) is closed
// explicitly where Qt would close it; a cell, row or table part outside any table or row is
// left out. What passes the limits loses its tags, its content stays.
class MarkupWriter {
public:
    explicit MarkupWriter(QString& out);
    ~MarkupWriter();
    MarkupWriter(const MarkupWriter&) = delete;
    MarkupWriter& operator=(const MarkupWriter&) = delete;

    void Text(QStringView text);
    // tag: a whole start tag, from '<' to its '>'. True when the element was written and
    // is still open (the content of a style element follows only then).
    bool OpenTag(QStringView tag);
    // tag: a whole end tag.
    void CloseTag(QStringView tag);
    // The content of an open style element; Qt would read markup in it as elements.
    void SheetText(QStringView css);
    // The page's end: what is still open closes, as Qt closes it there.
    void Finish();

    const MarkupCuts& cuts() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace qunut::pages
