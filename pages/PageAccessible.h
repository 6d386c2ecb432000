#pragma once

#include "toolkit/DocumentAccessible.h"

namespace qunut {

class HtmlView;

// What assistive technology reads of the page view: a document with the page's text in reading
// order (a right-to-left table's cells from the right, although the view stores them reversed),
// with its caret, selection, lines, words and rectangles, all through the view's ReadingOrder.
class PageAccessible : public DocumentAccessible {
public:
    explicit PageAccessible(HtmlView* view);

    int characterCount() const override;
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;

protected:
    QString wholeText() const override;
    int toPosition(int offset) const override;
    int toOffset(int position) const override;
    std::pair<int, int> offsetsOf(int from, int to) const override;

private:
    HtmlView* page() const;
};

// Makes queryAccessibleInterface answer a PageAccessible for every HtmlView.
void installPageAccessible();

} // namespace qunut
