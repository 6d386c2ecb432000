#pragma once

#include "toolkit/ListBox.h"

#include <functional>

namespace qunut::search {

// The search window's result list: a double-click anywhere in it, on a line or not.
class ResultList : public ListBox {
    Q_OBJECT

public:
    ResultList(QWidget* parent, int itemHeight) : ListBox(parent, itemHeight) {}

    std::function<void()> OnDblClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

} // namespace qunut::search
