/*
 * Checks how the program starts, opens its menu and ends. The menu opens by a click on the splash
 * picture or by the 3 s timer; leaving it brings the exit splash, which a click or the 1.5 s tick
 * ends, while a close request to the application ends the run without that splash. Each test
 * registers steps on log entries, runs them with exec, then asks the log through count, timeOf and
 * after. Window states are taken as snapshots and compared, as text, with the named states S1 to
 * S8.
 */
#include "RunHarness.h"
#include "toolkit/Hotspot.h"
#include "toolkit/Picture.h"

#include <chrono>
#include <thread>

using namespace harness;
using qunut::Application;
using qunut::Form;
using qunut::Hotspot;

// Has to stand at global scope, outside the unnamed namespace, with the type's name in full.
Q_DECLARE_METATYPE(harness::Snapshot)

namespace {

const QString MenuShown = QStringLiteral("mainf shown");
const QString MenuHidden = QStringLiteral("mainf hidden");
const QString SplashShown = QStringLiteral("splashf shown");
const QString SplashHidden = QStringLiteral("splashf hidden");
// This tick belongs to the start, where it opens the menu; the 1.5 s one belongs to the exit,
// where it ends the run.
const QString Tick3s = QStringLiteral("splash 3 s tick");
const QString Tick15s = QStringLiteral("splash 1.5 s tick");

// What reaches a window that a modal run disables.
enum Request { Escape, AltF4, CloseRequest };

// The menu opens by itself 3 s after the splash; never before 2.5 s (coarse timers may run a
// little early), and well before the run's watchdog.
constexpr qint64 NotBeforeMs = 2500;
// The same allowance for the 1.5 s exit timer: a tick up to 300 ms early still passes.
constexpr qint64 ExitNotBeforeMs = 1200;
// Upper limit for the opening at 3 s, which leaves a slow machine 12 s to spare.
constexpr qint64 GenerousMs = 15000;

QPoint splashPicture()
{
    return centre(splashf->Image1);
}

// Leaves the menu the way a row names.
void leaveMenu(const QString& how)
{
    // Two ways go through a hotspot, two through the window itself; the rows of sequence expect
    // the same states from all four. A name not listed here fails the test but returns from this
    // function only, so the menu is then still open.
    if (how == u"Label9")
        clickAt(mainf, centre(mainf->Label9));
    else if (how == u"Label11")
        clickAt(mainf, centre(mainf->Label11));
    else if (how == u"close request")
        mainf->close();
    else if (how == u"Alt+F4")
        QTest::keyClick(mainf, Qt::Key_F4, Qt::AltModifier);
    else
        QFAIL("unknown way out");
}

} // namespace

class TestSplash : public QObject {
    Q_OBJECT

private slots:
    void startCreatesTheFiveWindows();
    void sequence_data();
    void sequence();
    void closedWithinHundredMilliseconds();
    void heldPastTheTickWhileTheSplashPaints();
    void closeRequestToApplicationEndsAtOnce_data();
    void closeRequestToApplicationEndsAtOnce();
    void splashMarginDoesNothing();
    void windowsUnderAModalRunTakeNoKeyAndEndTheRunOnACloseRequest_data();
    void windowsUnderAModalRunTakeNoKeyAndEndTheRunOnACloseRequest();

private:
    // Constructed with the test object, hence before the first Run.
    ScratchEnvironment scratch_;
};

