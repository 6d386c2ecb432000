/*
 * Drives the page viewer through OpenPage, which does not return until the viewer's modal run
 * ends. Each test that needs the viewer on screen therefore queues its action with whileShown
 * first, then calls OpenPage, and compares what the action recorded after it returns. The last
 * test instead extracts and loads a page itself and paints the viewer without a modal run. Each
 * data row gets a new form and a scratch folder path with no folder there, and the page files
 * found in that folder show when a page is extracted and removed.
 */
#include "content/Catalogue.h"
#include "content/StoredItem.h"
#include "core/Error.h"
#include "pages/HtmlView.h"
#include "pages/WordHtml.h"
#include "pages/html.h"
#include "toolkit/Application.h"
#include "toolkit/Hotspot.h"
#include "toolkit/Picture.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <utility>

using namespace qunut;

namespace {

QString storedPageTitle(int k)
{
    const auto item = content::OpenStoredItem(QStringLiteral("htm"), content::pageItemName(k));
    // The lazy match ends at the first closing tag, and the dot option lets a title run over
    // several lines. Simplifying then folds line breaks and runs of spaces into single spaces, as
    // look() does with the view's title, so that the two compare equal.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("<title>(.*?)</title>"),
                                                         QRegularExpression::CaseInsensitiveOption
                                                             | QRegularExpression::DotMatchesEverythingOption)
                                          .match(pages::decodePage(item.bytes()));
    return m.captured(1).simplified();
}

void clickAt(QWidget* window, QPoint pos)
{
    QWidget* target = window->childAt(pos);
    // childAt gives null where no visible child covers the point; the click then goes to the
    // window itself, for which mapFrom leaves the position unchanged.
    if (!target)
        target = window;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window, pos));
}

// Runs inside the viewer's modal run, once it is on screen.
void whileShown(std::function<void()> action)
{
    // A zero timer fires once an event loop runs, which here is the modal loop inside OpenPage, so
    // this has to be called before OpenPage. Actions may capture the test's locals by reference
    // because the test is still waiting in OpenPage while they run.
    QTimer::singleShot(0, qApp, [action = std::move(action)] {
        if (!QTest::qWaitFor([] { return htmlf->Visible() && htmlf->Modal(); }, 10000)) {
            // Nothing to act on: end the run so the test can report it.
            htmlf->Close();
            return;
        }
        // The action has to end the modal run itself, or OpenPage does not return.
        action();
    });
}

// What the viewer showed, seen from inside its modal run.
struct Seen {
    bool shown = false;
    QSize size;
    QStringList pageFiles;
    QString title;
};

} // namespace

class TestHtml : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pagesInTurn_data();
    void pagesInTurn();
    void pointsOnTheViewer_data();
    void pointsOnTheViewer();
    void minimiseAndRestoreKeepsThePage();
    void hotspotsSetTheViewerCursor();
    void failureShowsNothing_data();
    void failureShowsNothing();
    void pictureDecodedAheadLooksTheSame_data();
    void pictureDecodedAheadLooksTheSame();

private:
    QStringList pageFiles() const
    {
        // A folder that does not exist lists as empty, so comparing with an empty list holds
        // whether or not a page has made the folder.
        return QDir(folder_).entryList({QStringLiteral("*.htm")}, QDir::Files, QDir::Name);
    }
    Seen look() const
    {
        return {htmlf->Visible() && htmlf->Modal(), htmlf->size(), pageFiles(),
                htmlf->WebBrowser1->documentTitle().simplified()};
    }

    // The temporary directory lasts as long as the test object; folder_ is a path below it, so
    // that it can be missing, present or blocked by a file as a row requires.
    QTemporaryDir dir_;
    QString folder_;
};

void TestHtml::init()
{
    folder_ = dir_.filePath(QStringLiteral("qunut"));
    QDir(folder_).removeRecursively();
    content::setProgramScratch(content::ScratchFolder(folder_));
    Application::Initialize();
    Application::CreateForm(htmlf);
}

void TestHtml::cleanup()
{
    Application::finalize();
    QCOMPARE(htmlf, nullptr);
}

void TestHtml::pagesInTurn_data()
{
    QTest::addColumn<bool>("folderPresent");
    QTest::newRow("scratch folder made by the first page") << false;
    QTest::newRow("scratch folder already there") << true;
}

