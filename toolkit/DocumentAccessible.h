#pragma once

#include "toolkit/AccessibleText.h"

#include <QAccessibleWidget>

#include <utility>

class QTextCursor;
class QTextEdit;

namespace qunut {

// A rich text view to assistive technology: its text with its caret, selection, lines, words,
// formats and rectangles. Offsets count the characters as read; by default in the document's
// own order, a view that reads in another order maps them (toPosition, toOffset).
class DocumentAccessible : public QAccessibleWidget, public AccessibleText {
public:
    DocumentAccessible(QTextEdit* view, QAccessible::Role role);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;

    using AccessibleText::text;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    int selectionCount() const override;
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;

protected:
    QTextEdit* view() const;
    QString wholeText() const override;
    std::pair<int, int> itemAt(int offset, QAccessible::TextBoundaryType boundaryType) const override;
    QString runAt(int offset, int* startOffset, int* endOffset) const override;

    // The document position of the character read at offset (0 <= offset < characterCount()),
    // and the offset at which the character at position is read.
    virtual int toPosition(int offset) const;
    virtual int toOffset(int position) const;
    // The offsets that cover the document's positions [from, to).
    virtual std::pair<int, int> offsetsOf(int from, int to) const;

private:
    // A character's box in the document's coordinates, and the viewport's offset over them.
    QRectF characterBox(int position) const;
    QPointF scrolled() const;
};

// Makes queryAccessibleInterface answer a DocumentAccessible for every view of the class named.
void installDocumentAccessible(const char* className, QAccessible::Role role);

} // namespace qunut