// Reads every form while only the splash is up, then closes the splash. As the splash is the main
// form, that ends the run before the menu can open.
void TestSplash::startCreatesTheFiveWindows()
{
    Run run;
    QStringList names;
    QStringList captions;
    QStringList visible;
    QList<QSize> sizes;
    QStringList onTop;
    Form* main = nullptr;
    // After 300 ms the five windows exist, and the 3 s tick that would make the menu visible is
    // still far off.
    run.when(SplashShown, 300, [&] {
        for (Form* f : Form::allForms()) {
            names << f->objectName();
            captions << f->Caption();
            sizes << f->size();
            if (f->Visible())
                visible << f->objectName();
            if (f->windowFlags() & Qt::WindowStaysOnTopHint)
                onTop << f->objectName();
        }
        // Taken inside the step, while the application is still running, and compared after exec.
        main = Application::MainForm();
        splashf->close();
    });
    run.exec();

    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(u'\n')));
    const QStringList order {QStringLiteral("splashf"), QStringLiteral("mainf"), QStringLiteral("bookf"),
                             QStringLiteral("searchf"), QStringLiteral("htmlf")};
    // The order matters as well as the names: allForms is expected to list the windows in the
    // order of their creation, and the captions and sizes below follow the same order.
    QCOMPARE(names, order);
    QCOMPARE(captions, order);
    QCOMPARE(visible, QStringList {QStringLiteral("splashf")});
    // All but the first, the splash, stay on top.
    QCOMPARE(onTop, order.mid(1));
    // The splash is 552 pixels wide, so its last column is x = 551, the one that
    // splashMarginDoesNothing clicks.
    QCOMPARE(sizes, (QList<QSize> {{552, 316}, {640, 480}, {792, 600}, {640, 251}, {792, 566}}));
    QCOMPARE(main, splashf);
    QVERIFY(!QApplication::windowIcon().isNull());
    QCOMPARE(run.count(MenuShown), 0);
}

// The last three columns name the states expected as the menu shows, one second later, and after
// it hides. The timer path goes through S2, S3 and S5, the click path through S4, S4 and S6. The
// way the menu is left, the way the exit splash ends and a minimising in between make no
// difference to them.
void TestSplash::sequence_data()
{
    QTest::addColumn<bool>("openByClick");
    QTest::addColumn<QString>("leave");
    QTest::addColumn<bool>("endByClick");
    QTest::addColumn<bool>("minimiseDuringExit");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("exit");

    QTest::newRow("timer path, Label9, 1.5 s") << false << "Label9" << false << false << "S2"
                                               << "S3"
                                               << "S5";
    QTest::newRow("timer path, Label11, click ends") << false << "Label11" << true << false << "S2"
                                                     << "S3"
                                                     << "S5";
    QTest::newRow("timer path, close request") << false << "close request" << false << false << "S2"
                                               << "S3"
                                               << "S5";
    QTest::newRow("timer path, Alt+F4, minimised meanwhile") << false << "Alt+F4" << false << true << "S2"
                                                             << "S3"
                                                             << "S5";
    QTest::newRow("click path, Label9, click ends") << true << "Label9" << true << false << "S4"
                                                    << "S4"
                                                    << "S6";
    QTest::newRow("click path, Label11, 1.5 s") << true << "Label11" << false << false << "S4"
                                                << "S4"
                                                << "S6";
    QTest::newRow("click path, close request, click ends") << true << "close request" << true << false << "S4"
                                                           << "S4"
                                                           << "S6";
    QTest::newRow("click path, Alt+F4, minimised meanwhile") << true << "Alt+F4" << false << true << "S4"
                                                             << "S4"
                                                             << "S6";
}

