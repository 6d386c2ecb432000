/*
 * Drives a full-screen, paged, right-to-left reading view with real key, mouse and wheel events
 * and checks what it shows against the chapter files. One group of tests builds a Book, whose own
 * ReadingView is fed straight from those files. The later group goes through the shared reader
 * window bookf: show it, pick a chapter in its list, press F11, then close the view and the reader
 * again for the next test. Those need the forms that initTestCase creates. Places are carried as
 * character positions in the chapter's text, while the laid-out document has positions of its own,
 * which laidOutPosition converts to.
 */
#include "content/Catalogue.h"
#include "content/ScratchFolder.h"
#include "content/fonts/EmbeddedFonts.h"
#include "reader/PageLayout.h"
#include "reader/ReadingView.h"
#include "reader/RichTextView.h"
#include "reader/book.h"
#include "reader/rtf/RichTextModel.h"
#include "reader/rtf/RtfReader.h"
#include "search/search.h"
#include "tests/common/MessageWatcher.h"
#include "textlayout/Kashida.h"
#include "toolkit/Application.h"
#include "toolkit/Guard.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

#include <memory>

using namespace qunut;

namespace {

// The run's main window stands in for the splash, so closing the reader hides it.
class StandInMain : public Form {
public:
    StandInMain() : Form(QStringLiteral("splashf")) {}
};
StandInMain* standIn = nullptr;

// The folder is fixed when the test is built, through the QUNUT_CHAPTERS_DIR macro.
const QString ChaptersDir = QStringLiteral(QUNUT_CHAPTERS_DIR);

// Chapters count from 1, as in the file names. The file is parsed afresh on each call, so a test
// can compare the view's text with a copy the view has never touched.
rtf::RichDocument chapterDocument(int n)
{
    rtf::RichTextModel model;
    model.loadFromFile(ChaptersDir + QStringLiteral("/trial%1.rtf").arg(n));
    return model.document();
}

// The catalogue is indexed from 0, so chapter 1 is entry 0. An n of 0 must not be passed: n - 1
// would wrap to the largest size_t.
QString chapterTitle(int n)
{
    return content::chapters()[size_t(n - 1)].readerTitle.toString();
}

// Relative luminance as WCAG defines it: 0 for black, 1 for white.
double luminance(const QColor& c)
{
    // Undoes the sRGB curve for one channel given as 0 to 1. A channel of 0.5 comes to about 0.21,
    // so mid grey is far darker in light than its number suggests.
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A view over the book's own chapters, read straight from their files.
struct Book {
    ReadingView view;
    std::vector<int> wanted;
    Book()
    {
        // Answers the view from within its own call, so a turn past a chapter's end has the new
        // chapter at once. The lambda holds this, so a Book has to stay where it was built.
        view.OnChapterWanted = [this](int n) {
            wanted.push_back(n);
            view.setChapter(n, content::ChapterCount, chapterTitle(n), chapterDocument(n));
        };
    }
    // The chapter is set before the view opens, because position and length refer to its text.
    // Zero for both opens at the start with nothing selected.
    void open(int chapter, int position = 0, int length = 0, QSize size = QSize(1280, 1024))
    {
        view.setChapter(chapter, content::ChapterCount, chapterTitle(chapter), chapterDocument(chapter));
        view.open(nullptr, position, length);
        // The offscreen screen's size is not the users'.
        view.showNormal();
        // The size is fixed after showNormal, as the pages depend on it and the tests compare
        // against exact widths.
        view.setFixedSize(size);
        // Lets the resize be handled before a test reads the column or the pages.
        QCoreApplication::processEvents();
    }
};

// Every line of a laid-out document as (top, bottom).
std::vector<std::pair<qreal, qreal>> linesOf(const QTextDocument& document)
{
    std::vector<std::pair<qreal, qreal>> lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; layout && i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            // A line's y counts from its own block, so the block's position is added to get
            // document coordinates, the same ones Page uses. A line at 20 in a block at 100 has
            // its top at 120.
            const qreal top = layout->position().y() + line.y();
            lines.emplace_back(top, top + line.height());
        }
    }
    return lines;
}

// Packs a key and its modifiers into one value, so that a data row can hold them in a single
// column.
QKeySequence keys(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    return QKeySequence(QKeyCombination(mods, Qt::Key(key)));
}

} // namespace

// Qt Test runs the private slots as tests in the order declared, with initTestCase first and
// cleanupTestCase last. A slot ending in _data fills the table for the test it is named after,
// which then runs once per row.
class TestReadingView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void pagesHoldWholeLines_data();
    void pagesHoldWholeLines();
    void pagesOfFixedLines_data();
    void pagesOfFixedLines();
    void columnIsAMeasureAndCentred_data();
    void columnIsAMeasureAndCentred();
    void turning_data();
    void turning();
    void turningAcrossChapters_data();
    void turningAcrossChapters();
    void zoomReflowsAndKeepsThePlace_data();
    void zoomReflowsAndKeepsThePlace();
    void coloursAreLegible_data();
    void coloursAreLegible();
    void coloursCycleAndFollowTheDesktop_data();
    void coloursCycleAndFollowTheDesktop();
    void findSelectsMarksAndTurns();
    void hiddenVowelMarksKeepThePlace();
    void copyGivesTheChapterText();
    void kashidaLeavesPositionsAlone_data();
    void kashidaLeavesPositionsAlone();
    void accessibleDocument();

    void openedFromTheReader_data();
    void openedFromTheReader();
    void noChapterOpensChapterOne();
    void crossingLoadsTheReaderAndLeavingShowsThePlace();
    void notFoundShowsTheMessage();
    void openedAtTheTopOfAScrolledReader();
    void printAndPdfActOnTheChapterRead_data();
    void printAndPdfActOnTheChapterRead();

private:
    // Kept out of the slots section so that Qt Test does not run it as a test.
    void showReader();

    // Handed to the program as its scratch folder. As a member it lasts until the test object
    // goes, and its contents are then removed.
    QTemporaryDir scratch_;
    // Holds the made-up settings and the files written by the print and PDF test, away from the
    // user's own folders.
    QTemporaryDir home_;
};

// The fonts are registered before any form exists, so the forms can use them from the start.
// CreateForm fills in the global pointer it is given, so standIn, bookf and searchf can be used
// only after it.
void TestReadingView::initTestCase()
{
    content::registerEmbeddedFonts();
    Application::Initialize();
    Application::CreateForm(standIn);
    Application::CreateForm(bookf);
    Application::CreateForm(searchf);
    QVERIFY(scratch_.isValid());
    content::setProgramScratch(content::ScratchFolder(scratch_.path()));
    standIn->Show();
}

