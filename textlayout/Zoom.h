#pragma once

#include <QtGlobal>

#include <optional>

class QKeyEvent;
class QTextCharFormat;
class QTextDocument;
class QWheelEvent;

namespace qunut {

// Sets every font size of document to factor times the size it was built with, the default
// font's too, so that explicit sizes (headings, a page's font-size) grow with the rest; Qt's
// own zoom changes only the default font. The built sizes are kept in the formats, so zooming
// back to 1 gives them exactly. The document is laid out once, afterwards.
void zoomDocument(QTextDocument& document, double factor);

// The resolution Qt lays out a document's text at when it has no paint device of its own (the
// primary screen's).
qreal ScreenTextDpi();

// Sets format's size to points, drawn as wide as that size is at dpi. Qt draws a font at a
// whole number of pixels (14 pt at 96 dpi at 19 px, not 18.67), so a line came out up to 2 %
// wider than in a word processor; the advances are scaled back by the font's stretch and the
// spaces widened by what its whole percent leaves, measured on a sample line in format's face
// (so set the family and weight first). zoomDocument keeps the correction for the zoomed size.
void SetExactPointSize(QTextCharFormat& format, qreal points, qreal dpi);

// How many faces and sizes SetExactPointSize has measured so far (each once per process).
qsizetype MeasuredExactSizes();

// The zoom a view takes from Ctrl+plus (or Ctrl+=), Ctrl+minus and Ctrl+0, or from a turn of
// the wheel with Ctrl held, starting from current; nullopt for any other event.
std::optional<double> zoomFromKey(const QKeyEvent& event, double current);
std::optional<double> zoomFromWheel(const QWheelEvent& event, double current);

} // namespace qunut