void TestSplash::sequence()
{
    QFETCH(bool, openByClick);
    QFETCH(QString, leave);
    QFETCH(bool, endByClick);
    QFETCH(bool, minimiseDuringExit);
    QFETCH(QString, opened);
    QFETCH(QString, menu);
    QFETCH(QString, exit);

    Run run;
    QHash<QString, Snapshot> seen;
    // One second is well before the 3 s tick, so in the click rows the click comes first.
    run.when(SplashShown, 1000, [&] {
        seen[QStringLiteral("splash")] = snapshot();
        if (openByClick) {
            run.log(QStringLiteral("click"));
            clickAt(splashf, splashPicture());
        }
    });
    // A delay of -1 runs the step in place, as the entry is logged. The state is thus caught
    // before the event loop can deliver the menu's 100 ms tick, which is what separates S2 from S3
    // on the timer path.
    run.when(MenuShown, -1, [&] { seen[QStringLiteral("opened")] = snapshot(); });
    // A second step on the same entry. After a second the 100 ms tick is past and the state has
    // settled.
    run.when(MenuShown, 1000, [&] {
        seen[QStringLiteral("menu")] = snapshot();
        leaveMenu(leave);
    });
    run.when(MenuHidden, -1, [&] { seen[QStringLiteral("exit")] = snapshot(); });
    // At 200 ms, so that the snapshot at 500 ms already sees the minimised application. It must
    // still equal the exit state, and the 1.5 s tick must still end the run.
    if (minimiseDuringExit)
        run.when(MenuHidden, 200, [] { Application::Minimize(); });
    // Before the 1.5 s tick, so that a click made here ends the run ahead of it.
    run.when(MenuHidden, 500, [&] {
        seen[QStringLiteral("exit splash")] = snapshot();
        if (endByClick)
            clickAt(splashf, splashPicture());
    });
    run.exec();

    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(u'\n')));
    QCOMPARE(run.count(QStringLiteral("watchdog")), 0);
    // Nothing may be logged after the end.
    QCOMPARE(run.entries.back().what, QStringLiteral("end"));

    // A step that did not run leaves no entry, and value then gives a default Snapshot for the
    // comparison.
    QCOMPARE(seen.value(QStringLiteral("splash")).toString(), state(QStringLiteral("S1")).toString());
    QCOMPARE(seen.value(QStringLiteral("opened")).toString(), state(opened).toString());
    QCOMPARE(seen.value(QStringLiteral("menu")).toString(), state(menu).toString());
    QCOMPARE(seen.value(QStringLiteral("exit")).toString(), state(exit).toString());
    QCOMPARE(seen.value(QStringLiteral("exit splash")).toString(), state(exit).toString());

    // The menu opens once: at the click, or by itself 3 s after the splash.
    QCOMPARE(run.count(MenuShown), 1);
    // The click comes about 1000 ms after the splash, so the menu has to show well below the 2500
    // ms limit, and the opening timer must have been stopped before its tick.
    if (openByClick) {
        QVERIFY(run.timeOf(MenuShown) - run.timeOf(SplashShown) < NotBeforeMs);
        QCOMPARE(run.count(Tick3s), 0);
    } else {
        // An opening at 3000 ms passes, as does a late one at 14000 ms; one at 2000 ms fails and
        // prints the whole log.
        const qint64 menuAfter = run.timeOf(MenuShown) - run.timeOf(SplashShown);
        QVERIFY2(menuAfter >= NotBeforeMs && menuAfter < GenerousMs, qPrintable(run.all().join(u' ')));
        // The 3-second timer started again at the exit never ticks.
        QCOMPARE(run.count(Tick3s), 1);
    }

    // The exit splash stays until the end, which the click or the 1.5-second tick brings.
    const QStringList afterExit = run.after(MenuHidden);
    QVERIFY2(!afterExit.contains(SplashHidden) && !afterExit.contains(MenuShown),
             qPrintable(afterExit.join(u',')));
    if (endByClick) {
        QCOMPARE(run.count(Tick15s), 0);
    } else {
        QCOMPARE(run.count(Tick15s), 1);
        QVERIFY(run.timeOf(QStringLiteral("end")) - run.timeOf(MenuHidden) >= ExitNotBeforeMs);
    }
    QVERIFY(Application::Terminated());
}

