#pragma once

// For tests of the windows: answers the program's message boxes the way a user would.

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <QtTest>

// Answers every message box as soon as it is up and keeps its text. With a key given, the user
// lets go of that key while the box is up, before answering it.
class MessageWatcher {
public:
    explicit MessageWatcher(int releasedKey = 0)
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this, releasedKey] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                if (releasedKey)
                    QTest::keyRelease(box, Qt::Key(releasedKey));
                box->done(0);
            }
        });
        timer_.start();
    }
    QStringList texts;

private:
    QTimer timer_;
};
