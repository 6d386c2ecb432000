#pragma once

// What the book tells a screen reader to say without the focus moving, while the spy lives.

#include "toolkit/Announcement.h"

#include <QStringList>

namespace qunut::test {

class AnnouncementSpy {
public:
    AnnouncementSpy()
        : connection_(QObject::connect(&Announcements::instance(), &Announcements::said,
                                       [this](QWidget*, const QString& message) { said << message; }))
    {
    }
    ~AnnouncementSpy() { QObject::disconnect(connection_); }
    AnnouncementSpy(const AnnouncementSpy&) = delete;
    AnnouncementSpy& operator=(const AnnouncementSpy&) = delete;

    QStringList said;

private:
    QMetaObject::Connection connection_;
};

} // namespace qunut::test