void TestHtml::pagesInTurn()
{
    QFETCH(bool, folderPresent);
    if (folderPresent)
        QVERIFY(QDir().mkpath(folder_));

    // Stored, then enlarged to the picture's size as it shows.
    QCOMPARE(htmlf->size(), QSize(792, 566));
    QCOMPARE(htmlf->layoutDirection(), Qt::RightToLeft);

    const QList<int> order {1, 2, 3, 1};
    for (int i = 0; i < order.size(); ++i) {
        // Page 1 comes twice, first closed by Label1 (i = 0) and at the end by Label3 (i = 3), so
        // opening it again after other pages is covered too.
        const int k = order[i];
        // The bottom "back" closes just as the top close does.
        Hotspot* closer = i % 2 ? htmlf->Label3 : htmlf->Label1;
        // Fresh for each page: if the action did not run, shown stays false and the check below
        // names the page.
        Seen seen;
        whileShown([&] {
            // Looked at before the click, since the page's file is expected to be gone once
            // OpenPage returns.
            seen = look();
            clickAt(htmlf, closer->geometry().center());
        });
        OpenPage(k);
        QVERIFY2(seen.shown, qPrintable(QStringLiteral("page %1").arg(k)));
        QCOMPARE(seen.size, QSize(800, 600));
        QCOMPARE(seen.pageFiles, QStringList {QStringLiteral("%1.htm").arg(k)});
        QCOMPARE(seen.title, storedPageTitle(k));
        QVERIFY(!htmlf->Visible());
        QCOMPARE(pageFiles(), QStringList {});
    }
}

void TestHtml::pointsOnTheViewer_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("Label1, top left") << QPoint(761, 4) << "closed";
    // Outside the stored width: there only because the viewer is enlarged as it shows.
    QTest::newRow("Label1, bottom right") << QPoint(793, 32) << "closed";
    // The stored height of 566 covers rows 0 to 565, so y = 566 is the first row that exists only
    // after the viewer is enlarged to 600.
    QTest::newRow("Label3, top left, below the stored height") << QPoint(700, 566) << "closed";
    QTest::newRow("Label3, bottom right") << QPoint(756, 592) << "closed";
    QTest::newRow("Label2") << QPoint(740, 15) << "minimised";
    // Label2 starts at x = 727 and is 33 wide, so it ends at 759; Label1 starts at 761. Column 760
    // belongs to neither.
    QTest::newRow("between Label2 and Label1") << QPoint(760, 15) << "open";
    QTest::newRow("picture") << QPoint(20, 300) << "open";
    QTest::newRow("below Label1") << QPoint(780, 40) << "open";
}

void TestHtml::pointsOnTheViewer()
{
    QFETCH(QPoint, point);
    QFETCH(QString, outcome);

    QString found;
    whileShown([&] {
        clickAt(htmlf, point);
        QTest::qWait(300);
        // A close ends the modal run once control is back in its loop.
        if (htmlf->GetModalResult() != mrNone)
            found = QStringLiteral("closed");
        else if (Application::minimized() && htmlf->isMinimized())
            found = QStringLiteral("minimised");
        else
            found = QStringLiteral("open");
        // The state has been recorded by now. The window is restored, and closed only if the click
        // has not already done so, so that OpenPage returns for every outcome.
        if (htmlf->isMinimized())
            htmlf->setWindowState(htmlf->windowState() & ~Qt::WindowMinimized);
        if (htmlf->GetModalResult() == mrNone)
            htmlf->Close();
    });
    OpenPage(3);
    QCOMPARE(found, outcome);
    QCOMPARE(pageFiles(), QStringList {});
}

void TestHtml::minimiseAndRestoreKeepsThePage()
{
    Seen minimised;
    Seen restored;
    bool wasMinimised = false;
    whileShown([&] {
        clickAt(htmlf, htmlf->Label2->geometry().center());
        wasMinimised = Application::minimized() && htmlf->isMinimized();
        minimised = look();
        // The user brings the application back from its taskbar entry.
        htmlf->setWindowState(htmlf->windowState() & ~Qt::WindowMinimized);
        // Gives the window state change time to be processed before the viewer is looked at again.
        QTest::qWait(200);
        restored = look();
        restored.shown = restored.shown && !htmlf->isMinimized() && !Application::minimized();
        htmlf->Label1Click();
    });
    OpenPage(2);
    QVERIFY(wasMinimised);
    QCOMPARE(minimised.pageFiles, QStringList {QStringLiteral("2.htm")});
    QVERIFY(restored.shown);
    QCOMPARE(restored.pageFiles, QStringList {QStringLiteral("2.htm")});
    QCOMPARE(restored.title, storedPageTitle(2));
    QCOMPARE(pageFiles(), QStringList {});
}