// Leaves the menu while its 100 ms timer is still pending. The timer path is taken, as no step
// clicks the splash, and the click on Label9 follows the showing directly. The tick then comes
// after the menu has hidden and acts on the exit splash.
void TestSplash::closedWithinHundredMilliseconds()
{
    Run run;
    Snapshot closing;
    Snapshot exit;
    Snapshot hidden;
    // From the event loop at once: well inside the menu's first 100 ms.
    run.when(MenuShown, 0, [&] {
        closing = snapshot();
        clickAt(mainf, centre(mainf->Label9));
    });
    // Taken in place, before the pending tick can hide the exit splash: this is S7, and the state
    // after the tick is S8.
    run.when(MenuHidden, -1, [&] { exit = snapshot(); });
    run.when(SplashHidden, 0, [&] { hidden = snapshot(); });
    run.exec();

    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(u'\n')));
    QCOMPARE(run.count(QStringLiteral("watchdog")), 0);
    QCOMPARE(closing.toString(), state(QStringLiteral("S2")).toString());
    QCOMPARE(exit.toString(), state(QStringLiteral("S7")).toString());
    QCOMPARE(hidden.toString(), state(QStringLiteral("S8")).toString());
    // The 100-ms tick hides the exit splash; nothing shows again until the end at 1.5 s.
    QCOMPARE(run.after(MenuHidden), (QStringList {QStringLiteral("menu 100 ms tick"), SplashHidden, Tick15s,
                                                  QStringLiteral("end")}));
    // Hiding the exit splash early does not shorten the wait: the end still comes with the 1.5 s
    // tick.
    QVERIFY(run.timeOf(QStringLiteral("end")) - run.timeOf(MenuHidden) >= ExitNotBeforeMs);
}

// A start held longer than the splash's 3 s while the splash first paints (stopped with SIGSTOP,
// or on a starved machine): the overdue tick comes before the other windows exist, and the menu
// opens once they do.
void TestSplash::heldPastTheTickWhileTheSplashPaints()
{
    Run run;
    // The sleep blocks the thread in place, 200 ms longer than the timer runs, so no tick is
    // delivered meanwhile and the timer is overdue when the start goes on.
    run.when(SplashShown, -1, [] { std::this_thread::sleep_for(std::chrono::milliseconds(3200)); });
    // The menu's showing is all that is asked for, so the run is ended there without the exit
    // splash.
    run.when(MenuShown, 0, [] { Application::Terminate(); });
    run.exec();

    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(u'\n')));
    QCOMPARE(run.count(QStringLiteral("watchdog")), 0);
    // Exactly one: the early tick is neither lost nor followed by a second opening.
    QCOMPARE(run.count(MenuShown), 1);
}

// The path says how the menu is reached: "start" and "none" make the request before it opens,
// "timer" waits for it, "click" clicks the splash. The command is the hotspot then clicked, or
// empty for none, and the window is the topmost one when the request comes.
void TestSplash::closeRequestToApplicationEndsAtOnce_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("window");

    QTest::newRow("splash, while the other windows are being built") << "start"
                                                                     << ""
                                                                     << "splashf";
    QTest::newRow("splash") << "none"
                            << ""
                            << "splashf";
    QTest::newRow("menu, timer path") << "timer"
                                      << ""
                                      << "mainf";
    QTest::newRow("menu, click path") << "click"
                                      << ""
                                      << "mainf";
    QTest::newRow("page viewer over the menu") << "click"
                                               << "Label6"
                                               << "htmlf";
    QTest::newRow("page viewer over the menu, timer path") << "timer"
                                                           << "Label8"
                                                           << "htmlf";
    QTest::newRow("reader over the menu") << "timer"
                                          << "Label4"
                                          << "bookf";
    QTest::newRow("search window over the menu") << "click"
                                                 << "Label5"
                                                 << "searchf";
}

