#pragma once

#include <QtGlobal>

#include <vector>

class QTextDocument;

namespace qunut {

// One page of a laid-out document: the band [top, bottom) in document coordinates that holds
// its lines whole, and the document position of its first line.
struct Page {
    qreal top = 0;
    qreal bottom = 0;
    int firstPosition = 0;
};

// Cuts a document, laid out at its text width, into pages at most pageHeight tall, only between
// lines: a line never lies across two pages, and a line taller than a page has a page of its
// own. A document always has at least one page.
std::vector<Page> paginate(QTextDocument& document, qreal pageHeight);

// The page that holds documentPosition: the last one whose first line starts at or before it.
int pageOfPosition(const std::vector<Page>& pages, int documentPosition);

} // namespace qunut