void TestHtml::hotspotsSetTheViewerCursor()
{
    QStringList hand;
    QStringList back;
    whileShown([&] {
        for (Hotspot* h : {htmlf->Label1, htmlf->Label2, htmlf->Label3}) {
            // The pointer over the hotspot, then gone from it.
            const QPoint inside = h->rect().center();
            // The events are sent straight to the hotspot and handled before sendEvent returns, so
            // the cursor can be read on the next line and the real pointer's position plays no
            // part.
            QMouseEvent move(QEvent::MouseMove, inside, h->mapToGlobal(inside), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(h, &move);
            // Names are collected rather than checked here, so a failed comparison shows which
            // hotspot is missing.
            if (htmlf->GetCursor() == crHandPoint)
                hand << h->objectName();
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(h, &leave);
            if (htmlf->GetCursor() == crDefault)
                back << h->objectName();
        }
        htmlf->Close();
    });
    OpenPage(1);
    const QStringList all {QStringLiteral("Label1"), QStringLiteral("Label2"), QStringLiteral("Label3")};
    QCOMPARE(hand, all);
    QCOMPARE(back, all);
}

void TestHtml::failureShowsNothing_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("folderBlocked");
    QTest::addColumn<QString>("error");

    QTest::newRow("no such page") << 4 << false << "Resource first4 not found";
    // The %1 stands for the scratch folder's path, which is known only when the test runs.
    QTest::newRow("scratch folder cannot be made") << 1 << true << "Cannot create file %1/1.htm";
}

void TestHtml::failureShowsNothing()
{
    QFETCH(int, page);
    QFETCH(bool, folderBlocked);
    QFETCH(QString, error);

    // The file is closed at the end of this block and stays on disk, so a folder of the same name
    // cannot be made.
    if (folderBlocked) {
        // A plain file where the folder should be.
        QFile blocker(folder_);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    int shows = 0;
    // Counts shows, so a viewer that appeared briefly and was hidden again is noticed too, which
    // Visible() afterwards would miss.
    htmlf->OnShow = [&shows] { ++shows; };
    QString thrown;
    try {
        OpenPage(page);
    } catch (const Error& e) {
        thrown = e.text();
    }
    // arg() warns when the text has no place marker, so it is applied only to the row that has
    // one.
    QCOMPARE(thrown, error.contains(u"%1") ? error.arg(folder_) : error);
    QCOMPARE(shows, 0);
    QVERIFY(!htmlf->Visible());
    if (!folderBlocked)
        QCOMPARE(pageFiles(), QStringList {});
    // Removes the blocking file, which removeRecursively in init() would leave because it is not a
    // folder. Where there is no such file, the call just fails without effect.
    QFile::remove(folder_);
}

void TestHtml::pictureDecodedAheadLooksTheSame_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("page 1, white") << 1;
    QTest::newRow("page 3, on paper") << 3;
}

// The viewer's first paint takes its picture decoded while the page was read; it must look as
// the window painted from the JPEG, around the page's view and wherever the view lets it show.
void TestHtml::pictureDecodedAheadLooksTheSame()
{
    QFETCH(int, page);
    const content::ScratchFolder& scratch = content::programScratch();
    scratch.ExtractPage(page);
    htmlf->WebBrowser1->Navigate(scratch.pageFilePath(page));
    QVERIFY(htmlf->Image1->hasDecodedAhead());
    // The order matters: the first grab uses up the picture decoded ahead, as the check after it
    // confirms, so the second has to paint from the JPEG.
    const QImage ahead = htmlf->grab().toImage();
    QVERIFY(!htmlf->Image1->hasDecodedAhead());
    const QImage fromJpeg = htmlf->grab().toImage();
    // This test extracted the page without OpenPage, so it deletes the file itself.
    content::deleteScratchFile(scratch.pageFilePath(page));
    // The picture's frame around the view is drawn, not left blank.
    QVERIFY(ahead.pixelColor(10, 300) != ahead.pixelColor(htmlf->WebBrowser1->geometry().center()));
    QCOMPARE(ahead, fromJpeg);
}

// Widgets need the QApplication that this macro creates. Qt Test runs init() and cleanup() around
// each data row, not just once per test function.
QTEST_MAIN(TestHtml)
#include "tst_html.moc"
