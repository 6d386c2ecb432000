/*
 * Runs the program and works its menu by synthetic clicks, checking which window each command
 * opens, what single points of the menu do and which cursor the hotspots set. A test registers its
 * steps with Run::when before it calls exec; the steps fire during exec as the named log entries
 * come. Inside the steps the lambdas mostly record what they see, and the checks follow once exec
 * has returned. A step chain has to end with a way out of the menu, since that is what lets exec
 * return by itself.
 */
#include "RunHarness.h"
#include "content/Catalogue.h"
#include "content/StoredItem.h"
#include "pages/HtmlView.h"
#include "pages/WordHtml.h"
#include "pages/html.h"
#include "reader/book.h"
#include "search/search.h"
#include "toolkit/Hotspot.h"
#include "toolkit/Picture.h"

#include <QRegularExpression>

using namespace harness;
using qunut::Application;
using qunut::Form;
using qunut::Hotspot;

namespace {

// The same text is the trigger in when and the key in count.
const QString MenuShown = QStringLiteral("mainf shown");

// The title of stored page k, as its own head names it.
QString storedPageTitle(int k)
{
    const auto item = qunut::content::OpenStoredItem(QStringLiteral("htm"), qunut::content::pageItemName(k));
    const QString html = qunut::pages::decodePage(item.bytes());
    // The lazy group ends at the first closing tag, and the dot also matches line breaks, so a
    // title set over several lines is found whole.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("<title>(.*?)</title>"),
                                                         QRegularExpression::CaseInsensitiveOption
                                                             | QRegularExpression::DotMatchesEverythingOption)
                                          .match(html);
    // Line breaks and runs of blanks become single spaces, as they do on the browser's title in
    // the comparison. Without a title element the result is empty.
    return m.captured(1).simplified();
}

// Null when no form has that object name. The test below uses the result unchecked, so the name
// has to be that of an existing form.
Form* formNamed(const QString& name)
{
    for (Form* f : Form::allForms()) {
        if (f->objectName() == name)
            return f;
    }
    return nullptr;
}

// What a window opened over the menu found, seen from inside its modal run.
struct Opened {
    // Each of the four flags starts at the opposite of what the test expects.
    bool visible = false;
    bool modal = false;
    bool menuVisible = false;
    bool menuEnabled = true;
    QStringList pageFiles;
    QString title;
};

} // namespace

class TestMain : public QObject {
    Q_OBJECT

private slots:
    void commandOpensItsWindowAgainAndAgain_data();
    void commandOpensItsWindowAgainAndAgain();
    void pointsOnTheMenu_data();
    void pointsOnTheMenu();
    void everyHotspotSetsTheMenuCursor();

private:
    // Shared by all rows, so a page file left behind by one row would show up in the next.
    ScratchEnvironment scratch_;
};

// Page 0 marks a window that shows no stored page: no page file is expected then, and the title is
// not compared.
void TestMain::commandOpensItsWindowAgainAndAgain_data()
{
    QTest::addColumn<QString>("hotspot");
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("page");

    QTest::newRow("Label4: the reader") << "Label4"
                                        << "bookf" << 0;
    QTest::newRow("Label5: the search window") << "Label5"
                                               << "searchf" << 0;
    QTest::newRow("Label6: page 1") << "Label6"
                                    << "htmlf" << 1;
    QTest::newRow("Label7: page 2") << "Label7"
                                    << "htmlf" << 2;
    QTest::newRow("Label8: page 3") << "Label8"
                                    << "htmlf" << 3;
}

void TestMain::commandOpensItsWindowAgainAndAgain()
{
    QFETCH(QString, hotspot);
    QFETCH(QString, window);
    QFETCH(int, page);

    Run run;
    const QString shown = window + QStringLiteral(" shown");
    const QString hidden = window + QStringLiteral(" hidden");
    // Looked up inside the steps, when the windows are there, not while the steps are being
    // registered.
    auto target = [&] { return formNamed(window); };
    auto command = [&] { return mainf->findChild<Hotspot*>(hotspot); };

    QList<Opened> opened;
    QList<bool> menuBack;
    QList<QStringList> filesAfter;
    run.when(QStringLiteral("splashf shown"), 300, [] { clickAt(splashf, centre(splashf->Image1)); });
    run.when(MenuShown, 300, [&] { clickAt(mainf, centre(command())); });
    // n picks the n-th appearance. The first showing is closed, its hiding clicks the command
    // again, that brings the second showing, and the second hiding clicks Label9 to leave.
    for (int n = 1; n <= 2; ++n) {
        run.when(shown, n, 300, [&] {
            Opened o;
            o.visible = target()->Visible();
            o.modal = target()->Modal();
            o.menuVisible = mainf->Visible();
            o.menuEnabled = mainf->isEnabled();
            o.pageFiles = scratch_.pageFiles();
            // Read from htmlf whichever window is under test; only the rows with a page compare
            // it.
            o.title = htmlf->WebBrowser1->documentTitle().simplified();
            opened << o;
            target()->Close();
        });
        // Back on the menu: usable at once, the same command again, then the exit.
        run.when(hidden, n, 0, [&, n] {
            // Modal() still true means that the menu's own modal run went on beneath the closed
            // window's.
            menuBack << (mainf->Visible() && mainf->isEnabled() && mainf->Modal());
            filesAfter << scratch_.pageFiles();
            clickAt(mainf, n == 1 ? centre(command()) : centre(mainf->Label9));
        });
    }
    run.exec();

    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(u'\n')));
    QCOMPARE(run.count(QStringLiteral("watchdog")), 0);
    QCOMPARE(run.count(shown), 2);
    QCOMPARE(opened.size(), 2);
    const QString pageFile = QStringLiteral("%1.htm").arg(page);
    for (const Opened& o : opened) {
        QVERIFY(o.visible);
        QVERIFY(o.modal);
        QVERIFY(o.menuVisible);
        QVERIFY(!o.menuEnabled);
        // For page 2 the list is exactly 2.htm while the window is open; for the reader and the
        // search window it is empty.
        QCOMPARE(o.pageFiles, page ? QStringList {pageFile} : QStringList {});
        if (page)
            QCOMPARE(o.title, storedPageTitle(page));
    }
    QCOMPARE(menuBack, (QList<bool> {true, true}));
    // One empty list for each of the two closings: the page file is gone by the time its window
    // has hidden.
    QCOMPARE(filesAfter, (QList<QStringList> {{}, {}}));
    // No other window of the menu's came up meanwhile.
    for (const QString& other :
         {QStringLiteral("bookf"), QStringLiteral("searchf"), QStringLiteral("htmlf")}) {
        if (other != window)
            QCOMPARE(run.count(other + QStringLiteral(" shown")), 0);
    }
    // The run ended through the exit splash and its timer, once.
    QCOMPARE(run.count(QStringLiteral("splash 1.5 s tick")), 1);
}