void TestReadingView::cleanupTestCase()
{
    Application::finalize();
}

// The rows vary the line height through the zoom and the column's height through the window size,
// so lines meet the foot of a page in different ways.
void TestReadingView::pagesHoldWholeLines_data()
{
    QTest::addColumn<int>("chapter");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QSize>("size");
    QTest::newRow("chapter 1") << 1 << 1.0 << QSize(1280, 1024);
    QTest::newRow("chapter 3, zoomed in") << 3 << 1.5 << QSize(1280, 1024);
    QTest::newRow("chapter 10, zoomed out") << 10 << 0.7 << QSize(1280, 1024);
    QTest::newRow("chapter 10, small screen") << 10 << 1.0 << QSize(800, 600);
    QTest::newRow("chapter 6, wide and low") << 6 << 1.0 << QSize(1920, 540);
}

// Checks the paging from both sides: no line is cut, lost or repeated, and no page is closed while
// another line would still fit. The 0.01 allowances take up rounding in the layout's fractions.
void TestReadingView::pagesHoldWholeLines()
{
    QFETCH(int, chapter);
    QFETCH(double, zoom);
    QFETCH(QSize, size);
    Book book;
    book.open(chapter, 0, 0, size);
    book.view.setZoom(zoom);
    // Pages, column height and lines are all read after the zoom, since it changes every one of
    // them.
    const std::vector<Page>& pages = book.view.pages();
    const qreal height = book.view.columnRect().height();
    QVERIFY(pages.size() > 1);
    const auto lines = linesOf(*book.view.layoutDocument());
    // Every line lies inside exactly one page's band, and no page is taller than the column.
    for (const auto& [top, bottom] : lines) {
        int holding = 0;
        for (const Page& page : pages) {
            // The band includes its top but not its bottom. A line starting exactly where one page
            // ends and the next begins is therefore counted once, for the next page.
            if (top >= page.top && top < page.bottom) {
                ++holding;
                QVERIFY2(bottom <= page.bottom + 0.01, qPrintable(QStringLiteral("line at %1 cut").arg(top)));
            }
        }
        QCOMPARE(holding, 1);
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        QVERIFY(pages[i].bottom - pages[i].top <= height + 0.01);
        if (i + 1 < pages.size()) {
            QVERIFY(pages[i].bottom <= pages[i + 1].top + 0.01);
            // Full: the next page's first line would not have fitted.
            const auto next = std::find_if(lines.begin(), lines.end(),
                                           [&](const auto& l) { return l.first >= pages[i + 1].top; });
            // With a height of 100 and lines of 30, a page holds three lines down to 90. The next
            // line would end at 120, past 100, so closing the page there was right.
            QVERIFY(next->second - pages[i].top > height);
        }
    }
}

void TestReadingView::pagesOfFixedLines_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<double>("pageLines"); // the page's height in lines
    QTest::addColumn<QList<int>>("firstLines");
    // Only whole lines count, so 2.5 holds two. Seven lines then start pages at 0, 2, 4 and 6, the
    // last page holding a single line.
    QTest::newRow("two and a half a page") << 7 << 2.5 << QList<int> {0, 2, 4, 6};
    QTest::newRow("exactly three") << 6 << 3.0 << QList<int> {0, 3};
    // A page too low for even one line still takes one. Otherwise paging would never get past the
    // first line.
    QTest::newRow("lower than a line") << 3 << 0.5 << QList<int> {0, 1, 2};
    QTest::newRow("all on one") << 4 << 100.0 << QList<int> {0};
}

// Calls paginate directly on a document of one-word paragraphs. Each paragraph is one line, so a
// block's number is also its line's number and the page starts can be worked out by hand.
void TestReadingView::pagesOfFixedLines()
{
    QFETCH(int, lines);
    QFETCH(double, pageLines);
    QFETCH(QList<int>, firstLines);
    QTextDocument document;
    // Without this the document's default margin would shift the lines down from 0.
    document.setDocumentMargin(0);
    QFont font(QString::fromUtf16(ArabicFamily));
    font.setPixelSize(20);
    document.setDefaultFont(font);
    QTextCursor cursor(&document);
    for (int i = 0; i < lines; ++i) {
        // A new document already has one empty block, so the first line needs no insertBlock.
        // Adding one would leave a blank line at the top.
        if (i > 0)
            cursor.insertBlock();
        cursor.insertText(QStringLiteral("سطر"));
    }
    document.setTextWidth(400);
    // Asking for the size makes Qt finish its lazy layout. The block positions read below depend
    // on that.
    document.documentLayout()->documentSize();
    const QTextLine first = document.begin().layout()->lineAt(0);
    // The distance between the tops of the first two blocks, which is why each row needs at least
    // two lines.
    const qreal step =
        document.begin().next().layout()->position().y() - document.begin().layout()->position().y();
    // Equal only if nothing separates the paragraphs. The page height below can then be given as a
    // plain multiple of the step.
    QCOMPARE(first.height(), step);
    // The extra 0.01 lets exactly three lines fit in spite of rounding, and is far too little to
    // let a third line into two and a half.
    const std::vector<Page> pages = paginate(document, pageLines * step + 0.01);
    QCOMPARE(int(pages.size()), int(firstLines.size()));
    for (size_t i = 0; i < pages.size(); ++i) {
        const QTextBlock start = document.findBlockByNumber(firstLines[qsizetype(i)]);
        QCOMPARE(pages[i].firstPosition, start.position());
        // One character into the word, so the lookup is tried inside a page and not just at its
        // first position.
        QCOMPARE(pageOfPosition(pages, start.position() + 1), int(i));
    }
}

// screenBound marks the size at which the window is too narrow for the full measure, so the column
// has to give way.
void TestReadingView::columnIsAMeasureAndCentred_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("screenBound");
    QTest::newRow("wide screen") << QSize(1920, 1080) << false;
    QTest::newRow("narrow screen") << QSize(360, 640) << true;
}

