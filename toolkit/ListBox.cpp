#include "toolkit/ListBox.h"

#include "toolkit/ArabicKeyboard.h"
#include "toolkit/Guard.h"
#include "toolkit/KeyboardCues.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace qunut {
namespace {

class FixedHeightDelegate : public QStyledItemDelegate {
public:
    FixedHeightDelegate(QObject* parent, int height) : QStyledItemDelegate(parent), height_(height) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

protected:
    // The list draws its own focus frame, the same under every style.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus;
    }

private:
    int height_;
};

// Milliseconds for keys that carry no time of their own.
quint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return quint64(clock.elapsed()) + 1;
}

} // namespace

ListBox::ListBox(QWidget* parent, int itemHeight) : QListWidget(parent), itemHeight_(itemHeight)
{
    setWorkedByKeys(this);
    setLayoutDirection(Qt::RightToLeft);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setUniformItemSizes(true);
    setItemDelegate(new FixedHeightDelegate(this, itemHeight));
}

int ListBox::ItemIndex() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.first());
}

void ListBox::SetItemIndex(int index)
{
    if (index < 0 || index >= count()) {
        clearSelection();
        setCurrentRow(-1);
        return;
    }
    setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

void ListBox::click()
{
    auto handler = OnClick;
    guarded(handler);
}

void ListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && OnDblClick
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        event->accept();
        if (!event->isAutoRepeat()) {
            auto handler = OnDblClick;
            guarded(handler);
        }
        return;
    }
    keyTime_ = event->timestamp() ? quint64(event->timestamp()) : monotonicMs();
    keyShift_ = event->modifiers().testFlag(Qt::ShiftModifier);
    const int before = ItemIndex();
    // With no line selected the first key picks the first line, as a list box's does; the view
    // may have made a line current on its own when it took the focus.
    if (before == -1 && currentIndex().isValid())
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    QListWidget::keyPressEvent(event);
    const int after = ItemIndex();
    if (after != before && after != -1) {
        click();
        showLineTip(after);
    }
}

void ListBox::showLineTip(int row)
{
    // The handler may have emptied the list or hidden it meanwhile.
    QListWidgetItem* line = row < count() ? item(row) : nullptr;
    if (!line || !isVisible())
        return;
    const QString tip = line->toolTip();
    if (tip.isEmpty())
        return;
    const QRect rect = visualItemRect(line);
    QToolTip::showText(viewport()->mapToGlobal(QPoint(rect.center().x(), rect.bottom())), tip, viewport(),
                       rect);
}

void ListBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressedOnLine_ = indexAt(event->position().toPoint()).isValid();
    QListWidget::mousePressEvent(event);
}

void ListBox::mouseReleaseEvent(QMouseEvent* event)
{
    QListWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !pressedOnLine_)
        return;
    pressedOnLine_ = false;
    // A click on a line picks it even when it was selected already, as the list box notifies.
    if (ItemIndex() != -1)
        click();
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListWidget::mouseDoubleClickEvent(event);
    auto handler = OnDblClick;
    guarded(handler);
}

void ListBox::keyboardSearch(const QString& search)
{
    if (search.isEmpty() || count() == 0)
        return;
    // The Arabic key map applies to the list's typed letters as to the program's boxes.
    QString letters;
    const bool arabic = ArabicKeyboard::instance()->active();
    for (const QChar c : search) {
        if (arabic && c.unicode() >= 0x20 && c.unicode() <= 0x7E)
            letters += ArabicKeyboard::map(c, keyShift_);
        else
            letters += c;
    }
    // Measured between the presses themselves, so the time a line's handler takes after one
    // letter does not cut the next one off.
    const bool continues =
        typedAny_ && keyTime_ >= lastKeyTime_ && keyTime_ - lastKeyTime_ <= quint64(KeyboardSearchInterval);
    typedAny_ = true;
    lastKeyTime_ = keyTime_;
    typed_ = continues ? typed_ + letters : letters;

    // A longer prefix keeps the current line while it still matches; a new one steps past it,
    // so the same first letter typed again goes on to the next line that has it.
    const int current = ItemIndex();
    const int first = current < 0 ? 0 : (continues ? current : current + 1);
    for (int i = 0; i < count(); ++i) {
        const int r = (first + i) % count();
        if (item(r)->text().startsWith(typed_, Qt::CaseInsensitive)) {
            setCurrentRow(r, QItemSelectionModel::ClearAndSelect);
            return;
        }
    }
}

QItemSelectionModel::SelectionFlags ListBox::selectionCommand(const QModelIndex& index,
                                                              const QEvent* event) const
{
    // Nowhere near a line (below the last one): the chosen line stays.
    if (!index.isValid())
        return QItemSelectionModel::NoUpdate;
    QItemSelectionModel::SelectionFlags flags = QListWidget::selectionCommand(index, event);
    // A list box line cannot be unselected by the user, Ctrl held or not.
    if (flags & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)) {
        flags &= ~(QItemSelectionModel::Deselect | QItemSelectionModel::Toggle);
        flags |= QItemSelectionModel::ClearAndSelect;
    }
    return flags;
}

QRect ListBox::focusLineRect() const
{
    if (!hasFocus())
        return {};
    const QModelIndex current = ItemIndex() == -1 ? model()->index(0, 0) : currentIndex();
    if (current.isValid())
        return visualRect(current);
    // No line at all: where the first one would be.
    return QRect(0, 0, viewport()->width(), itemHeight_);
}

void ListBox::paintEvent(QPaintEvent* event)
{
    QListWidget::paintEvent(event);
    if (!keyboardCues())
        return;
    const QRect line = focusLineRect();
    if (line.isEmpty())
        return;
    QPainter painter(viewport());
    const bool selected = ItemIndex() != -1 && visualRect(currentIndex()) == line
                          && selectionModel()->isSelected(currentIndex());
    QPen pen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text), 1, Qt::DotLine);
    painter.setPen(pen);
    painter.drawRect(line.adjusted(0, 0, -1, -1));
}

void ListBox::focusInEvent(QFocusEvent* event)
{
    QListWidget::focusInEvent(event);
    viewport()->update();
}

void ListBox::focusOutEvent(QFocusEvent* event)
{
    QListWidget::focusOutEvent(event);
    viewport()->update();
}

void ListBox::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QListWidget::currentChanged(current, previous);
    viewport()->update();
}

} // namespace qunut
