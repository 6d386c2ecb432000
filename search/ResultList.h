#pragma once

#include <QListWidget>

#include <functional>

namespace qunut::search {

// The list box of the search window: right to left, lines of a fixed height in the order added,
// and a double-click anywhere in it, on a line or not.
class ResultList : public QListWidget {
    Q_OBJECT

public:
    ResultList(QWidget* parent, int itemHeight);

    // The selected line, or -1 when none is selected (a current line without a selection
    // counts as none).
    int ItemIndex() const;
    void SetItemIndex(int index);
    int ItemHeight() const { return itemHeight_; }
    int Count() const { return count(); }
    void Add(const QString& line);
    void Clear();

    std::function<void()> OnDblClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int itemHeight_;
};

} // namespace qunut::search