// The width is judged in average characters of the chapter's own text, not in pixels, so the check
// holds whatever the font's metrics are.
void TestReadingView::columnIsAMeasureAndCentred()
{
    QFETCH(QSize, size);
    QFETCH(bool, screenBound);
    Book book;
    book.open(3, 0, 0, size);
    const QRectF column = book.view.columnRect();
    // Taken from well inside the chapter. simplified() folds runs of white space into single
    // spaces, so line ends do not distort the average.
    const QString sample = book.view.document().text().mid(2000, 2000).simplified();
    const qreal average =
        QFontMetricsF(book.view.bodyFont()).horizontalAdvance(sample) / qreal(sample.size());
    QVERIFY(column.width() <= size.width());
    // Left plus right equals the window's width only when both margins are the same: a column from
    // 600 to 1320 in a window of 1920 gives 1920.
    QCOMPARE(qRound(column.left() + column.right()), size.width());
    if (screenBound) {
        QVERIFY(column.width() < 60 * average);
    } else {
        QVERIFY2(column.width() > 60 * average && column.width() < 72 * average,
                 qPrintable(QString::number(column.width() / average)));
    }
    // The chapter's own body size: 14 pt in the book.
    QCOMPARE(book.view.bodyFont().pointSizeF(), 14.0);
    // Laid out at that width, right to left and justified.
    const QTextDocument* laid = book.view.layoutDocument();
    QCOMPARE(laid->textWidth(), column.width());
    int justified = 0;
    for (QTextBlock b = laid->begin(); b.isValid(); b = b.next()) {
        QCOMPARE(b.blockFormat().layoutDirection(), Qt::RightToLeft);
        justified += b.blockFormat().alignment() == Qt::AlignJustify ? 1 : 0;
    }
    // More than half is asked for, not all, which leaves room for paragraphs with an alignment of
    // their own.
    QVERIFY(justified > laid->blockCount() / 2);
    // The same measure in the next chapter.
    book.view.nextChapter();
    QCOMPARE(book.view.chapter(), 4);
    // The whole rectangle is compared, so the text must not shift or change width when the chapter
    // turns.
    QCOMPARE(book.view.columnRect(), column);
}

// Page numbers count from 0. The book reads right to left, so the Left key goes forward and Right
// goes back. The letter stands for keys that must not turn anything.
void TestReadingView::turning_data()
{
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<int>("expected"); // from page 3; -1 the last page
    QTest::newRow("Space") << keys(Qt::Key_Space) << 4;
    QTest::newRow("PageDown") << keys(Qt::Key_PageDown) << 4;
    QTest::newRow("Left") << keys(Qt::Key_Left) << 4;
    QTest::newRow("Shift+Space") << keys(Qt::Key_Space, Qt::ShiftModifier) << 2;
    QTest::newRow("PageUp") << keys(Qt::Key_PageUp) << 2;
    QTest::newRow("Right") << keys(Qt::Key_Right) << 2;
    QTest::newRow("Home") << keys(Qt::Key_Home) << 0;
    QTest::newRow("End") << keys(Qt::Key_End) << -1;
    QTest::newRow("a letter") << keys(Qt::Key_A) << 3;
}

void TestReadingView::turning()
{
    QFETCH(QKeySequence, key);
    QFETCH(int, expected);
    Book book;
    book.open(10);
    // Leaves pages on both sides of page 3, so no step taken here can cross into another chapter.
    QVERIFY(book.view.pageCount() > 6);
    book.view.showPage(3);
    const int before = book.view.topPosition();
    QTest::keySequence(&book.view, key);
    QCOMPARE(book.view.pageIndex(), expected == -1 ? book.view.pageCount() - 1 : expected);
    QCOMPARE(book.view.chapter(), 10);
    // The top position must change exactly when the page does. This catches a page number that
    // moves while the text stays, or the reverse.
    QCOMPARE(book.view.topPosition() == before, expected == 3);

    // The mouse: a click on the left half forward, the right half back; the wheel down forward.
    book.view.showPage(3);
    QTest::mouseClick(&book.view, Qt::LeftButton, {}, QPoint(book.view.width() / 4, 300));
    QCOMPARE(book.view.pageIndex(), 4);
    QTest::mouseClick(&book.view, Qt::LeftButton, {}, QPoint(book.view.width() * 3 / 4, 300));
    QCOMPARE(book.view.pageIndex(), 3);
    // An angle delta of -120 is one notch of an ordinary wheel towards the user. The pixel delta
    // is left empty, as it is for such a mouse.
    QWheelEvent down(QPointF(300, 300), book.view.mapToGlobal(QPointF(300, 300)), {}, QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&book.view, &down);
    QCOMPARE(book.view.pageIndex(), 4);
}

void TestReadingView::turningAcrossChapters_data()
{
    QTest::addColumn<int>("chapter");
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<bool>("fromLastPage");
    QTest::addColumn<int>("expectedChapter");
    QTest::addColumn<int>("expectedPage"); // -1 the last page
    QTest::newRow("Space past the end") << 2 << keys(Qt::Key_Space) << true << 3 << 0;
    // Going back over a chapter's start lands on the last page of the one before, so that reading
    // backwards is unbroken. Ctrl+PageUp differs: it goes to that chapter's first page.
    QTest::newRow("PageUp before the start") << 4 << keys(Qt::Key_PageUp) << false << 3 << -1;
    QTest::newRow("Ctrl+PageDown mid-chapter")
        << 4 << keys(Qt::Key_PageDown, Qt::ControlModifier) << false << 5 << 0;
    QTest::newRow("Ctrl+PageUp") << 4 << keys(Qt::Key_PageUp, Qt::ControlModifier) << true << 3 << 0;
    // At either end of the book there is nowhere to go, so chapter and page must both stay as they
    // were.
    QTest::newRow("past the book's end") << 10 << keys(Qt::Key_Space) << true << 10 << -1;
    QTest::newRow("before the book's start") << 1 << keys(Qt::Key_Right) << false << 1 << 0;
    QTest::newRow("Ctrl+PageUp in chapter 1")
        << 1 << keys(Qt::Key_PageUp, Qt::ControlModifier) << true << 1 << -1;
}

// The view asks for its next chapter through OnChapterWanted, which Book answers. Chapter, title,
// page and text are all compared, so a chapter that was only partly exchanged fails.
void TestReadingView::turningAcrossChapters()
{
    QFETCH(int, chapter);
    QFETCH(QKeySequence, key);
    QFETCH(bool, fromLastPage);
    QFETCH(int, expectedChapter);
    QFETCH(int, expectedPage);
    Book book;
    book.open(chapter);
    book.view.showPage(fromLastPage ? book.view.pageCount() - 1 : 0);
    QTest::keySequence(&book.view, key);
    QCOMPARE(book.view.chapter(), expectedChapter);
    QCOMPARE(book.view.title(), chapterTitle(expectedChapter));
    QCOMPARE(book.view.pageIndex(), expectedPage == -1 ? book.view.pageCount() - 1 : expectedPage);
    QCOMPARE(book.view.document().text(), chapterDocument(expectedChapter).text());
}