// The first three rows fix the edges to the pixel: x = 602 still belongs to Label10, 603 to
// neither, and 604 is where Label9 begins.
void TestMain::pointsOnTheMenu_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("gap between Label10 and Label9") << QPoint(603, 15) << "nothing";
    QTest::newRow("Label10, last column") << QPoint(602, 15) << "minimised";
    QTest::newRow("Label9, first column") << QPoint(604, 15) << "exit";
    QTest::newRow("Label11") << QPoint(560, 470) << "exit";
    QTest::newRow("between Label4 and Label5") << QPoint(560, 120) << "nothing";
    QTest::newRow("below Label8") << QPoint(560, 440) << "nothing";
    QTest::newRow("title") << QPoint(150, 40) << "nothing";
}

void TestMain::pointsOnTheMenu()
{
    QFETCH(QPoint, point);
    QFETCH(QString, outcome);

    Run run;
    // Stays empty if none of the three cases fits, and then matches no row.
    QString found;
    bool restored = false;
    run.when(QStringLiteral("splashf shown"), 300, [] { clickAt(splashf, centre(splashf->Image1)); });
    run.when(MenuShown, 300, [&] {
        clickAt(mainf, point);
        // Half a second lets the click take effect, yet ends before the 1.5 s exit tick, so
        // ExitArmed can still be seen. With run as its context the timer cannot fire after run is
        // gone.
        QTimer::singleShot(500, &run, [&] {
            if (Application::minimized())
                found = QStringLiteral("minimised");
            else if (!mainf->Visible() && splashf->ExitArmed)
                found = QStringLiteral("exit");
            else if (mainf->Visible() && mainf->isEnabled() && !splashf->ExitArmed)
                found = QStringLiteral("nothing");
            if (found == u"minimised") {
                // The user restores the application from its taskbar entry.
                mainf->setWindowState(mainf->windowState() & ~Qt::WindowMinimized);
                // Only the menu's window state was changed, so the test on the splash shows that
                // the rest of the application came back with it.
                restored = !Application::minimized() && mainf->Visible() && !mainf->isMinimized()
                           && !splashf->isMinimized() && mainf->Modal();
            }
            // After an exit the run is already ending; in the other cases the menu is still open
            // and must be left here.
            if (found != u"exit")
                clickAt(mainf, centre(mainf->Label9));
        });
    });
    run.exec();

    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(u'\n')));
    QCOMPARE(run.count(QStringLiteral("watchdog")), 0);
    QCOMPARE(found, outcome);
    // Checks both ways: restored has to be true for the minimised row and false for the rest.
    QCOMPARE(restored, outcome == u"minimised");
    QCOMPARE(run.count(MenuShown), 1);
    for (const QString& other : {QStringLiteral("bookf"), QStringLiteral("searchf"), QStringLiteral("htmlf")})
        QCOMPARE(run.count(other + QStringLiteral(" shown")), 0);
}

void TestMain::everyHotspotSetsTheMenuCursor()
{
    Run run;
    QStringList hand;
    QStringList back;
    run.when(QStringLiteral("splashf shown"), 300, [] { clickAt(splashf, centre(splashf->Image1)); });
    run.when(MenuShown, 300, [&] {
        for (Hotspot* h : {mainf->Label4, mainf->Label5, mainf->Label6, mainf->Label7, mainf->Label8,
                           mainf->Label9, mainf->Label10, mainf->Label11}) {
            // The pointer over the hotspot, then gone from it.
            const QPoint inside = h->rect().center();
            // sendEvent delivers at once, so the cursor can be read on the next line without a
            // real pointer.
            QMouseEvent move(QEvent::MouseMove, inside, h->mapToGlobal(inside), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(h, &move);
            if (mainf->GetCursor() == qunut::crHandPoint)
                hand << h->objectName();
            // The cursor has to be the default again before the next hotspot, or its hand would
            // prove nothing.
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(h, &leave);
            if (mainf->GetCursor() == qunut::crDefault)
                back << h->objectName();
        }
        clickAt(mainf, centre(mainf->Label9));
    });
    run.exec();

    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(u'\n')));
    const QStringList all {QStringLiteral("Label4"),  QStringLiteral("Label5"), QStringLiteral("Label6"),
                           QStringLiteral("Label7"),  QStringLiteral("Label8"), QStringLiteral("Label9"),
                           QStringLiteral("Label10"), QStringLiteral("Label11")};
    // Both lists are filled in the loop's order, so a hotspot that fails is the name missing from
    // the list.
    QCOMPARE(hand, all);
    QCOMPARE(back, all);
}

QTEST_MAIN(TestMain)
#include "tst_main.moc"