void TestSplash::closeRequestToApplicationEndsAtOnce()
{
    QFETCH(QString, path);
    QFETCH(QString, command);
    QFETCH(QString, window);
    Run run;
    // Logged before the close, so that after("request") holds everything the close brings about.
    auto request = [&] {
        run.log(QStringLiteral("request"));
        // A close request to the application is one to its main window.
        splashf->close();
    };
    if (path == u"start") {
        // As the splash shows, before start-up has built the windows it may open.
        run.when(SplashShown, -1, request);
    } else {
        // On the timer path this step does nothing, and the menu comes by itself.
        run.when(SplashShown, path == u"click" ? 500 : 1000, [&] {
            if (path == u"click")
                clickAt(splashf, splashPicture());
            else if (path == u"none")
                request();
        });
    }
    if (!command.isEmpty()) {
        run.when(MenuShown, path == u"timer" ? 500 : 300,
                 [&] { clickAt(mainf, centre(mainf->findChild<Hotspot*>(command))); });
    }
    // The splash rows have made their request above. For the menu and the windows over it the
    // request waits 500 ms, past the menu's 100 ms tick.
    if (window != u"splashf")
        run.when(window + QStringLiteral(" shown"), 500, request);
    run.exec();

    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(u'\n')));
    QCOMPARE(run.count(QStringLiteral("watchdog")), 0);
    QCOMPARE(run.count(QStringLiteral("request")), 1);
    // In the splash rows this also rules out a second showing as the exit splash.
    QCOMPARE(run.count(window + QStringLiteral(" shown")), 1);
    // No exit splash and no timer: the menu's close handler did not run.
    const QStringList afterRequest = run.after(QStringLiteral("request"));
    QVERIFY2(!afterRequest.contains(SplashShown) && !afterRequest.contains(Tick15s)
                 && !afterRequest.contains(Tick3s),
             qPrintable(afterRequest.join(u',')));
    QCOMPARE(afterRequest.back(), QStringLiteral("end"));
    QVERIFY(!splashf->ExitArmed);
    // The forms outlive exec, so their timers and flags can still be read here.
    QVERIFY(!splashf->Timer2->Enabled());
    QCOMPARE(run.count(Tick15s), 0);
    // The windows above the splash have to be hidden at the end; the splash itself is left out of
    // the check.
    for (Form* f : Form::allForms())
        QVERIFY2(!f->Visible() || f == splashf, qPrintable(f->objectName()));
}

void TestSplash::splashMarginDoesNothing()
{
    // The black strip at the right of the picture: no click handler there, so the menu still
    // comes by the timer.
    Run run;
    // The last column of the 552-pixel window, at a height where the picture lies to the left.
    run.when(SplashShown, 500, [] { clickAt(splashf, QPoint(551, 100)); });
    run.when(MenuShown, 300, [] { clickAt(mainf, centre(mainf->Label9)); });
    run.exec();

    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(u'\n')));
    QCOMPARE(run.count(QStringLiteral("watchdog")), 0);
    QCOMPARE(run.count(MenuShown), 1);
    // Had the click counted, the menu would have shown after about 500 ms and failed this check.
    QVERIFY(run.timeOf(MenuShown) - run.timeOf(SplashShown) >= NotBeforeMs);
    QCOMPARE(run.count(Tick3s), 1);
}

// The Escape rows expect the run to go on, the Alt+F4 and close request rows expect it to end.
// With an empty command the menu itself is the top window, and the splash below it is the target.
void TestSplash::windowsUnderAModalRunTakeNoKeyAndEndTheRunOnACloseRequest_data()
{
    QTest::addColumn<bool>("clickPath");
    QTest::addColumn<QString>("command"); // the menu's command whose window is on top
    QTest::addColumn<bool>("toSplash");   // else to the menu under it
    // Holds a Request as int; the test compares it with the enumerators again.
    QTest::addColumn<int>("how");
    QTest::addColumn<bool>("ends");

    // Reached by Alt+Tab or a click on a part left bare.
    QTest::newRow("Esc on the splash under the menu") << true << "" << true << int(Escape) << false;
    QTest::newRow("Esc on the splash under the reader") << true << "Label4" << true << int(Escape) << false;
    QTest::newRow("Esc on the menu under the reader") << false << "Label4" << false << int(Escape) << false;
    QTest::newRow("Esc on the menu under the search window")
        << true << "Label5" << false << int(Escape) << false;
    // The window system's close requests: the application's close, at once.
    QTest::newRow("Alt+F4 on the menu under the reader") << false << "Label4" << false << int(AltF4) << true;
    QTest::newRow("close request to the menu under the reader")
        << false << "Label4" << false << int(CloseRequest) << true;
    QTest::newRow("close request to the menu under the search window")
        << true << "Label5" << false << int(CloseRequest) << true;
    QTest::newRow("close request to the splash under the page viewer")
        << true << "Label6" << true << int(CloseRequest) << true;
}