// A wheel value of 0 means the row uses its key; the wheel rows leave the key empty. Larger
// letters need more pages, so zooming in expects morePages.
void TestReadingView::zoomReflowsAndKeepsThePlace_data()
{
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<int>("wheel");
    QTest::addColumn<bool>("morePages");
    QTest::newRow("Ctrl+plus") << keys(Qt::Key_Plus, Qt::ControlModifier) << 0 << true;
    QTest::newRow("Ctrl+minus") << keys(Qt::Key_Minus, Qt::ControlModifier) << 0 << false;
    QTest::newRow("Ctrl+wheel up") << QKeySequence() << 120 << true;
    QTest::newRow("Ctrl+wheel down") << QKeySequence() << -120 << false;
}

void TestReadingView::zoomReflowsAndKeepsThePlace()
{
    QFETCH(QKeySequence, key);
    QFETCH(int, wheel);
    QFETCH(bool, morePages);
    Book book;
    book.open(10);
    // The middle of the chapter, where a place that was lost and fell back to the start or the end
    // would show.
    book.view.showPage(book.view.pageCount() / 2);
    const int place = book.view.topPosition();
    const int pages = book.view.pageCount();
    const qreal width = book.view.columnRect().width();
    if (wheel == 0) {
        QTest::keySequence(&book.view, key);
    } else {
        QWheelEvent turn(QPointF(300, 300), book.view.mapToGlobal(QPointF(300, 300)), {}, QPoint(0, wheel),
                         Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&book.view, &turn);
    }
    QVERIFY(book.view.zoom() != 1.0);
    // The column is measured in characters, so it widens with the letters. Comparing with
    // morePages also checks the opposite direction for the rows that zoom out.
    QCOMPARE(book.view.columnRect().width() > width, morePages);
    QCOMPARE(book.view.pageCount() > pages, morePages);
    // The new page need not begin at the old place, because the lines have moved. It only has to
    // contain it, with pageEndPosition counted as outside.
    QVERIFY(book.view.topPosition() <= place && place < book.view.pageEndPosition());
    // Ctrl+0: the chapter's own sizes and the pages of before, at the same place.
    QTest::keySequence(&book.view, keys(Qt::Key_0, Qt::ControlModifier));
    QCOMPARE(book.view.zoom(), 1.0);
    QCOMPARE(book.view.pageCount(), pages);
    // Stricter than the check above. The zoomed page may begin before the place, and if its start
    // were taken as the new place, going back could land a page too early.
    QCOMPARE(book.view.topPosition(), place);
}

void TestReadingView::coloursAreLegible_data()
{
    QTest::addColumn<ReadingColours>("colours");
    QTest::addColumn<bool>("dark");
    QTest::newRow("day") << ReadingColours::Day << false;
    QTest::newRow("sepia") << ReadingColours::Sepia << false;
    QTest::newRow("night") << ReadingColours::Night << true;
}

void TestReadingView::coloursAreLegible()
{
    QFETCH(ReadingColours, colours);
    QFETCH(bool, dark);
    const ReadingPalette palette = readingPalette(colours);
    // 7 and 4.5 are the WCAG contrast ratios for normal text at levels AAA and AA. The running
    // text is held to the higher one.
    QVERIFY(contrast(palette.text, palette.background) >= 7.0);
    QVERIFY(contrast(palette.selectedText, palette.selection) >= 4.5);
    QVERIFY(contrast(palette.text, palette.mark) >= 4.5);
    QCOMPARE(palette.background.lightnessF() < 0.5, dark);

    // As drawn: the page's background, and text in the darkest (or lightest) pixels there.
    Book book;
    book.open(1, 0, 0, QSize(1000, 800));
    book.view.setColours(colours);
    const QImage shot = book.view.grab().toImage();
    const QRect column = book.view.columnRect().toRect();
    // Four pixels outside the column lies in the margin, where no letter is drawn.
    QCOMPARE(QColor(shot.pixel(column.left() - 4, column.center().y())), palette.background);
    double best = 1;
    int legible = 0;
    // Every second pixel in both directions is looked at, a quarter of the column, which is enough
    // to meet the strokes of the letters.
    for (int y = column.top(); y < column.bottom(); y += 2) {
        for (int x = column.left(); x < column.right(); x += 2) {
            const double c = contrast(QColor(shot.pixel(x, y)), palette.background);
            best = std::max(best, c);
            legible += c >= 7.0 ? 1 : 0;
        }
    }
    QVERIFY2(best >= 7.0, qPrintable(QString::number(best)));
    // The 4 allows for the sampling and the 100 asks for one per cent. A column of 600 by 700
    // gives 105000 samples, of which more than 1050 must be legible.
    QVERIFY(legible > column.width() * column.height() / 4 / 100);
}

void TestReadingView::coloursCycleAndFollowTheDesktop_data()
{
    QTest::addColumn<bool>("darkDesktop");
    QTest::addColumn<ReadingColours>("first");
    QTest::newRow("light desktop") << false << ReadingColours::Day;
    QTest::newRow("dark desktop") << true << ReadingColours::Night;
}

// The desktop decides the colours only until the reader has chosen some; after that the choice
// wins.
void TestReadingView::coloursCycleAndFollowTheDesktop()
{
    QFETCH(bool, darkDesktop);
    QFETCH(ReadingColours, first);
    const QPalette before = QGuiApplication::palette();
    QPalette desktop = before;
    desktop.setColor(QPalette::Window, darkDesktop ? QColor(0x24, 0x24, 0x24) : QColor(0xEF, 0xEF, 0xEF));
    desktop.setColor(QPalette::WindowText, darkDesktop ? QColor(0xEE, 0xEE, 0xEE) : QColor(0x11, 0x11, 0x11));
    // Set before opening, when the view picks its first colours, and put back straight after. No
    // check stands in between, because a failed one would return and leave this palette to the
    // tests that follow.
    QGuiApplication::setPalette(desktop);
    Book book;
    book.open(2);
    QGuiApplication::setPalette(before);
    QCOMPARE(book.view.colours(), first);
    // T cycles round the three, and the menu shows the one chosen.
    ReadingColours expected = first;
    // Three steps must come back to the first colours, whichever the desktop gave.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(&book.view, Qt::Key_T);
        expected = nextReadingColours(expected);
        QCOMPARE(book.view.colours(), expected);
        // The menu's actions are found by object name, which ends in the number of the enum value.
        const auto checked =
            book.view.menu()->findChild<QAction*>(QStringLiteral("colours%1").arg(int(expected)));
        QVERIFY(checked);
        // Sent by hand in place of opening the menu, so the check marks are brought up to date
        // without a popup.
        emit book.view.menu()->aboutToShow();
        QVERIFY(checked->isChecked());
    }
    QCOMPARE(book.view.colours(), first);
    // The same key on the book's Arabic layout.
    QKeyEvent feh(QEvent::KeyPress, 0x0641, Qt::NoModifier, QStringLiteral("ف"));
    QCoreApplication::sendEvent(&book.view, &feh);
    QCOMPARE(book.view.colours(), nextReadingColours(first));
    const ReadingColours chosen = book.view.colours();
    // The choice holds after leaving and opening again, whatever the desktop says.
    book.view.leave();
    QGuiApplication::setPalette(desktop);
    // Opens again with the chapter already set, while the desktop palette would suggest the first
    // colours.
    book.view.open(nullptr, 0);
    QGuiApplication::setPalette(before);
    QCOMPARE(book.view.colours(), chosen);
    // And from the menu.
    book.view.menu()
        ->findChild<QAction*>(QStringLiteral("colours%1").arg(int(ReadingColours::Sepia)))
        ->trigger();
    QCOMPARE(book.view.colours(), ReadingColours::Sepia);
}

