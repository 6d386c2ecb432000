#pragma once

#include <QColor>
#include <QPalette>
#include <QRect>
#include <QString>

#include <functional>

class QWidget;

namespace qunut {

class Hotspot;

// What every skinned window sets up the same way: its hotspots, the colours of the controls
// it colours and the window font of its lists and boxes.

// The designer's Color 15532031 (#FFFFEC), the pale cream of the reader's boxes.
QColor cream();

// The colours of a control the book colours: every role of every group, so the control looks
// the same under any style or desktop palette (text, selection, placeholder and disabled
// colours are those of Qt's own light palette, which the windows were drawn against), with
// background as the box's background.
QPalette controlPalette(const QColor& background);

// The designer's Color of a list, a view or an edit box: controlPalette(color) on the control.
void setControlColor(QWidget* control, const QColor& color);

// The controls the book leaves uncoloured (the search window's box and list, message boxes)
// follow the desktop's palette also when the desktop changes its theme while the book runs:
// Qt 6.4 takes the palette from the style once, at start, and keeps it through a theme change
// (Xfce's or GNOME's settings daemon switching to a dark GTK theme). Call once, after the
// application exists. Where the palette did not come from the style (a platform theme with a
// palette of its own), Qt's own handling is left alone.
void followDesktopPalette();

// The window font the lists and boxes take from their window (the designer's 8-point MS Sans
// Serif): a sans with Arabic coverage at 8 points, the embedded naskh where it is missing.
void setWindowFont(QWidget* window);

// A hotspot over the window's picture, named like its component, saying what the button drawn
// under it says, with its click and the window's hand and arrow cursor handlers.
Hotspot* addHotspot(QWidget* window, const char* name, const QRect& rect, const QString& says,
                    std::function<void()> onClick, std::function<void()> onMouseMove,
                    std::function<void()> onMouseLeave);

} // namespace qunut
