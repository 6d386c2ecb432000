#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

namespace qunut::artwork {

// A rectangle that the window places over its picture: a hotspot or a control.
struct Area {
    QRect rect;
    QString what;
};

struct WindowPicture {
    QString file; // file name in the pictures folder
    QSize size;
    QImage (*paint)();
    QList<Area> hotspots; // must lie on the buttons the picture draws
    QList<Area> controls; // list, view and edit boxes, drawn as dark boxes
};

// The five window pictures, in the order the windows are created.
const QList<WindowPicture>& pictures();

// The program icon, 48 x 48, opaque.
QImage paintIcon();

} // namespace qunut::artwork