// The expected hits come from running findText over the same chapter text, so the test does not
// rely on fixed positions.
void TestReadingView::findSelectsMarksAndTurns()
{
    Book book;
    book.open(3);
    int notFound = 0;
    book.view.OnNotFound = [&notFound] { ++notFound; };
    const QString word = QStringLiteral("القنوت");
    const QString& text = book.view.document().text();
    std::vector<rtf::Match> every;
    // Each search starts just past the last match, so matches cannot overlap. A negative start
    // means there are no more.
    for (rtf::Match m = rtf::findText(text, word, 0, int(text.size())); m.start >= 0;
         m = rtf::findText(text, word, m.start + m.length, int(text.size())))
        every.push_back(m);
    QVERIFY(every.size() >= 3);
    // The last page is showing when the search begins, so the view has to turn to reach the first
    // hit.
    book.view.showPage(book.view.pageCount() - 1);
    QTest::keyClick(&book.view, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(book.view.findBox()->isVisible());
    // Focus can be asked for only if the window is active, which the platform may not grant in a
    // test run.
    QVERIFY(book.view.findBox()->hasFocus() || !book.view.isActiveWindow());
    book.view.findBox()->setText(word);
    // Enter in the box, again and again: each place in turn, on its own page, all marked.
    for (const rtf::Match& m : every) {
        QTest::keyClick(book.view.findBox(), Qt::Key_Return);
        QCOMPARE(book.view.selStart(), m.start);
        QCOMPARE(book.view.selLength(), m.length);
        QVERIFY(book.view.topPosition() <= m.start && m.start < book.view.pageEndPosition());
        QCOMPARE(book.view.markedHits().size(), every.size());
    }
    QCOMPARE(notFound, 0);
    // One press beyond the last hit must not wrap round. It reports once and leaves the last hit
    // selected.
    QTest::keyClick(book.view.findBox(), Qt::Key_Return);
    QCOMPARE(notFound, 1);
    QCOMPARE(book.view.selStart(), every.back().start);
    // Esc closes the box, not the view.
    QTest::keyClick(book.view.findBox(), Qt::Key_Escape);
    QVERIFY(!book.view.findBox()->isVisible());
    QVERIFY(book.view.isVisible());
}

void TestReadingView::hiddenVowelMarksKeepThePlace()
{
    Book book;
    bool told = false;
    book.view.OnVowelMarksHidden = [&told](bool hidden) { told = hidden; };
    book.open(2);
    book.view.showPage(1);
    const QString shown = book.view.pageText();
    // The page must have vowel marks to begin with, or the check that none are left after hiding
    // would prove nothing. U+064B to U+0652 are the Arabic marks from fathatan to sukun.
    QVERIFY(std::any_of(shown.begin(), shown.end(),
                        [](QChar c) { return c.unicode() >= 0x064B && c.unicode() <= 0x0652; }));
    const int place = book.view.topPosition();
    QTest::keyClick(&book.view, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(book.view.vowelMarksHidden());
    QVERIFY(told);
    const QString hidden = book.view.pageText();
    QVERIFY(std::none_of(hidden.begin(), hidden.end(),
                         [](QChar c) { return c.unicode() >= 0x064B && c.unicode() <= 0x0652; }));
    // The position counts in the full text, marks included, so it means the same place whether
    // they are shown or not.
    QVERIFY(book.view.topPosition() <= place && place < book.view.pageEndPosition());
    // The model text keeps them: a vowelled find still finds its place.
    QVERIFY(book.view.document().text() == chapterDocument(2).text());
    QTest::keyClick(&book.view, Qt::Key_H, Qt::ControlModifier);
    QCOMPARE(book.view.pageText(), shown);
}

void TestReadingView::copyGivesTheChapterText()
{
    Book book;
    book.open(4);
    book.view.showPage(2);
    const QString& text = book.view.document().text();
    // Without a selection: the page shown.
    QTest::keyClick(&book.view, Qt::Key_C, Qt::ControlModifier);
    // The copy is cut from the chapter's text by position, with the page's end left out, and not
    // from what is drawn.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             text.mid(book.view.topPosition(), book.view.pageEndPosition() - book.view.topPosition()));
    // Characters 120 to 159. With a selection present, the page shown no longer decides what is
    // copied.
    book.view.setSelection(120, 40);
    QTest::keyClick(&book.view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), text.mid(120, 40));
}

// The laid-out document's text without the tatweel the view added, each of them checked to be one.
QString withoutAdded(const ReadingView& view)
{
    const QString drawn = view.layoutDocument()->toPlainText();
    QString plain;
    for (int d = 0; d < drawn.size(); ++d) {
        // A tatweel that belongs to the chapter's own text is not marked as added and stays. An
        // added character of another kind returns a message in place of the text, so the caller's
        // comparison fails and shows where.
        if (!view.kashidas().isAdded(d))
            plain += drawn[d];
        else if (drawn[d] != QChar(Tatweel))
            return QStringLiteral("not a tatweel at %1").arg(d);
    }
    return plain;
}

void TestReadingView::kashidaLeavesPositionsAlone_data()
{
    QTest::addColumn<int>("chapter");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("marksHidden");
    QTest::addColumn<double>("zoom");
    QTest::newRow("chapter 3") << 3 << 1 << false << 1.0;
    QTest::newRow("marks hidden") << 2 << 2 << true << 1.0;
    QTest::newRow("the long chapter, larger") << 10 << 6 << false << 1.25;
}

// Sets the same page twice, first with spaces only and then with lengthened joins, and compares
// them. The added tatweel may show in the drawn document but must not reach the page starts, the
// place, the text read out, the search or the copy.
void TestReadingView::kashidaLeavesPositionsAlone()
{
    QFETCH(int, chapter);
    QFETCH(int, page);
    QFETCH(bool, marksHidden);
    QFETCH(double, zoom);
    Book book;
    book.open(chapter);
    book.view.setZoom(zoom);
    book.view.setVowelMarksHidden(marksHidden);
    book.view.showPage(page);
    // Spaces only, as the view sets the page without lengthened joins.
    book.view.setKashidaJustified(false);
    (void)book.view.grab();
    // The view has been drawn once by now, so joins lengthened at drawing time would be counted
    // too.
    QCOMPARE(book.view.kashidas().count(), 0);
    const QString built = book.view.layoutDocument()->toPlainText();
    const std::vector<Page> plainPages = book.view.pages();
    const QString plainPage = book.view.pageText();
    const int top = book.view.topPosition();

    book.view.setKashidaJustified(true);
    (void)book.view.grab();
    const Kashidas& kashidas = book.view.kashidas();
    // Without at least one added tatweel the comparisons below would pass for nothing.
    QVERIFY(kashidas.count() > 0);
    QCOMPARE(withoutAdded(book.view), built);
    // The same pages, the same place, the same text read out.
    QCOMPARE(book.view.pages().size(), plainPages.size());
    for (size_t i = 0; i < plainPages.size(); ++i) {
        // The same start and the same top on every page mean that drawing out a join neither moved
        // a line break nor changed a height.
        QCOMPARE(book.view.pages()[i].firstPosition, plainPages[i].firstPosition);
        QCOMPARE(book.view.pages()[i].top, plainPages[i].top);
    }
    QCOMPARE(book.view.topPosition(), top);
    QCOMPARE(book.view.pageText(), plainPage);

    // A word of the page drawn out: found, selected over all of its letters, copied as written.
    const QTextDocument* laid = book.view.layoutDocument();
    const QString drawn = laid->toPlainText();
    // The drawn text contains tatweel that the chapter's text lacks. A chapter position therefore
    // has to be converted before it is used as an index into drawn or passed to isAdded.
    const int pageStart = book.view.laidOutPosition(top);
    const int pageEnd = book.view.laidOutPosition(book.view.pageEndPosition());
    int added = pageStart;
    // Looks for the first lengthened join on this page and fails if the page has none.
    while (added < pageEnd && !kashidas.isAdded(added))
        ++added;
    QVERIFY(added < pageEnd);
    // Widens from that join to the white space on both sides. start is the word's first character
    // and end is one past its last.
    int start = added;
    while (start > 0 && !drawn[start - 1].isSpace())
        --start;
    int end = added;
    while (end < drawn.size() && !drawn[end].isSpace())
        ++end;
    // The word without the added tatweel, which is how a user would type it.
    QString word;
    for (int d = start; d < end; ++d) {
        if (!kashidas.isAdded(d))
            word += drawn[d];
    }
    // From the page's top to the place of that word (the same letters may come before it).
    book.view.setSelection(top, 0);
    // Searches on from the top of the page, passing over earlier occurrences, until a hit lies at
    // or after the word. Each step must find something, so the loop cannot run for ever.
    do
        QVERIFY(book.view.findNext(word));
    while (book.view.laidOutPosition(book.view.selStart()) < start);
    QCOMPARE(book.view.laidOutPosition(book.view.selStart()), start);
    QCOMPARE(book.view.document().text().mid(book.view.selStart(), book.view.selLength()), word);
    // QTextCursor wants a document it could change. Here it only marks a range, and nothing is
    // edited.
    QTextCursor selected(const_cast<QTextDocument*>(laid));
    selected.setPosition(book.view.laidOutPosition(book.view.selStart()));
    selected.setPosition(book.view.laidOutPosition(book.view.selStart() + book.view.selLength()),
                         QTextCursor::KeepAnchor);
    // The converted range must take in the drawn-out join, or the highlight would stop short of
    // the word's last letters.
    QVERIFY2(selected.selectedText().contains(QChar(Tatweel)), qPrintable(word));
    // Tatweel is removed from both sides, since the word itself may be written with one.
    QCOMPARE(selected.selectedText().remove(QChar(Tatweel)), QString(word).remove(QChar(Tatweel)));
    book.view.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), word);

    // A narrower column: the joins of the old lines are taken out, the new lines drawn out anew.
    const qreal width = book.view.columnRect().width();
    book.view.setFixedSize(480, 900);
    QCoreApplication::processEvents();
    QVERIFY(book.view.columnRect().width() < width);
    (void)book.view.grab();
    QVERIFY(book.view.kashidas().count() > 0);
    QCOMPARE(withoutAdded(book.view), built);
    // The layout must have followed the window. At the old text width the lines would not fit the
    // new column.
    QCOMPARE(book.view.layoutDocument()->textWidth(), book.view.columnRect().width());
    const int narrowTop = book.view.topPosition();
    book.view.setKashidaJustified(false);
    // Back to the very same text after two layouts, so no tatweel from the wider lines was left
    // behind.
    QCOMPARE(book.view.layoutDocument()->toPlainText(), built);

    // Leaving gives the page's first character of the text.
    int left = -1;
    // The -1 shows that the callback ran. The position it receives is one in the chapter's text,
    // so switching the joins off just before leaving must not have moved it.
    book.view.OnLeave = [&left](int, int position) { left = position; };
    book.view.leave();
    QCOMPARE(left, narrowTop);
}

