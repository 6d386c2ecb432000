#include "search/ResultList.h"

#include "toolkit/Guard.h"

#include <QStyledItemDelegate>

namespace qunut::search {
namespace {

class FixedHeightDelegate : public QStyledItemDelegate {
public:
    FixedHeightDelegate(QObject* parent, int height) : QStyledItemDelegate(parent), height_(height) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

private:
    int height_;
};

} // namespace

ResultList::ResultList(QWidget* parent, int itemHeight)
    : QListWidget(parent)
    , itemHeight_(itemHeight)
{
    setLayoutDirection(Qt::RightToLeft);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setUniformItemSizes(true);
    setItemDelegate(new FixedHeightDelegate(this, itemHeight));
}

int ResultList::ItemIndex() const
{
    const QListWidgetItem* item = currentItem();
    return item && item->isSelected() ? currentRow() : -1;
}

void ResultList::SetItemIndex(int index)
{
    if (index < 0 || index >= count()) {
        clearSelection();
        setCurrentRow(-1);
        return;
    }
    setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

void ResultList::Add(const QString& line)
{
    addItem(line);
}

void ResultList::Clear()
{
    clear();
}

void ResultList::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListWidget::mouseDoubleClickEvent(event);
    auto handler = OnDblClick;
    guarded(handler);
}

} // namespace qunut::search
