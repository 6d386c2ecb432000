#pragma once

#include "toolkit/AccessibleText.h"

#include <QAccessibleWidget>

class QLabel;

namespace qunut {

// A message box's text to assistive technology: named by it, and readable through our text
// interface (in Arabic, at every offset) as every text of the book is.
class MessageAccessible : public QAccessibleWidget, public AccessibleText {
public:
    explicit MessageAccessible(QLabel* label);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text t) const override;

    using AccessibleText::text;
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    int selectionCount() const override { return 0; }
    void selection(int, int* startOffset, int* endOffset) const override;
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}

protected:
    QString wholeText() const override;

private:
    const QLabel* label() const;
};

// A message box's name to assistive technology, which no other window of the book has (its
// caption is the book's title, as the splash's name is); an error report's says so.
QString messageBoxName(bool errorReport);

// Makes queryAccessibleInterface answer a MessageAccessible for the text of every message box.
void installMessageAccessible();

} // namespace qunut
