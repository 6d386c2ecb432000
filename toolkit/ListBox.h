#pragma once

#include <QColor>
#include <QListWidget>

namespace qunut {

// The designer's list box: right to left, lines of one fixed height in the order added, one
// line selected at most.
class ListBox : public QListWidget {
    Q_OBJECT

public:
    ListBox(QWidget* parent, int itemHeight);

    // The selected line, or -1 (a current line without a selection counts as none).
    int ItemIndex() const;
    // From the program: no click handler runs. Out of range selects nothing.
    void SetItemIndex(int index);
    int ItemHeight() const { return itemHeight_; }
    int Count() const { return count(); }
    void Add(const QString& line) { addItem(line); }
    void Clear() { clear(); }

private:
    int itemHeight_;
};

// The designer's Color of a list or an edit box: the background its text is drawn on.
void SetControlColor(QWidget* control, const QColor& color);

} // namespace qunut
