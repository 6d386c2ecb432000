/*
 * Cuts a laid-out document into page bands between lines, and finds a position's page by binary
 * search. The search relies on pages staying in the ascending text order in which the block walk
 * adds them.
 */
#include "reader/PageLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace qunut {

std::vector<Page> paginate(QTextDocument& document, qreal pageHeight)
{
    std::vector<Page> pages;
    // Lays the whole document out: every line's place is needed.
    document.documentLayout()->documentSize();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout)
            continue;
        const qreal origin = layout->position().y();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            // A line's y counts from its block's top, so the block's origin is added.
            const qreal top = origin + line.y();
            const qreal bottom = top + line.height();
            const int position = block.position() + line.textStart();
            if (pages.empty()) {
                pages.push_back({top, bottom, position});
                continue;
            }
            Page& last = pages.back();
            if (bottom - last.top > pageHeight && top > last.top)
                pages.push_back({top, bottom, position});
            else
                last.bottom = std::max(last.bottom, bottom);
        }
    }
    if (pages.empty())
        pages.push_back({});
    return pages;
}

int pageOfPosition(const std::vector<Page>& pages, int documentPosition)
{
    const auto after =
        std::upper_bound(pages.begin(), pages.end(), documentPosition,
                         [](int position, const Page& page) { return position < page.firstPosition; });
    // First positions 0, 40, 90: position 40 gives index 2, less one is page 1. An empty list
    // gives 0.
    return std::max(0, int(after - pages.begin()) - 1);
}

} // namespace qunut
