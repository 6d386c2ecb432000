/*
 * Declares the two interfaces that present a QListWidget to assistive technology: one for the
 * list, which makes and remembers the lines, and one for a line, which holds the list and a row
 * number. A line leads back to its list through parent(), and indexOfChild() relies on that being
 * the very interface asked. Row numbers are not adjusted when items come or go, so modelChange()
 * drops all lines at once.
 */
#pragma once

#include "toolkit/AccessibleText.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

class QListWidget;

namespace qunut {

class ListLineAccessible;

// A list to assistive technology as Qt shows one (a list of lines, one column of a table, the
// selected and the current line in each line's states), but with each line a text of ours: in
// Arabic, whole attribute runs, every query answered at once.
class ListAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ListAccessible(QListWidget* list);
    ~ListAccessible() override;

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int columnCount() const override { return 1; }
    int rowCount() const override { return childCount(); }
    int selectedColumnCount() const override;
    // With one column, each selected row is exactly one selected cell.
    int selectedRowCount() const override { return selectedCellCount(); }
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override;
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    // Column requests are refused; selection changes row by row through selectRow() and
    // unselectRow().
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override;
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

    QListWidget* list() const;

private:
    void forgetLines();

    // Maps a row to the id under which its line is registered with Qt. Mutable because child() is
    // const yet adds to it on first request; a row not asked for since the last forgetLines() has
    // no entry.
    mutable QHash<int, QAccessible::Id> lines_;
};

// One line of a list: its text read as text, its place as a cell of the list's one column.
class ListLineAccessible : public QAccessibleInterface,
                           public AccessibleText,
                           public QAccessibleTableCellInterface {
public:
    ListLineAccessible(QListWidget* list, int row);

    bool isValid() const override;
    // No QObject stands behind a line, so Qt's cache knows it by its registered id alone.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    // Ignored, in keeping with the readOnly state a valid line reports.
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    using AccessibleText::text;
    // The caret stays at 0 and there is no text selection; requests to change either are ignored.
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    int selectionCount() const override { return 0; }
    void selection(int, int* startOffset, int* endOffset) const override;
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    // No character geometry is offered: the rectangle is empty, and a point gives -1.
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}

    bool isSelected() const override;
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    // The list's interface is both parent and table; null once the list is gone.
    QAccessibleInterface* table() const override { return parent(); }

protected:
    QString wholeText() const override;

private:
    // Becomes null by itself when the list is destroyed, so that later queries answer empty
    // instead of reaching a dead widget.
    QPointer<QListWidget> list_;
    // Zero-based and fixed at construction; child() passes only rows in range, and isValid()
    // checks again against the current count.
    int row_;
};

// Makes queryAccessibleInterface answer a ListAccessible for every list box of the book.
void installListAccessible();

} // namespace qunut
