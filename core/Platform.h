#pragma once

#include <QByteArray>

namespace qunut {

// The windows must be placed and kept on top, which Wayland clients may not do: ask for X11
// (xcb, served by XWayland on a Wayland desktop) when an X display is named, falling back to
// Wayland when that display cannot be reached, unless the user chose a platform through
// QT_QPA_PLATFORM. Empty result: leave Qt's own choice.
QByteArray platformFor(const QByteArray& qpaPlatform, const QByteArray& display);

// Applies platformFor() to this process's environment. Call before the QApplication is built.
void choosePlatform();

} // namespace qunut
