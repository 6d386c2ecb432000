#include "core/Error.h"
#include "tests/common/TextQueries.h"
#include "toolkit/Application.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Form.h"
#include "toolkit/Guard.h"
#include "toolkit/Hotspot.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <stdexcept>

using namespace qunut;

namespace {

struct SeenBox {
    bool shown = false;
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool defaultIsEscape = false;
    bool wordWrap = false;
    bool centred = false;
    bool closedByKey = false;
};

// Waits for the next message box, notes what it shows and closes it with the key.
void inspectNextBox(SeenBox& seen, Qt::Key key)
{
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen, key] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        seen.shown = true;
        seen.text = box->text();
        seen.title = box->windowTitle();
        seen.icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            seen.buttons << b->text();
        seen.defaultIsEscape = box->defaultButton() && box->escapeButton() == box->defaultButton();
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            seen.wordWrap = label->wordWrap();
        const QPoint screenCentre = box->screen()->geometry().center();
        seen.centred = (box->frameGeometry().center() - screenCentre).manhattanLength() <= 2;
        QTest::keyClick(box, key);
        seen.closedByKey = !box->isVisible();
        if (!seen.closedByKey)
            box->done(0);
    });
    poll->start(5);
}

} // namespace

class TestDialogs : public QObject {
    Q_OBJECT

private slots:
    void init() { Application::Initialize(); }
    void messageReadThroughOurText_data();
    void messageReadThroughOurText();

    void showMessage_data();
    void showMessage();
    void errorReport_data();
    void errorReport();
    void throwingHandlerShowsReportAndProgramGoesOn_data();
    void throwingHandlerShowsReportAndProgramGoesOn();
    void guardPassesQuietHandlers();
};

void TestDialogs::showMessage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("wraps");
    QTest::newRow("no result, Enter")
        << QStringLiteral("ليس هناك نتائج للبحث") << int(Qt::Key_Return) << false;
    QTest::newRow("no full stop added, Escape") << QStringLiteral("Done") << int(Qt::Key_Escape) << false;
    QTest::newRow("long text, wrapped")
        << QStringLiteral("word ").repeated(80).trimmed() << int(Qt::Key_Return) << true;
}

void TestDialogs::showMessage()
{
    QFETCH(QString, text);
    QFETCH(int, key);
    QFETCH(bool, wraps);
    SeenBox seen;
    inspectNextBox(seen, Qt::Key(key));
    ShowMessage(text);
    QVERIFY(seen.shown);
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.title, QStringLiteral("tst_dialogs"));
    QCOMPARE(seen.buttons, QStringList {QStringLiteral("OK")});
    QVERIFY(seen.defaultIsEscape);
    if (wraps)
        QVERIFY(seen.wordWrap);
    QVERIFY(seen.centred);
    QVERIFY(seen.closedByKey);
}

void TestDialogs::errorReport_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("full stop appended")
        << QStringLiteral("Resource trial11 not found") << QStringLiteral("Resource trial11 not found.");
    QTest::newRow("full stop kept") << QStringLiteral("Stream write error.")
                                    << QStringLiteral("Stream write error.");
    QTest::newRow("ends in another mark") << QStringLiteral("error!") << QStringLiteral("error!.");
}

void TestDialogs::errorReport()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(errorReportText(text), shown);
    SeenBox seen;
    inspectNextBox(seen, Qt::Key_Return);
    showErrorReport(text);
    QVERIFY(seen.shown);
    QCOMPARE(seen.text, shown);
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.title, QStringLiteral("tst_dialogs"));
    QCOMPARE(seen.buttons, QStringList {QStringLiteral("OK")});
    QVERIFY(seen.centred);
    QVERIFY(seen.closedByKey);
}

void TestDialogs::throwingHandlerShowsReportAndProgramGoesOn_data()
{
    QTest::addColumn<bool>("standard");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("qunut::Error") << false << QStringLiteral("Cannot create file 5.rtf")
                                  << QStringLiteral("Cannot create file 5.rtf.");
    QTest::newRow("std::exception") << true << QStringLiteral("bad allocation")
                                    << QStringLiteral("bad allocation.");
}

void TestDialogs::throwingHandlerShowsReportAndProgramGoesOn()
{
    QFETCH(bool, standard);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    Form form(QStringLiteral("bookf"));
    form.SetWidth(200);
    form.SetHeight(100);
    auto* failing = new Hotspot(&form, QRect(0, 0, 50, 50), QStringLiteral("Print"));
    auto* working = new Hotspot(&form, QRect(100, 0, 50, 50), QStringLiteral("Close"));
    bool afterThrow = false;
    failing->OnClick = [&] {
        if (standard)
            throw std::runtime_error(text.toStdString());
        throw Error(text);
        afterThrow = true;
    };
    int worked = 0;
    working->OnClick = [&] { ++worked; };
    form.Show();

    SeenBox seen;
    inspectNextBox(seen, Qt::Key_Return);
    QTest::mouseClick(failing, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(seen.shown);
    QVERIFY(!afterThrow);
    QCOMPARE(seen.text, shown);
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.title, QStringLiteral("tst_dialogs"));
    QCOMPARE(seen.buttons, QStringList {QStringLiteral("OK")});

    QTest::mouseClick(working, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(worked, 1);
    QVERIFY(form.Visible());
}

void TestDialogs::guardPassesQuietHandlers()
{
    QStringList reports;
    ErrorReporter previous = setErrorReporter([&](const QString& t) { reports << t; });
    int runs = 0;
    guarded([&] { ++runs; });
    guarded({});
    guarded([&] {
        ++runs;
        throw Error(QStringLiteral("error"));
    });
    setErrorReporter(previous);
    QCOMPARE(runs, 2);
    QCOMPARE(reports, QStringList {QStringLiteral("error")});
}

void TestDialogs::messageReadThroughOurText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("no results") << QStringLiteral("ليس هناك نتائج للبحث");
    QTest::newRow("sentences and digits") << QStringLiteral("تم العثور على 1000 نتيجة. حدد البحث أكثر.");
}

void TestDialogs::messageReadThroughOurText()
{
    QFETCH(QString, text);
    // The box's text answers every query, in Arabic; the box is still an alert holding it.
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::StaticText);
        QCOMPARE(iface->text(QAccessible::Name), text);
        test::checkEveryQuery(iface->textInterface(), text);
        QCOMPARE(QAccessible::queryAccessibleInterface(box)->role(), QAccessible::AlertMessage);
        checked = true;
        box->done(0);
    });
    ShowMessage(text);
    QVERIFY(checked);
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
