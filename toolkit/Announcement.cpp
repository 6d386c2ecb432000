/*
 * Speaks a message by naming an invisible child widget of the window after it and reporting the
 * change to assistive technology. The first announce in a window creates that child, and later
 * ones reuse it. The message is stored before the signal and the events go out, because the
 * accessible object reads it back from the widget when asked for its name. lastAnnouncement reads
 * the same field.
 */
#include "toolkit/Announcement.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

#include <cmath>

namespace qunut {

namespace {

constexpr const char* AnnouncementName = "qunut-announcement";

// A transparent pixel in the window's corner: nothing to see or click, a notification to
// assistive technology.
class Announcement : public QWidget {
    Q_OBJECT

public:
    explicit Announcement(QWidget* window) : QWidget(window)
    {
        setObjectName(QLatin1String(AnnouncementName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(0, 0, 1, 1);
        // A child added to a window already on screen stays hidden until shown explicitly.
        show();
    }

    QString message;
};

class AnnouncementAccessible : public QAccessibleWidget {
public:
    explicit AnnouncementAccessible(Announcement* announcement)
        : QAccessibleWidget(announcement, QAccessible::Notification)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<Announcement*>(widget())->message;
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* announcementAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(Announcement::staticMetaObject.className()) && object->isWidgetType())
        return new AnnouncementAccessible(static_cast<Announcement*>(object));
    // Null leaves other classes to the remaining factories.
    return nullptr;
}

Announcement* announcementOf(const QWidget* window)
{
    return window->findChild<Announcement*>(QLatin1String(AnnouncementName), Qt::FindDirectChildrenOnly);
}

} // namespace

Announcements& Announcements::instance()
{
    static Announcements announcements;
    return announcements;
}

void announce(QWidget* window, const QString& message)
{
    // The static initialiser runs once, so repeated calls install a single factory, before the
    // first widget exists.
    static const bool installed = [] {
        QAccessible::installFactory(announcementAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    if (!window)
        return;
    Announcement* announcement = announcementOf(window);
    if (!announcement)
        announcement = new Announcement(window);
    announcement->message = message;
    announcement->raise();
    emit Announcements::instance().said(window, message);
    QAccessibleEvent named(announcement, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    // A screen reader speaks a notification as it shows.
    QAccessibleEvent shown(announcement, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

QString lastAnnouncement(const QWidget* window)
{
    // A null window answers like one with no announcement yet.
    const Announcement* announcement = window ? announcementOf(window) : nullptr;
    return announcement ? announcement->message : QString();
}

QString minimizeAnnouncement()
{
    return QStringLiteral("تصغير الكتاب");
}

QString zoomAnnouncement(double zoom)
{
    // Rounded, not truncated: 1.15 * 100 falls just under 115 in floating point and still gives
    // 115.
    return QStringLiteral("التكبير %1٪").arg(std::lround(zoom * 100));
}

} // namespace qunut

#include "Announcement.moc"
