// A message said to a screen reader without moving the focus: the window's notification
// object, named by the message, which takes no focus and no click.

#include "tests/common/AnnouncementSpy.h"
#include "toolkit/Announcement.h"

#include <QAccessible>
#include <QLineEdit>
#include <QtTest>

using namespace qunut;

// Checks both sides of an announcement: what assistive technology is told and what the window
// keeps. The zoom rows check only the wording, with no window.
class TestAnnouncement : public QObject {
    Q_OBJECT

private slots:
    void saidByTheWindowsNotification();
    void zoomSaid_data();
    void zoomSaid();
};

void TestAnnouncement::saidByTheWindowsNotification()
{
    QWidget window;
    window.resize(200, 100);
    auto* box = new QLineEdit(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    box->setFocus();
    // Before the first message the answer is an empty string, not an error.
    QCOMPARE(lastAnnouncement(&window), QString());

    test::AnnouncementSpy spy;
    // Two messages with no event loop between them: the spy must get both in order, so the second
    // does not replace the first, while the window keeps only the last.
    announce(&window, QStringLiteral("12 نتيجة"));
    announce(&window, QStringLiteral("3 نتيجة"));
    QCOMPARE(spy.said, (QStringList {QStringLiteral("12 نتيجة"), QStringLiteral("3 نتيجة")}));
    QCOMPARE(lastAnnouncement(&window), QStringLiteral("3 نتيجة"));
    // Speaking must not take the keyboard from the box.
    QCOMPARE(window.focusWidget(), box);

    // One object per window, in its accessible tree, named by the last message.
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
    QList<QAccessibleInterface*> notifications;
    for (int i = 0; i < root->childCount(); ++i) {
        if (root->child(i)->role() == QAccessible::Notification)
            notifications << root->child(i);
    }
    // Two messages have been said by now, so a count of one shows that the object is used again.
    QCOMPARE(notifications.size(), 1);
    QCOMPARE(notifications.front()->text(QAccessible::Name), QStringLiteral("3 نتيجة"));
    QWidget* object = qobject_cast<QWidget*>(notifications.front()->object());
    QVERIFY(object);
    QCOMPARE(object->focusPolicy(), Qt::NoFocus);
    QVERIFY(object->testAttribute(Qt::WA_TransparentForMouseEvents));
    // No layout moved the box, so it lies at the window's corner. Finding it there shows that the
    // notification object does not catch the click.
    QCOMPARE(window.childAt(0, 0), box);
}

void TestAnnouncement::zoomSaid_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QString>("said");
    QTest::newRow("100") << 1.0 << QStringLiteral("التكبير 100٪");
    // The product is 1.331, so 133.1 per cent is said as a whole number, 133.
    QTest::newRow("rounded") << 1.21 * 1.1 << QStringLiteral("التكبير 133٪");
    QTest::newRow("small") << 0.25 << QStringLiteral("التكبير 25٪");
}

void TestAnnouncement::zoomSaid()
{
    QFETCH(double, zoom);
    QFETCH(QString, said);
    QCOMPARE(zoomAnnouncement(zoom), said);
}

QTEST_MAIN(TestAnnouncement)
#include "tst_announcement.moc"
