#pragma once

#include <QtGlobal>

#include <functional>

class QTextDocument;

namespace qunut {

// Qt lays a document out without pages (as a QTextEdit shows it) only down to 8 388 607 px, its
// largest fixed-point length: a line that would end below that waits for a next page that never
// comes, and the layout never returns. A document is kept to half of that, so a view narrower
// than the one it was laid out for still stays clear of it.
inline constexpr qreal MaxLayoutHeight = 4194304;

// The least share of its sizes a document is shrunk to; one still too tall there has its
// spacing, borders and paddings cut down as well.
inline constexpr double MinLayoutFit = 1.0 / 1024;

// Turns the layout of document on (call it with the layout off, its font sizes already at zoom,
// see zoomDocument, and its page size the width its view gives it) so that it stays within
// MaxLayoutHeight. A document that fits however its lines fall is left exactly as it is, for
// Qt to lay out when it is shown. A taller one is laid out here, part by part, each part only
// once Qt can no longer pass its largest length with it; when the whole fits, that layout is
// the one the view keeps. Otherwise its font sizes and every length Qt lays out (spacing, line
// heights, margins, borders, paddings, cell spacing) are shrunk by one factor, step by step,
// down to MinLayoutFit, and the lengths then capped, until it fits. A later call, at another
// zoom, starts again from the document's own lengths. Returns the factor, 1 when the document
// was left as it is; 0 when nothing could make it fit, the layout then staying off.
//
// With laidOut, a long document of paragraphs alone is shown at once and laid out a part at a
// time on the turns of the event loop, its later parts hidden till then; laidOut runs once the
// whole is laid out (at once when nothing was left for later), and the factor may still fall.
double layOutWithinLimit(QTextDocument& document, double zoom = 1.0,
                         const std::function<void()>& laidOut = {});

// Lays out at once what layOutWithinLimit left for later.
void finishLayOut(QTextDocument& document);

// The height document can reach laid out at any width, however its lines fall: every line,
// margin, border, padding and cell spacing Qt adds up.
qreal layoutHeightBound(const QTextDocument& document);

} // namespace qunut
