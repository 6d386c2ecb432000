#include "search/ResultList.h"

#include "toolkit/Guard.h"

namespace qunut::search {

void ResultList::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListWidget::mouseDoubleClickEvent(event);
    auto handler = OnDblClick;
    guarded(handler);
}

} // namespace qunut::search
