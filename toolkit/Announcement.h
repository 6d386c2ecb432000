#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace qunut {

// Tells whoever listens (a test, as a screen reader would) what announce says.
class Announcements : public QObject {
    Q_OBJECT

public:
    static Announcements& instance();

signals:
    void said(QWidget* window, const QString& message);
};

// Says message to a screen reader without moving the focus: the window's notification object
// (seen by assistive technology alone) shows with message as its name.
void announce(QWidget* window, const QString& message);

// What announce last said in window, empty when nothing.
QString lastAnnouncement(const QWidget* window);

// What a screen reader says as the book goes to the taskbar.
QString minimizeAnnouncement();

// The spoken confirmation of a zoom, as a percentage.
QString zoomAnnouncement(double zoom);

} // namespace qunut
