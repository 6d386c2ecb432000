#pragma once

#include <QRectF>

class QTextDocument;

namespace qunut {

// Qt keeps the width of a right-to-left justified line's trailing space free at the line's right
// end and draws nothing there, so every such line but a paragraph's last stops that far short
// of the right margin. This moves each of those lines right by the free width, so that it
// reaches both margins. With an area (in document coordinates), only the blocks that reach
// into it, laid out down to its bottom, as a view needs before it paints that area; without,
// the whole document, laid out first. A block once set is set again only when laid out anew.
void alignJustifiedRightToLeftLines(QTextDocument& document, const QRectF& area = QRectF());

// The same for the part of a view's document under exposed, a rectangle of its viewport scrolled
// down by scrollTop: what a paint event of the view is about to draw.
void alignJustifiedRightToLeftLines(QTextDocument& document, int scrollTop, const QRect& exposed);

} // namespace qunut
