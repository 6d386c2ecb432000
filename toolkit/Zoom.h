#pragma once

#include <optional>

class QKeyEvent;
class QTextDocument;
class QWheelEvent;

namespace qunut {

// Sets every font size of document to factor times the size it was built with, the default
// font's too, so that explicit sizes (headings, a page's font-size) grow with the rest; Qt's
// own zoom changes only the default font. The built sizes are kept in the formats, so zooming
// back to 1 gives them exactly. The document is laid out once, afterwards.
void ZoomDocument(QTextDocument& document, double factor);

// The zoom a view takes from Ctrl+plus (or Ctrl+=), Ctrl+minus and Ctrl+0, or from a turn of
// the wheel with Ctrl held, starting from current; nullopt for any other event.
std::optional<double> ZoomFromKey(const QKeyEvent& event, double current);
std::optional<double> ZoomFromWheel(const QWheelEvent& event, double current);

} // namespace qunut