void TestReadingView::accessibleDocument()
{
    Book book;
    book.open(5);
    // Qt keeps and owns this interface, so the test does not delete it. The same object is asked
    // again after the page turns and must answer for the new page.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&book.view);
    QVERIFY(a);
    QCOMPARE(a->role(), QAccessible::Document);
    QCOMPARE(a->text(QAccessible::Name), chapterTitle(5));
    // The spoken page number counts from 1, while pageIndex counts from 0.
    QCOMPARE(a->text(QAccessible::Description),
             QStringLiteral("الفصل 5 من 10، الصفحة 1 من %1").arg(book.view.pageCount()));
    QAccessibleTextInterface* text = a->textInterface();
    QVERIFY(text);
    const QString first = text->text(0, text->characterCount());
    QCOMPARE(first, book.view.pageText());
    // Guards against two empty texts having compared as equal above.
    QVERIFY(first.size() > 200);
    QTest::keyClick(&book.view, Qt::Key_Space);
    QCOMPARE(a->text(QAccessible::Description),
             QStringLiteral("الفصل 5 من 10، الصفحة 2 من %1").arg(book.view.pageCount()));
    QVERIFY(text->text(0, text->characterCount()) != first);
    // In order: the two pages are the chapter's text from its start, line breaks aside.
    QString both = first + text->text(0, text->characterCount());
    both.remove(QLatin1Char('\n'));
    // From the chapter's start to the end of the second page, the stretch that the two texts
    // together should cover.
    QString chapter = book.view.document().text().left(book.view.pageEndPosition());
    // The chapter's text can hold carriage returns, line feeds and vertical tabs as breaks. They
    // are taken out, as the line feeds are on the other side, so only the words and their order
    // count.
    chapter.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).remove(QChar(0x000B));
    QCOMPARE(both, chapter);
}

