#pragma once

#include "toolkit/AccessibleText.h"

#include <QAccessibleWidget>

class QLineEdit;

namespace qunut {

// An edit box to assistive technology: its text, caret, selection and character boxes, and its
// text changed through the interface as typing would.
class BoxAccessible : public QAccessibleWidget,
                      public AccessibleText,
                      public QAccessibleEditableTextInterface {
public:
    explicit BoxAccessible(QLineEdit* box);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;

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

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

protected:
    QString wholeText() const override;

private:
    QLineEdit* box() const;
};

// Makes queryAccessibleInterface answer a BoxAccessible for every QLineEdit.
void installBoxAccessible();

} // namespace qunut