// Sends the request to a disabled window below the top one. If the run is to go on, the test then
// looks at the exit flags, closes the top window and leaves by the menu, so that exec returns in
// either case.
void TestSplash::windowsUnderAModalRunTakeNoKeyAndEndTheRunOnACloseRequest()
{
    QFETCH(bool, clickPath);
    QFETCH(QString, command);
    QFETCH(bool, toSplash);
    QFETCH(int, how);
    QFETCH(bool, ends);
    // Which window each hotspot opens. A command used in the rows needs its entry here, since a
    // missing key gives an empty name and the step would wait for a showing that does not come.
    const QHash<QString, QString> windows {{QStringLiteral("Label4"), QStringLiteral("bookf")},
                                           {QStringLiteral("Label5"), QStringLiteral("searchf")},
                                           {QStringLiteral("Label6"), QStringLiteral("htmlf")}};
    Run run;
    // These three start at the values that fail, so a step that did not run cannot pass for a good
    // result.
    bool armedAfterRequest = true;
    bool exitTimerAfterRequest = true;
    bool closedToInput = false;
    if (clickPath)
        run.when(SplashShown, 500, [] { clickAt(splashf, splashPicture()); });
    if (!command.isEmpty()) {
        run.when(MenuShown, clickPath ? 300 : 500,
                 [&] { clickAt(mainf, centre(mainf->findChild<Hotspot*>(command))); });
    }
    const QString opened = command.isEmpty() ? MenuShown : windows.value(command) + QStringLiteral(" shown");
    run.when(opened, 500, [&] {
        // The casts give both branches one type, as the two pointers are of different classes.
        Form* target = toSplash ? static_cast<Form*>(splashf) : static_cast<Form*>(mainf);
        // Read before the request, which may end the modal run that disables the window.
        closedToInput = !target->isEnabled();
        run.log(QStringLiteral("request"));
        if (how == Escape)
            QTest::keyClick(target, Qt::Key_Escape);
        else if (how == AltF4)
            QTest::keyClick(target, Qt::Key_F4, Qt::AltModifier);
        else
            target->close();
        // The application is already ending, so there is no window left to close by hand.
        if (ends)
            return;
        // The 300 ms give a wrongly accepted key time to show its effect before the flags are
        // read.
        QTimer::singleShot(300, &run, [&] {
            armedAfterRequest = splashf->ExitArmed;
            exitTimerAfterRequest = splashf->Timer2->Enabled();
            // The window on top closes as the user closes it; then the menu is left.
            if (!command.isEmpty()) {
                for (Form* f : Form::allForms()) {
                    if (f->objectName() == windows.value(command))
                        f->Close();
                }
            }
            // A second wait lets the closed window's modal run return, so that the menu is enabled
            // again when the click comes.
            QTimer::singleShot(300, &run, [] { clickAt(mainf, centre(mainf->Label9)); });
        });
    });
    run.exec();

    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(u'\n')));
    QCOMPARE(run.count(QStringLiteral("watchdog")), 0);
    QCOMPARE(run.count(QStringLiteral("request")), 1);
    QVERIFY(closedToInput);
    // Closing the window above must not have opened the menu a second time.
    QCOMPARE(run.count(MenuShown), 1);
    const QStringList afterRequest = run.after(QStringLiteral("request"));
    QCOMPARE(afterRequest.back(), QStringLiteral("end"));
    if (ends) {
        // No exit splash and no timer: the menu's close handler did not run.
        QVERIFY2(!afterRequest.contains(SplashShown) && !afterRequest.contains(Tick15s),
                 qPrintable(afterRequest.join(u',')));
        QVERIFY(!splashf->ExitArmed);
    } else {
        // Read while the menu was still open: the key armed no exit and started no exit timer.
        QVERIFY(!armedAfterRequest);
        QVERIFY(!exitTimerAfterRequest);
        // Left by its exit hotspot afterwards, the menu ends the run as always.
        QCOMPARE(run.count(Tick15s), 1);
    }
}

QTEST_MAIN(TestSplash)
#include "tst_splash.moc"
