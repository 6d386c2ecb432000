/*
 * Answers accessibility queries for list widgets. Once installed, the factory wraps a QListWidget
 * in a ListAccessible, which makes a line interface the first time a row is asked for and
 * registers it with Qt's cache, keeping the id for later requests. Lines hold no text or state:
 * each query goes to the item now at their row. A model change or the list interface's end deletes
 * all lines, so a line pointer must not be kept across either.
 */
#include "toolkit/ListAccessible.h"

#include <QListWidget>

#include <algorithm>

namespace qunut {

namespace {

// Qt asks with the object's own class name first, then with each base class's, so a subclass of
// QListWidget arrives here too once its base is reached. A null answer lets the search go on, and
// other widgets keep their usual interfaces.
QAccessibleInterface* listAccessible(const QString& className, QObject* object)
{
    if (className == u"QListWidget" && object && object->isWidgetType())
        return new ListAccessible(static_cast<QListWidget*>(object));
    return nullptr;
}

} // namespace

void installListAccessible()
{
    // The static's initializer runs once per process, so repeated calls install nothing more.
    static const bool installed = [] {
        QAccessible::installFactory(listAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

ListAccessible::ListAccessible(QListWidget* list) : QAccessibleWidget(list, QAccessible::List)
{
}

ListAccessible::~ListAccessible()
{
    // The lines belong to Qt's cache, not to this object, so they would outlive it unless deleted
    // here.
    forgetLines();
}

QListWidget* ListAccessible::list() const
{
    // The cast holds because the factory makes this interface only for a QListWidget.
    return static_cast<QListWidget*>(widget());
}

void* ListAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The table base sits at its own address inside the object; returned as void*, the pointer
    // must already be adjusted to it, which the cast does.
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString ListAccessible::text(QAccessible::Text t) const
{
    // The list's own name and description, never a window title or a buddy's.
    if (t == QAccessible::Name)
        return list()->accessibleName();
    if (t == QAccessible::Description)
        return list()->accessibleDescription();
    return QAccessibleWidget::text(t);
}

int ListAccessible::childCount() const
{
    return list()->count();
}

QAccessibleInterface* ListAccessible::child(int index) const
{
    if (index < 0 || index >= list()->count())
        return nullptr;
    // A row asked for twice gives the same interface, so clients can compare pointers. Registering
    // hands the new line to Qt's cache, and only its id is kept here.
    if (const auto known = lines_.constFind(index); known != lines_.constEnd())
        return QAccessible::accessibleInterface(*known);
    auto* line = new ListLineAccessible(list(), index);
    lines_.insert(index, QAccessible::registerAccessibleInterface(line));
    return line;
}

int ListAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    // A foreign interface fails the cast, and a line of another list fails the table() comparison;
    // both give -1, as null does.
    const auto* line = child ? dynamic_cast<const ListLineAccessible*>(child) : nullptr;
    return line && line->table() == this ? line->rowIndex() : -1;
}

QAccessibleInterface* ListAccessible::childAt(int x, int y) const
{
    // Clients pass screen coordinates, while indexAt() takes viewport ones. A point below the last
    // line gives an invalid index and so null.
    const QPoint local = list()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = list()->indexAt(local);
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface* ListAccessible::cellAt(int row, int column) const
{
    return column == 0 ? child(row) : nullptr;
}

int ListAccessible::selectedCellCount() const
{
    return int(list()->selectedItems().size());
}

QList<QAccessibleInterface*> ListAccessible::selectedCells() const
{
    QList<QAccessibleInterface*> cells;
    for (const int row : selectedRows())
        cells.append(child(row));
    return cells;
}

int ListAccessible::selectedColumnCount() const
{
    return isColumnSelected(0) ? 1 : 0;
}

QList<int> ListAccessible::selectedColumns() const
{
    return isColumnSelected(0) ? QList<int> {0} : QList<int> {};
}

QList<int> ListAccessible::selectedRows() const
{
    QList<int> rows;
    for (const QListWidgetItem* item : list()->selectedItems())
        rows.append(list()->row(item));
    // Qt promises no row order for the selected items: rows 4 and 1 may come in that order and
    // leave here as 1, 4. selectedCells() takes its order from this.
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool ListAccessible::isColumnSelected(int column) const
{
    // The one column counts as selected when every line is. Without the count check an empty list
    // would pass, 0 being equal to 0.
    return column == 0 && list()->count() > 0 && selectedCellCount() == list()->count();
}

bool ListAccessible::isRowSelected(int row) const
{
    // item() gives null for a row out of range, which reads as not selected.
    const QListWidgetItem* item = list()->item(row);
    return item && item->isSelected();
}

bool ListAccessible::selectRow(int row)
{
    if (row < 0 || row >= list()->count() || list()->selectionMode() == QAbstractItemView::NoSelection)
        return false;
    // The selection model does not enforce the view's mode, so in single selection a plain Select
    // would leave the former line selected beside the new one. In the other modes the row is added
    // to what is selected. Either way it also becomes the current row.
    if (list()->selectionMode() == QAbstractItemView::SingleSelection)
        list()->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    else
        list()->setCurrentRow(row, QItemSelectionModel::Select);
    return true;
}

bool ListAccessible::unselectRow(int row)
{
    QListWidgetItem* item = list()->item(row);
    if (!item || list()->selectionMode() == QAbstractItemView::NoSelection)
        return false;
    // Leaves the current row where it is. True is returned even if the line was not selected to
    // begin with.
    item->setSelected(false);
    return true;
}

void ListAccessible::modelChange(QAccessibleTableModelChangeEvent*)
{
    // The lines are few: asked again, they are made afresh for what the list now holds.
    forgetLines();
}

void ListAccessible::forgetLines()
{
    // The ids are copied and the table emptied before any line is deleted, so that no lookup can
    // meet the id of a line already gone.
    const auto ids = lines_.values();
    lines_.clear();
    for (const QAccessible::Id id : ids)
        QAccessible::deleteAccessibleInterface(id);
}

ListLineAccessible::ListLineAccessible(QListWidget* list, int row) : list_(list), row_(row)
{
}

bool ListLineAccessible::isValid() const
{
    // False once the list is destroyed or has shrunk to row_ lines or fewer: with 3 items, row 2
    // is valid and row 3 is not. The queries below check this before they fetch the item.
    return list_ && row_ < list_->count();
}

QWindow* ListLineAccessible::window() const
{
    // Null also while the list's top-level widget has no native window yet.
    return list_ ? list_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* ListLineAccessible::parent() const
{
    return list_ ? QAccessible::queryAccessibleInterface(list_.data()) : nullptr;
}

QString ListLineAccessible::text(QAccessible::Text t) const
{
    const QListWidgetItem* item = isValid() ? list_->item(row_) : nullptr;
    if (!item)
        return {};
    if (t == QAccessible::Name) {
        // An item's accessible text, if it has one, replaces the shown text as the name.
        const QString spoken = item->data(Qt::AccessibleTextRole).toString();
        return spoken.isEmpty() ? item->text() : spoken;
    }
    if (t == QAccessible::Description)
        return item->data(Qt::AccessibleDescriptionRole).toString();
    return {};
}

QRect ListLineAccessible::rect() const
{
    const QListWidgetItem* item = isValid() ? list_->item(row_) : nullptr;
    if (!item)
        return {};
    // visualItemRect() is in viewport coordinates; moving to the screen shifts only the corner and
    // leaves the size alone.
    const QRect local = list_->visualItemRect(item);
    return {list_->viewport()->mapToGlobal(local.topLeft()), local.size()};
}

QAccessible::State ListLineAccessible::state() const
{
    QAccessible::State state;
    const QListWidgetItem* item = isValid() ? list_->item(row_) : nullptr;
    if (!item)
        return state;
    // Both rectangles are in screen coordinates. A line showing even partly intersects the
    // viewport and is not marked offscreen.
    const QRect shown(list_->viewport()->mapToGlobal(QPoint(0, 0)), list_->viewport()->size());
    if (!shown.intersects(rect())) {
        state.invisible = true;
        state.offscreen = true;
    }
    if (item->flags() & Qt::ItemIsSelectable) {
        state.selectable = true;
        state.focusable = true;
        state.multiSelectable = list_->selectionMode() == QAbstractItemView::MultiSelection;
        state.extSelectable = list_->selectionMode() == QAbstractItemView::ExtendedSelection;
    }
    state.selected = item->isSelected();
    // Follows the current row, whether or not it is selected or the list itself has the keyboard
    // focus.
    state.focused = list_->currentRow() == row_;
    state.readOnly = true;
    state.selectableText = true;
    return state;
}

void* ListLineAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Each interface is a separate base with its own address, so each needs its own cast; other
    // types get null.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::TableCellInterface)
        return static_cast<QAccessibleTableCellInterface*>(this);
    return nullptr;
}

void ListLineAccessible::selection(int, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
}

bool ListLineAccessible::isSelected() const
{
    const QListWidgetItem* item = isValid() ? list_->item(row_) : nullptr;
    return item && item->isSelected();
}

QString ListLineAccessible::wholeText() const
{
    // Takes the shown text even where Name answers with the item's accessible text.
    const QListWidgetItem* item = isValid() ? list_->item(row_) : nullptr;
    return item ? item->text() : QString();
}

} // namespace qunut
