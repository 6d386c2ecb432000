#pragma once

#include <QtGlobal>

class QTextDocument;

namespace qunut {

// Qt lays a document out without pages (as a QTextEdit shows it) only down to 8 388 607 px, its
// largest fixed-point length: a line that would end below that waits for a next page that never
// comes, and the layout never returns. A chapter is kept to half of that, so a view narrower
// than the one it was fitted to still stays clear of it.
inline constexpr qreal MaxLayoutHeight = 4194304;

// The least share of its sizes a document is shrunk to.
inline constexpr double MinLayoutFit = 1.0 / 1024;

// Makes document, its font sizes already at zoom (see zoomDocument), fit in MaxLayoutHeight
// when laid out at width: a document that fits however its lines fall (each line holds at least
// one character that may begin a line) is left exactly as it is, without any layout work;
// otherwise its lines are measured at width, and its font sizes, line heights and paragraph
// spacing are all shrunk by one factor, step by step until it fits. A later call, at another zoom,
// starts again from the document's own spacing. Lay out after it, not during: the document's
// layout should be off, or the document not yet in a view. Returns the factor, 1 when the
// document was left as it is.
double fitLayoutHeight(QTextDocument& document, qreal width, double zoom = 1.0);

// As fitLayoutHeight, for a document whose lines cannot be measured block by block (tables, whose
// cells are narrower than the view): it is shrunk until even its layoutHeightBound fits.
double fitLayoutHeightBound(QTextDocument& document, double zoom = 1.0);

// The height document can reach laid out at any width, however its lines fall.
qreal layoutHeightBound(const QTextDocument& document);

} // namespace qunut