// Waits until the window is really on screen, because the tests that follow send it keys and
// measure its text.
void TestReadingView::showReader()
{
    bookf->Show();
    QVERIFY(QTest::qWaitForWindowExposed(bookf));
}

void TestReadingView::openedFromTheReader_data()
{
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("F11") << false;
    QTest::newRow("the text menu") << true;
}

void TestReadingView::openedFromTheReader()
{
    QFETCH(bool, byMenu);
    showReader();
    // The list counts from 0, so item 6 is chapter 7. The click handler is called by hand after
    // the index is set, in place of a real click.
    bookf->ListBox1->SetItemIndex(6);
    bookf->ListBox1Click();
    // A hit's selection, as the search window leaves it.
    const int hit = bookf->RichEdit1->TextLength() * 2 / 3;
    bookf->RichEdit1->SetSelStart(hit);
    bookf->RichEdit1->SetSelLength(5);
    bookf->RichEdit1->Perform(EM_SCROLLCARET);
    if (byMenu) {
        QVERIFY(bookf->N4->text() == QStringLiteral("قراءة بملء الشاشة"));
        bookf->N4->trigger();
    } else {
        QTest::keyClick(bookf->RichEdit1, Qt::Key_F11);
    }
    ReadingView* view = bookf->readingView();
    QVERIFY(view->isVisible());
    QVERIFY(view->windowState() & Qt::WindowFullScreen);
    // With several screens, the view has to fill the one the reader is on.
    QCOMPARE(view->screen(), bookf->screen());
    QCOMPARE(view->chapter(), 7);
    QCOMPARE(view->title(), chapterTitle(7));
    // Reader and view count positions in the same text, so the selection carries over without
    // being converted.
    QCOMPARE(view->selStart(), hit);
    QCOMPARE(view->selLength(), 5);
    QVERIFY(view->topPosition() <= hit && hit < view->pageEndPosition());
    QTest::keyClick(view, Qt::Key_Escape);
    QVERIFY(!view->isVisible());
    bookf->Close();
}

// With no chapter in the reader, F11 loads chapter 1 into the reader and its list as well as the
// view, so the two agree. A second F11 closes the view, just as Esc does.
void TestReadingView::noChapterOpensChapterOne()
{
    showReader();
    bookf->RichEdit1->setRichDocument(rtf::readDocument("{\\rtf1 not a chapter}"));
    // 0 tells the reader that what it shows is not one of the chapters.
    bookf->noteShownChapter(0);
    QTest::keyClick(bookf->RichEdit1, Qt::Key_F11);
    ReadingView* view = bookf->readingView();
    QVERIFY(view->isVisible());
    QCOMPARE(view->chapter(), 1);
    QCOMPARE(view->pageIndex(), 0);
    QCOMPARE(bookf->shownChapter(), 1);
    QCOMPARE(bookf->ListBox1->ItemIndex(), 0);
    QTest::keyClick(view, Qt::Key_F11);
    QVERIFY(!view->isVisible());
    bookf->Close();
}

void TestReadingView::crossingLoadsTheReaderAndLeavingShowsThePlace()
{
    showReader();
    bookf->ListBox1->SetItemIndex(1);
    bookf->ListBox1Click();
    QTest::keyClick(bookf->RichEdit1, Qt::Key_F11);
    ReadingView* view = bookf->readingView();
    // Puts the next Space over the chapter's end, from chapter 2 into chapter 3.
    view->lastPage();
    QTest::keyClick(view, Qt::Key_Space);
    QCOMPARE(view->chapter(), 3);
    // The reader holds the chapter read, so print and save act on it.
    QCOMPARE(bookf->shownChapter(), 3);
    QCOMPARE(bookf->RichEdit1->Text(), view->document().text());
    // Two pages further in, so the place differs from the chapter's start and a reset to 0 would
    // be noticed.
    QTest::keyClick(view, Qt::Key_Space);
    QTest::keyClick(view, Qt::Key_Space);
    const int place = view->topPosition();
    QVERIFY(place > 0);
    QTest::keyClick(view, Qt::Key_Escape);
    QVERIFY(!view->isVisible());
    QCOMPARE(bookf->ListBox1->ItemIndex(), 2);
    // On leaving, the page's first character becomes the reader's caret, with nothing selected.
    QCOMPARE(bookf->RichEdit1->SelStart(), place);
    QCOMPARE(bookf->RichEdit1->SelLength(), 0);
    // Its line at the top of the reader's text.
    const QRect caret = bookf->RichEdit1->cursorRect();
    // The caret's rectangle is relative to the visible part of the text. A top from 0 to less than
    // its own height means it sits on the first visible line.
    QVERIFY2(caret.top() >= 0 && caret.top() < caret.height(), qPrintable(QString::number(caret.top())));
    // And back: the view opens on the page it was left at.
    QTest::keyClick(bookf->RichEdit1, Qt::Key_F11);
    QCOMPARE(view->topPosition(), place);
    QTest::keyClick(view, Qt::Key_Escape);
    bookf->Close();
}

void TestReadingView::notFoundShowsTheMessage()
{
    showReader();
    bookf->ListBox1->SetItemIndex(0);
    bookf->ListBox1Click();
    QTest::keyClick(bookf->RichEdit1, Qt::Key_F11);
    ReadingView* view = bookf->readingView();
    // Made before the search, so that it is there to catch the message. Comparing the whole list
    // also checks that just one appeared.
    MessageWatcher watcher;
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    view->findBox()->setText(QStringLiteral("كلمةليستفيالكتاب"));
    QTest::keyClick(view->findBox(), Qt::Key_Return);
    QCOMPARE(watcher.texts, QStringList {QStringLiteral("ليس هناك نتائج للبحث")});
    QTest::keyClick(view->findBox(), Qt::Key_Escape);
    QTest::keyClick(view, Qt::Key_Escape);
    bookf->Close();
}

