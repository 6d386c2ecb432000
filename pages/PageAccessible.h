#pragma once

#include <QAccessibleWidget>

namespace qunut {

class HtmlView;

// What assistive technology reads of the page view: the page's text in reading order (a
// right-to-left table's cells from the right, although the view stores them reversed), with
// its caret, selection, lines, words and rectangles, all through the view's ReadingOrder.
class PageAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PageAccessible(HtmlView* view);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;

    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    int selectionCount() const override;
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    HtmlView* view() const;
    // The reading offsets of the item of boundaryType that holds offset, which lies in the text.
    std::pair<int, int> itemAt(int offset, QAccessible::TextBoundaryType boundaryType) const;
    QString item(std::pair<int, int> range, int* startOffset, int* endOffset) const;
    // A character's box in the document's coordinates, and the viewport's offset over them.
    QRectF characterBox(int position) const;
    QPointF scrolled() const;
};

// Makes queryAccessibleInterface answer a PageAccessible for every HtmlView.
void installPageAccessible();

} // namespace qunut
