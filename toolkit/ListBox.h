#pragma once

#include <QItemSelectionModel>
#include <QListWidget>

#include <functional>

namespace qunut {

// The designer's list box: right to left, lines of one fixed height in the order added, one
// line selected at most, and once a line is chosen the user cannot leave the list without one
// (a click below the last line or with Ctrl held keeps it). Typed letters choose the first line
// that begins with them, as one incremental search while the keys come within
// KeyboardSearchInterval of each other. While it has the focus, a dotted frame shows the line
// the keys act on. A line's tooltip shows when the pointer rests on it and when the keys move to
// it.
class ListBox : public QListWidget {
    Q_OBJECT

public:
    ListBox(QWidget* parent, int itemHeight);

    static constexpr int KeyboardSearchInterval = 500;

    // The selected line, or -1 (a current line without a selection counts as none).
    int ItemIndex() const;
    // From the program: no click handler runs. Out of range selects nothing.
    void SetItemIndex(int index);
    int ItemHeight() const { return itemHeight_; }
    int Count() const { return count(); }
    void Add(const QString& line) { addItem(line); }
    void Clear() { clear(); }

    // Whenever the user picks a line: a completed mouse click on a line, or a key that moves the
    // selection (arrows, Home, End, page keys, typed letters). Setting the line from the program
    // never runs it.
    std::function<void()> OnClick;
    // A double-click anywhere in the list, on a line or not; when one is bound, Space does the
    // same, the keyboard's way to it.
    std::function<void()> OnDblClick;

    // Where the focus frame is drawn: the current line, or the first line while none is
    // selected (the line the first key acts on); empty while the list has no focus.
    QRect focusLineRect() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyboardSearch(const QString& search) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void click();
    void showLineTip(int row);

    int itemHeight_;
    bool pressedOnLine_ = false;
    QString typed_;
    bool typedAny_ = false;
    quint64 lastKeyTime_ = 0;
    quint64 keyTime_ = 0;
    bool keyShift_ = false;
};

} // namespace qunut