void TestReadingView::openedAtTheTopOfAScrolledReader()
{
    showReader();
    bookf->ListBox1->SetItemIndex(9);
    bookf->ListBox1Click();
    // The caret is placed first and the scroll bar moved after, since setting the caret could
    // scroll the text back to it.
    bookf->RichEdit1->SetSelStart(0);
    QScrollBar* bar = bookf->RichEdit1->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    // The caret is far above; the line at the top is where the user reads.
    QVERIFY(bookf->RichEdit1->cursorRect().bottom() < 0);
    // The point is relative to the visible part, one pixel down, and so falls in the topmost line
    // showing.
    const QTextBlock topBlock = bookf->RichEdit1->cursorForPosition(QPoint(10, 1)).block();
    QTest::keyClick(bookf->RichEdit1, Qt::Key_F11);
    ReadingView* view = bookf->readingView();
    // The page holds the first line showing: within the paragraph at the top, not at the start.
    const int paragraphStart = bookf->RichEdit1->fromDocumentPosition(topBlock.position());
    // A block's length includes its closing separator, hence the - 1: a block at 1000 with length
    // 51 has its text end at 1050. The result is then turned from the editor's position into one
    // in the chapter's text.
    const int paragraphEnd =
        bookf->RichEdit1->fromDocumentPosition(topBlock.position() + topBlock.length() - 1);
    QVERIFY(view->pageIndex() > 0);
    // Asks only that page and paragraph overlap. A long paragraph can spread over several pages,
    // so neither has to contain the other.
    QVERIFY(view->topPosition() <= paragraphEnd && view->pageEndPosition() > paragraphStart);
    QTest::keyClick(view, Qt::Key_Escape);
    bookf->Close();
}

void TestReadingView::printAndPdfActOnTheChapterRead_data()
{
    QTest::addColumn<bool>("pdf");
    QTest::newRow("Ctrl+P prints") << false;
    QTest::newRow("Ctrl+Shift+S saves a PDF") << true;
}

// Changes chapter inside the view and then prints or saves from there. The words in the resulting
// PDF show which chapter was really used.
void TestReadingView::printAndPdfActOnTheChapterRead()
{
    QFETCH(bool, pdf);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext is not installed");
    QVERIFY(home_.isValid());
    const QString documents = home_.filePath(pdf ? QStringLiteral("Documents") : QStringLiteral("printed"));
    const QString config = home_.filePath(QStringLiteral("config"));
    QDir().mkpath(config);
    // On Linux, Qt reads the Documents folder from this file under XDG_CONFIG_HOME. Pointing both
    // into home_ keeps the saved PDF out of the user's own folder.
    QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
    QVERIFY(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
    dirs.write("XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(documents) + "\"\n");
    // Closed before the program can look the folder up, so that the line is on disk.
    dirs.close();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    // Writes to a PDF file, so printing needs neither a real printer nor a dialogue to name one.
    QPrinter printer(QPrinter::HighResolution);
    const QString printed = home_.filePath(QStringLiteral("printed.pdf"));
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printed);
    bookf->setPrinter(&printer);

    showReader();
    bookf->ListBox1->SetItemIndex(1);
    bookf->ListBox1Click();
    QTest::keyClick(bookf->RichEdit1, Qt::Key_F11);
    ReadingView* view = bookf->readingView();
    // Chapter 2 was picked in the list and chapter 3 is reached in the view. Output made from the
    // old choice would carry the wrong words.
    QTest::keyClick(view, Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(view->chapter(), 3);
    MessageWatcher messages;
    if (pdf)
        QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    else
        QTest::keyClick(view, Qt::Key_P, Qt::ControlModifier);
    // The printer is a local of this test, so the reader has to let go of it before the test ends.
    bookf->setPrinter(nullptr);
    const QString file =
        pdf ? documents + QStringLiteral("/") + chapterTitle(3) + QStringLiteral(".pdf") : printed;
    QVERIFY(QFile::exists(file));
    // Saving a PDF shows one message, while printing shows none.
    QCOMPARE(messages.texts.size(), pdf ? 1 : 0);
    // Chapter 3's words, not chapter 2's.
    QProcess tool;
    // The last argument, a dash, makes the tool write to standard output.
    tool.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")});
    QVERIFY(tool.waitForFinished(60000));
    // Text taken from a PDF may come as Arabic presentation forms. Form KC folds them back to the
    // plain letters, and wordsOf does the same to the chapters.
    QString text = QString::fromUtf8(tool.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    // Direction marks and white space go too, since a PDF may break lines inside the text at other
    // places. Words are then looked for in one unbroken run of letters.
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Format || c.isSpace(); });
    const auto wordsOf = [](int chapter) {
        QString all = chapterDocument(chapter).text().normalized(QString::NormalizationForm_KC);
        QStringList words = all.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // Short words turn up inside longer ones too easily to tell the chapters apart. Lam joins
        // with alef in a ligature, whose letters may come out of a PDF in another order.
        words.removeIf([](const QString& w) { return w.size() < 5 || w.contains(QStringLiteral("ل")); });
        return words;
    };
    const QStringList second = wordsOf(2);
    const QStringList third = wordsOf(3);
    // Counts the words found in the PDF that the other chapter does not have. A word repeated in
    // its chapter counts each time.
    const auto found = [&text](const QStringList& words, const QStringList& others) {
        int n = 0;
        for (const QString& word : words)
            n += !others.contains(word) && text.contains(word) ? 1 : 0;
        return n;
    };
    // With 300 words found for chapter 3, at most 29 may be found for chapter 2, as 29 * 10 is
    // still below 300.
    const int ofThird = found(third, second);
    const int ofSecond = found(second, third);
    // A word of one may be part of a longer one of the other: a few, never as many.
    QVERIFY2(ofThird > 20 && ofSecond * 10 < ofThird,
             qPrintable(QStringLiteral("%1 %2").arg(ofThird).arg(ofSecond)));
    QTest::keyClick(view, Qt::Key_Escape);
    bookf->Close();
}

// Supplies main() with the application object the widgets need. The moc output is included below
// it because the class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(TestReadingView)
#include "tst_readingview.moc"
