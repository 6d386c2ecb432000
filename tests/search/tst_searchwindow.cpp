/*
 * Drives the search window with simulated keys, clicks and direct handler calls, and checks the
 * result list, the reader opened from a hit, the tips and accessible texts, and how the two
 * windows share input. The forms are created once for the whole run, while init gives each test a
 * new scratch folder and shows the search window, so text, lines and hit fields can carry over
 * from one test to the next. Expected values are worked out apart from the window, through a
 * separate model and the reference folder. Checks of a hit rely on row k of the result list
 * matching entry k of the global search::SearchResults. Reported errors collect in one list that
 * has to be empty when a test ends.
 */
#include "content/Catalogue.h"
#include "content/ScratchFolder.h"
#include "content/fonts/EmbeddedFonts.h"
#include "reader/RichTextView.h"
#include "reader/book.h"
#include "reader/rtf/RichTextModel.h"
#include "search/HitContext.h"
#include "search/SearchAllChapters.h"
#include "search/search.h"
#include "tests/common/AnnouncementSpy.h"
#include "tests/common/MessageWatcher.h"
#include "toolkit/Application.h"
#include "toolkit/Guard.h"
#include "toolkit/Hotspot.h"
#include "toolkit/ListBox.h"
#include "toolkit/Picture.h"

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

using namespace qunut;

namespace {

// The main window of the run stands in for the splash, so the reader and the search window are
// not the main window and closing them hides them.
class StandInMain : public Form {
public:
    StandInMain() : Form(QStringLiteral("splashf")) {}
};
// Null until initTestCase hands it to CreateForm. The minimise test reads its window state to see
// that the rest of the application follows the search window.
StandInMain* standIn = nullptr;

// Drops the marks U+064B to U+0652 and the stretching character U+0640, so that a vowelled word
// taken from a chapter can be compared with the bare word typed in the box. The letters themselves
// stay. The parameter is a copy, so the caller's string is unchanged.
QString withoutHarakat(QString text)
{
    text.removeIf(
        [](QChar c) { return (c.unicode() >= 0x064B && c.unicode() <= 0x0652) || c.unicode() == 0x0640; });
    return text;
}

// Reads the rows from top to bottom, so comparing the result with another list checks order and
// number as well as wording.
QStringList listLines()
{
    QStringList lines;
    for (int i = 0; i < searchf->ListBox1->count(); ++i)
        lines << searchf->ListBox1->item(i)->text();
    return lines;
}

} // namespace

class TestSearchWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // Qt Test pairs a slot ending in _data with the test of the same name and runs that test once
    // per row, with init and cleanup around each row.
    void createdAsDescribed_data();
    void createdAsDescribed();
    // Qt Test runs the slots in the order declared. This one expects the hit fields to be still 0,
    // and nothing here resets them, so it has to stay ahead of the tests that open hits.
    void windowAsDescribed();
    void enterStartsSearch_data();
    void enterStartsSearch();
    void searchHotspotStartsSearch();
    void noResultShownOnce_data();
    void noResultShownOnce();
    void failureReportedByTheGuard();
    void doubleClickWithNothingSelected_data();
    void doubleClickWithNothingSelected();
    void openHits_data();
    void openHits();
    void closeAndReopenKeepsTextAndLines();
    void hotspotsSetTheWindowCursor();
    void minimiseHotspotMinimisesTheApplication();
    void readerFromAHitClosesTheSearchWindowToInput();
    void hitOpenedFromTheModalRun();
    void resultLinesInContext();
    void keysShowTheLineInContext();
    void countAfterEachSearch_data();
    void countAfterEachSearch();

private:
    // The lines the search itself gives for text, computed apart from the window.
    QStringList expectedLines(const QString& text);
    void search(const QString& text);
    void doubleClickLine(int k);
    // The file is there after a search and gone once a hit has been opened, so tests use its
    // presence to tell whether a chapter was extracted. It needs scratch_, and so must not be
    // called before init.
    QString chapterFile() const { return scratch_->filePath(QStringLiteral("5.rtf")); }
    QString chapterText(int chapter);

    // Held by pointer so that init can replace it for each test. Replacing it destroys the
    // previous folder together with its files.
    std::unique_ptr<QTemporaryDir> scratch_;
    // Lives as long as the test object. Expected values are extracted here, so working them out
    // neither creates nor overwrites the chapter file whose presence the tests check.
    QTemporaryDir reference_;
    // Filled by the error reporter, emptied by init and checked by cleanup. A test that provokes
    // an error has to clear it before it ends.
    QStringList errors_;
    ErrorReporter previousReporter_;
};

void TestSearchWindow::initTestCase()
{
    content::registerEmbeddedFonts();
    Application::Initialize();
    // Created as the program creates them, in its order.
    Application::CreateForm(standIn);
    Application::CreateForm(bookf);
    Application::CreateForm(searchf);
    // When this fails, Qt Test runs none of the tests, which would otherwise use null forms.
    QVERIFY(searchf && bookf);
    // The reporter captures this object, so cleanupTestCase has to put the previous one back while
    // the object still exists.
    previousReporter_ = setErrorReporter([this](const QString& text) { errors_ << text; });
    standIn->Show();
}

void TestSearchWindow::init()
{
    // The new folder is made before the old one is destroyed. The program's scratch path still
    // names the old one until setProgramScratch is called below.
    scratch_ = std::make_unique<QTemporaryDir>();
    QVERIFY(scratch_->isValid());
    content::setProgramScratch(content::ScratchFolder(scratch_->path()));
    errors_.clear();
    searchf->Show();
    // Clicks and row positions need a window that is really on screen, so the test does not start
    // before it is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(searchf));
}

void TestSearchWindow::cleanup()
{
    // Runs even when a test stopped at a failed check, so the reader may still be open. It is
    // closed first, as a user would have to do: the search window takes no input under a reader
    // opened from a hit.
    if (bookf->Visible())
        bookf->Close();
    searchf->Close();
    // A failure here counts against the test that has just run, with the collected errors as its
    // message.
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join(QLatin1Char('\n'))));
}

void TestSearchWindow::cleanupTestCase()
{
    setErrorReporter(previousReporter_);
    Application::finalize();
}

// Runs the search on a model with no widget and collects the lines in the order the sink receives
// them. The callback refers to the local list, so the sink must not be used after this function
// returns.
QStringList TestSearchWindow::expectedLines(const QString& text)
{
    rtf::RichTextModel model;
    search::ModelSearchView view(model);
    QStringList lines;
    search::SearchSink sink;
    sink.addLine = [&lines](const QString& line) { lines << line; };
    search::SearchAllChapters(text, view, content::ScratchFolder(reference_.path()), sink);
    return lines;
}

// Searches as a user does, and leaves the focus in the box. The search is finished when this
// returns, so callers read the list at once. For text that brings up a message, a MessageWatcher
// has to be in place first, as in countAfterEachSearch.
void TestSearchWindow::search(const QString& text)
{
    searchf->Edit1->setText(text);
    searchf->Edit1->setFocus();
    QTest::keyClick(searchf->Edit1, Qt::Key_Return);
}

// Row k has to exist. Its rectangle is in viewport coordinates, which is why the events go to the
// viewport and not to the list.
void TestSearchWindow::doubleClickLine(int k)
{
    ListBox* list = searchf->ListBox1;
    // A row scrolled out of sight has its centre outside the viewport, and the click would miss
    // it.
    list->scrollToItem(list->item(k));
    const QPoint at = list->visualItemRect(list->item(k)).center();
    // A click selects the line, as the first click of a double-click does.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

void TestSearchWindow::createdAsDescribed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("search box") << QStringLiteral("Edit1") << QRect(220, 30, 127, 21);
    QTest::newRow("result list") << QStringLiteral("ListBox1") << QRect(20, 74, 601, 142);
    QTest::newRow("hidden view") << QStringLiteral("RichEdit1") << QRect(8, 0, 185, 49);
    QTest::newRow("picture") << QStringLiteral("Image1") << QRect(0, 0, 640, 250);
    QTest::newRow("search hotspot") << QStringLiteral("Label4") << QRect(360, 24, 65, 33);
    QTest::newRow("close hotspot") << QStringLiteral("Label1") << QRect(610, 7, 25, 20);
    QTest::newRow("minimise hotspot") << QStringLiteral("Label2") << QRect(583, 6, 29, 25);
}

void TestSearchWindow::createdAsDescribed()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    // Looks the control up by its object name, so renaming the object breaks the row even if the
    // member keeps its name.
    auto* widget = searchf->findChild<QWidget*>(name);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), geometry);
}

void TestSearchWindow::windowAsDescribed()
{
    QCOMPARE(searchf->size(), QSize(640, 251));
    QVERIFY(searchf->KeyPreview());
    QCOMPARE(searchf->GetFormStyle(), fsStayOnTop);
    QCOMPARE(searchf->Caption(), QStringLiteral("searchf"));
    QCOMPARE(searchf->HitStart, 0);
    QCOMPARE(searchf->HitLength, 0);
    QCOMPARE(searchf->HitChapter, 0);
    QCOMPARE(searchf->Edit1->layoutDirection(), Qt::RightToLeft);
    QCOMPARE(searchf->ListBox1->layoutDirection(), Qt::RightToLeft);
    QCOMPARE(searchf->Image1->image().size(), QSize(640, 250));
    QVERIFY(!searchf->RichEdit1->isVisible());

    // Lines of 13 pixels, in the order added.
    searchf->ListBox1->Clear();
    // The second letter sorts before the first, so a list that sorted its lines would fail the
    // order check below.
    for (const QString& line : {QStringLiteral("ب"), QStringLiteral("ا"), QStringLiteral("ت")})
        searchf->ListBox1->Add(line);
    QCOMPARE(searchf->ListBox1->visualItemRect(searchf->ListBox1->item(1)).height(), 13);
    QCOMPARE(listLines(), (QStringList {QStringLiteral("ب"), QStringLiteral("ا"), QStringLiteral("ت")}));
    searchf->ListBox1->Clear();

    // No colour of their own: the box and the list take the desktop's, as any unset control.
    for (QWidget* w : {static_cast<QWidget*>(searchf->Edit1), static_cast<QWidget*>(searchf->ListBox1)})
        QCOMPARE(w->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
    // Announced by the captions of its picture.
    QCOMPARE(searchf->accessibleName(), QStringLiteral("البحث في الكتاب"));
    QCOMPARE(searchf->Edit1->accessibleName(), QStringLiteral("اكتب كلمة أو عبارة"));
    QCOMPARE(searchf->ListBox1->accessibleName(), QStringLiteral("نتائج البحث"));

    // Tab goes from the box to the list, past the hidden view.
    QWidget* next = searchf->Edit1->nextInFocusChain();
    // The focus chain is a ring. If no other visible control took Tab, the walk would come back to
    // the box and stop there, and the comparison would fail instead of looping for ever.
    while (next != searchf->Edit1 && !(next->isVisible() && (next->focusPolicy() & Qt::TabFocus)))
        next = next->nextInFocusChain();
    QCOMPARE(next, static_cast<QWidget*>(searchf->ListBox1));
}

void TestSearchWindow::enterStartsSearch_data()
{
    // Key and modifiers travel as plain numbers and are cast back when the key is sent. The rows
    // with modifiers show that holding Shift, Ctrl or Alt does not stop the search.
    QTest::addColumn<bool>("inList");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return in the box") << false << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter in the box") << false << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Shift+Return in the box") << false << int(Qt::Key_Return) << int(Qt::ShiftModifier);
    QTest::newRow("Ctrl+Return in the box") << false << int(Qt::Key_Return) << int(Qt::ControlModifier);
    QTest::newRow("Return in the list") << true << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("Alt+Return in the list") << true << int(Qt::Key_Return) << int(Qt::AltModifier);
}

void TestSearchWindow::enterStartsSearch()
{
    QFETCH(bool, inList);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    const QString text = QStringLiteral("اهدني");
    const QStringList expected = expectedLines(text);
    // Makes sure that an empty or very short result cannot pass for a working search.
    QVERIFY(expected.size() > 2);

    searchf->ListBox1->Clear();
    // Leftovers that the new search has to replace. If it added to them, the list would start with
    // these two lines and differ from the expected one.
    searchf->ListBox1->Add(QStringLiteral("a line of another search"));
    searchf->ListBox1->Add(QStringLiteral("and another"));
    searchf->Edit1->setText(text);
    QWidget* target = inList ? static_cast<QWidget*>(searchf->ListBox1) : searchf->Edit1;
    if (inList)
        searchf->ListBox1->SetItemIndex(1);
    target->setFocus();
    // Set up before the key is sent, because a spy records just the signals that come after it.
    QSignalSpy returned(searchf->Edit1, &QLineEdit::returnPressed);

    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(listLines(), expected);
    // Row 1 was selected in the list cases, so -1 shows that a new search drops the old selection.
    QCOMPARE(searchf->ListBox1->ItemIndex(), -1);
    // Not consumed: the box still receives its Enter.
    QCOMPARE(returned.count(), inList ? 0 : 1);
    // The hidden view holds chapter 10 and has never been laid out.
    QVERIFY(!searchf->RichEdit1->isVisible());
    QCOMPARE(searchf->RichEdit1->buildCount(), 0);
    QVERIFY(QFile::exists(chapterFile()));

    // Any other key searches nothing.
    searchf->ListBox1->Clear();
    QTest::keyClick(target, Qt::Key_Escape);
    QTest::keyClick(target, Qt::Key_A);
    QCOMPARE(searchf->ListBox1->Count(), 0);
}

void TestSearchWindow::searchHotspotStartsSearch()
{
    const QString text = QStringLiteral("نور");
    searchf->Edit1->setText(text);
    // The point is relative to the hotspot, which is 65 by 33 pixels, so (30, 15) lies near its
    // middle.
    QTest::mouseClick(searchf->Label4, Qt::LeftButton, {}, QPoint(30, 15));
    const QStringList expected = expectedLines(text);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(listLines(), expected);
}

void TestSearchWindow::noResultShownOnce_data()
{
    QTest::addColumn<bool>("releasedInTheBox");
    QTest::newRow("Enter let go after the box") << false;
    QTest::newRow("Enter let go while the box is up") << true;
}

void TestSearchWindow::noResultShownOnce()
{
    QFETCH(bool, releasedInTheBox);
    // Given the key, the watcher lets it go while the message is up. With 0 it does not, and the
    // test sends the release itself at the end.
    MessageWatcher messages(releasedInTheBox ? Qt::Key_Return : 0);
    searchf->Edit1->setText(QStringLiteral("ظظظظ"));
    searchf->Edit1->setFocus();
    // Press and release are sent apart because the moment of the release is what the two rows
    // vary.
    QTest::keyPress(searchf->Edit1, Qt::Key_Return);
    QCOMPARE(messages.texts, QStringList {QStringLiteral("ليس هناك نتائج للبحث")});
    QCOMPARE(searchf->ListBox1->Count(), 0);
    if (!releasedInTheBox)
        QTest::keyRelease(searchf->Edit1, Qt::Key_Return);
}

void TestSearchWindow::failureReportedByTheGuard()
{
    // An ordinary file stands where the scratch folder should be, so creating 5.rtf beneath it has
    // to fail.
    const QString blocked = scratch_->filePath(QStringLiteral("blocked"));
    QFile file(blocked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    content::setProgramScratch(content::ScratchFolder(blocked));
    search(QStringLiteral("نور"));
    QCOMPARE(errors_, QStringList {QStringLiteral("Cannot create file %1/5.rtf").arg(blocked)});
    // The error was expected. Left in the list, it would make cleanup fail the test.
    errors_.clear();
    QCOMPARE(searchf->ListBox1->Count(), 0);
    // The lines there are, none, are counted all the same.
    QCOMPARE(searchf->ListBox1->toolTip(), QStringLiteral("0 نتيجة"));
}

void TestSearchWindow::doubleClickWithNothingSelected_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty list") << QString();
    QTest::newRow("after a search, no line selected") << QStringLiteral("اهدني");
}

void TestSearchWindow::doubleClickWithNothingSelected()
{
    QFETCH(QString, text);
    searchf->ListBox1->Clear();
    if (!text.isEmpty()) {
        search(text);
        QVERIFY(searchf->ListBox1->Count() > 0);
        // The search left this file behind. With it gone, finding it again after the double-click
        // would mean that a chapter had been extracted. In the empty row the folder is new and has
        // no such file yet.
        QVERIFY(QFile::remove(chapterFile()));
    }
    // Earlier tests may have opened hits, so the fields are compared with their values now and not
    // with 0.
    const int start = searchf->HitStart;
    const int chapter = searchf->HitChapter;
    searchf->ListBox1->setFocus();
    // Below the last line.
    QTest::mouseDClick(searchf->ListBox1->viewport(), Qt::LeftButton, {}, QPoint(300, 130));
    // Shows that the point met no line. Rows are 13 pixels high, so ten of them already reach down
    // to y 130, and the text searched for has to give a short list.
    QCOMPARE(searchf->ListBox1->ItemIndex(), -1);
    QVERIFY(!QFile::exists(chapterFile()));
    QVERIFY(!bookf->Visible());
    QCOMPARE(searchf->HitStart, start);
    QCOMPARE(searchf->HitChapter, chapter);
}

void TestSearchWindow::openHits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("lines"); // opened in turn, the reader closed in between
    QTest::addColumn<bool>("bySpace");     // the keyboard's double-click
    QTest::newRow("first hit") << QStringLiteral("اهدني") << QList<int> {0} << false;
    QTest::newRow("different chapters one after another")
        << QStringLiteral("اهدني") << QList<int> {5, 0, 2} << false;
    QTest::newRow("a hit deep in the last chapter") << QStringLiteral("الله") << QList<int> {-1} << false;
    QTest::newRow("first hit, Space") << QStringLiteral("اهدني") << QList<int> {0} << true;
    QTest::newRow("different chapters, Space") << QStringLiteral("اهدني") << QList<int> {5, 0, 2} << true;
}

// Opens each listed line by mouse or by Space, then compares the reader with the search result and
// with a fresh copy of the chapter. Chapters count from 1 and list rows from 0, so a hit in
// chapter 1 expects row 0 of the reader's list.
void TestSearchWindow::openHits()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, lines);
    QFETCH(bool, bySpace);
    search(text);
    const int count = searchf->ListBox1->Count();
    QVERIFY(count > 0);

    for (int k : lines) {
        // Counts back from the end: with 40 hits, -1 becomes 39. k is a copy, so the test data is
        // not changed.
        if (k < 0)
            k += count;
        const search::Tser_table r = search::SearchResults[size_t(k)];
        if (bySpace) {
            // In later rounds the reader was in front a moment ago, so the search window is made
            // active again before its list gets the focus and the key.
            QApplication::setActiveWindow(searchf);
            searchf->ListBox1->setFocus();
            searchf->ListBox1->SetItemIndex(k);
            QTest::keyClick(searchf->ListBox1, Qt::Key_Space);
        } else {
            doubleClickLine(k);
        }

        // Opening the hit has used up the extracted chapter, and its file must not stay behind.
        QVERIFY(!QFile::exists(chapterFile()));
        QVERIFY(bookf->Visible());
        QCOMPARE(searchf->HitStart, r.FoundStart);
        QCOMPARE(searchf->HitLength, r.FoundLength);
        QCOMPARE(searchf->HitChapter, r.ChapterNo);

        RichTextView* view = bookf->RichEdit1;
        // The reader holds the hit's chapter.
        rtf::RichTextModel chapter;
        // Extracts the same chapter into the reference folder, so the reader's text is checked
        // against the source and not against itself.
        const content::ScratchFolder probe(reference_.path());
        probe.ExtractChapter(r.ChapterNo);
        chapter.loadFromFile(probe.chapterFilePath());
        QCOMPARE(view->Text(), chapter.text());
        // The hit is selected, the whole vowelled word with it.
        QCOMPARE(view->SelStart(), r.FoundStart);
        QCOMPARE(view->SelLength(), r.FoundLength);
        // The selection still carries its vowel marks, so FoundLength can be greater than the
        // length of the typed text. Stripped of them, it has to equal that text.
        QCOMPARE(withoutHarakat(view->Text().mid(view->SelStart(), view->SelLength())), text);
        // What the widget shows selected is the same stretch of text.
        QCOMPARE(view->fromDocumentPosition(view->textCursor().selectionStart()), r.FoundStart);
        QCOMPARE(view->fromDocumentPosition(view->textCursor().selectionEnd()), r.FoundStart + r.FoundLength);
        // In view: deep in a chapter, only because the view scrolled there.
        QVERIFY(view->viewport()->rect().intersects(view->cursorRect()));
        // A hit near the start can be in view without scrolling, so a moved scroll bar is asked
        // for only beyond this position.
        if (r.FoundStart > 5000)
            QVERIFY(view->verticalScrollBar()->value() > 0);
        // Its chapter line selected in the reader's list.
        QCOMPARE(bookf->ListBox1->ItemIndex(), r.ChapterNo - 1);
        // Every hit the search found in that chapter is marked, and nothing else.
        std::vector<std::pair<int, int>> hits;
        // Entry i belongs to line i, so stopping at the number of lines keeps the scan within this
        // search's results.
        for (int i = 0; i < count; ++i) {
            const search::Tser_table& other = search::SearchResults[size_t(i)];
            if (other.ChapterNo == r.ChapterNo)
                hits.emplace_back(other.FoundStart, other.FoundLength);
        }
        std::vector<std::pair<int, int>> marks;
        for (const QTextEdit::ExtraSelection& mark : view->extraSelections()) {
            // Turns each mark into a start and a length in the numbering of the results: a mark
            // from 120 to 128 becomes (120, 8).
            const int from = view->fromDocumentPosition(mark.cursor.selectionStart());
            marks.emplace_back(from, view->fromDocumentPosition(mark.cursor.selectionEnd()) - from);
        }
        // Compares order too, so the marks have to come in the order of the results.
        QCOMPARE(marks, hits);

        bookf->Close();
        QVERIFY(!bookf->Visible());
        QVERIFY(searchf->Visible());
    }
}

void TestSearchWindow::closeAndReopenKeepsTextAndLines()
{
    const QString text = QStringLiteral("اهدني");
    search(text);
    const QStringList before = listLines();
    QVERIFY(!before.isEmpty());

    QTest::mouseClick(searchf->Label1, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(!searchf->Visible());
    searchf->Show();
    QVERIFY(QTest::qWaitForWindowExposed(searchf));

    QCOMPARE(searchf->Edit1->text(), text);
    QCOMPARE(listLines(), before);
    const int k = int(before.size()) - 1;
    // Closing only hides the window, so its lines must still match the stored results after it is
    // shown again.
    const search::Tser_table r = search::SearchResults[size_t(k)];
    doubleClickLine(k);
    QVERIFY(bookf->Visible());
    QCOMPARE(bookf->RichEdit1->SelStart(), r.FoundStart);
    QCOMPARE(bookf->RichEdit1->SelLength(), r.FoundLength);
}

void TestSearchWindow::hotspotsSetTheWindowCursor()
{
    for (Hotspot* h : {searchf->Label4, searchf->Label1, searchf->Label2}) {
        QVERIFY(h->OnMouseMove && h->OnMouseLeave);
        // The handlers are called directly, so the outcome does not depend on where the real
        // pointer is.
        h->OnMouseMove();
        QCOMPARE(searchf->GetCursor(), crHandPoint);
        // The hotspot itself keeps the default cursor.
        QVERIFY(!h->testAttribute(Qt::WA_SetCursor));
        h->OnMouseLeave();
        QCOMPARE(searchf->GetCursor(), crDefault);
    }
}

void TestSearchWindow::minimiseHotspotMinimisesTheApplication()
{
    QVERIFY(!Application::minimized());
    QTest::mouseClick(searchf->Label2, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(Application::minimized());
    QVERIFY(searchf->windowState() & Qt::WindowMinimized);
    QVERIFY(standIn->windowState() & Qt::WindowMinimized);
    // The user restores one window; all come back.
    searchf->setWindowState(searchf->windowState() & ~Qt::WindowMinimized);
    // Checked with no event loop in between: restoring one window has to bring the others back at
    // once. It also leaves the application restored for the tests that follow.
    QVERIFY(!Application::minimized());
    QVERIFY(!(standIn->windowState() & Qt::WindowMinimized));
}

// As the main menu shows it: modally, with the reader shown over it without modality.
void TestSearchWindow::hitOpenedFromTheModalRun()
{
    // init has already shown the window without modality, so it is hidden first and ShowModal
    // starts from a closed window.
    searchf->Hide();
    // Findings are stored here and checked after ShowModal. A failing QVERIFY inside the callback
    // would return before the window is closed and leave the modal loop running. They start as
    // false, so a callback that never ran fails too.
    bool readerShown = false;
    bool readerUsable = false;
    bool searchStillModal = false;
    bool searchVisibleAfterReader = false;
    // Queued before ShowModal blocks, so it runs inside the modal loop. It may refer to the locals
    // because ShowModal returns only after the callback has closed the window.
    QTimer::singleShot(0, [&] {
        search(QStringLiteral("اهدني"));
        doubleClickLine(0);
        readerShown = bookf->Visible();
        readerUsable = bookf->isEnabled();
        searchStillModal = searchf->Modal();
        bookf->Close();
        searchVisibleAfterReader = searchf->Visible() && !bookf->Visible();
        // Ends the modal run. Without it ShowModal would not return.
        searchf->Label1Click();
    });
    searchf->ShowModal();
    QVERIFY(readerShown);
    QVERIFY(readerUsable);
    QVERIFY(searchStillModal);
    QVERIFY(searchVisibleAfterReader);
    QVERIFY(!searchf->Visible());
    QVERIFY(!QFile::exists(chapterFile()));
}

// However the user reaches it (the reader dragged aside, Alt+Tab), the search window under a
// reader opened from a hit takes nothing until the reader is closed.
void TestSearchWindow::readerFromAHitClosesTheSearchWindowToInput()
{
    searchf->Hide();
    search::Tser_table first {};
    int other = -1;
    bool closedWhileReaderShown = false;
    bool secondHitOpenedNothing = false;
    bool keysDidNothing = false;
    bool openAgainAfterReader = false;
    QTimer::singleShot(0, [&] {
        search(QStringLiteral("اهدني"));
        const int count = searchf->ListBox1->Count();
        first = search::SearchResults[0];
        for (int k = 1; k < count && other < 0; ++k) {
            if (search::SearchResults[size_t(k)].ChapterNo != first.ChapterNo)
                other = k;
        }
        doubleClickLine(0);
        closedWhileReaderShown = bookf->Visible() && !searchf->isEnabled() && bookf->isEnabled();
        const QString shown = bookf->RichEdit1->Text();
        // A line of another chapter, opened as an assistive technology or a stray event might.
        searchf->ListBox1->SetItemIndex(other);
        // Calls the handler directly. A mouse event would stop at the disabled window and never
        // test whether the handler itself refuses.
        searchf->ListBox1DblClick();
        secondHitOpenedNothing =
            searchf->HitStart == first.FoundStart && searchf->HitChapter == first.ChapterNo
            && bookf->RichEdit1->Text() == shown && bookf->ListBox1->ItemIndex() == first.ChapterNo - 1;
        // Esc would close the window under the reader, Enter search again.
        QTest::keyClick(searchf, Qt::Key_Escape);
        QTest::keyClick(searchf, Qt::Key_Return);
        // A search run again would give the same number of lines but reset the selection to -1, so
        // the kept selection is what rules it out.
        keysDidNothing = searchf->Visible() && searchf->Modal() && searchf->ListBox1->Count() == count
                         && searchf->ListBox1->ItemIndex() == other;
        bookf->Close();
        openAgainAfterReader = searchf->isEnabled() && searchf->Visible();
        searchf->Label1Click();
    });
    searchf->ShowModal();
    QVERIFY(other > 0);
    QVERIFY(closedWhileReaderShown);
    QVERIFY(secondHitOpenedNothing);
    QVERIFY(keysDidNothing);
    QVERIFY(openAgainAfterReader);
    QVERIFY(!searchf->Visible());
}

// Extracts the chapter into the reference folder and returns its plain text, the text that
// FoundStart and FoundLength index. It extracts again on every call.
QString TestSearchWindow::chapterText(int chapter)
{
    rtf::RichTextModel model;
    const content::ScratchFolder probe(reference_.path());
    probe.ExtractChapter(chapter);
    model.loadFromFile(probe.chapterFilePath());
    return model.text();
}

void TestSearchWindow::resultLinesInContext()
{
    const QString text = QStringLiteral("اهدني");
    search(text);
    ListBox* list = searchf->ListBox1;
    const int count = list->Count();
    QVERIFY(count > 2);
    // Qt owns this interface, so it must not be deleted here.
    QAccessibleInterface* listInterface = QAccessible::queryAccessibleInterface(list);
    QVERIFY(listInterface);
    for (int k = 0; k < count; ++k) {
        const search::Tser_table& r = search::SearchResults[size_t(k)];
        const QString chapter = chapterText(r.ChapterNo);
        const search::HitContext context = search::hitContext(chapter, r.FoundStart, r.FoundLength);
        // The words around the hit of the same line, from its own chapter.
        QCOMPARE(context.hit, chapter.mid(r.FoundStart, r.FoundLength));
        // A hit at the very start or end of a chapter has words on one side only, so one side may
        // be empty but not both.
        QVERIFY(!context.before.isEmpty() || !context.after.isEmpty());
        QCOMPARE(list->item(k)->toolTip(), search::hitContextToolTip(context, r.ChapterTitle));
        const QString description = search::hitContextDescription(context, r.ChapterTitle);
        QCOMPARE(list->item(k)->data(Qt::AccessibleDescriptionRole).toString(), description);
        // The description is read a second time through the accessibility interface, the way a
        // screen reader gets it, and not just from the item's data.
        QAccessibleInterface* line = listInterface->child(k);
        QVERIFY(line);
        QCOMPARE(line->text(QAccessible::Description), description);
        // The line itself is as it always was.
        QCOMPARE(list->item(k)->text(), search::resultLine(text, r.ChapterTitle));
    }

    // Pointing at a line shows its words.
    list->scrollToItem(list->item(1));
    const QRect second = list->visualItemRect(list->item(1));
    // Sent by hand to avoid waiting for the hover delay. The first position finds the line in the
    // viewport, the second is the same point on the screen.
    QHelpEvent hover(QEvent::ToolTip, second.center(), list->viewport()->mapToGlobal(second.center()));
    QApplication::sendEvent(list->viewport(), &hover);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), list->item(1)->toolTip());
    // Tips are shared by the whole application. One left up would meet the next test's check for a
    // visible tip.
    QToolTip::hideText();
}

void TestSearchWindow::keysShowTheLineInContext()
{
    search(QStringLiteral("اهدني"));
    ListBox* list = searchf->ListBox1;
    QVERIFY(list->Count() > 2);
    QApplication::setActiveWindow(searchf);
    list->setFocus();
    QToolTip::hideText();
    // The search leaves nothing selected, so the first Down goes to row 0 and the three presses
    // visit rows 0, 1 and 2.
    for (int k = 0; k < 3; ++k) {
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->ItemIndex(), k);
        QTRY_VERIFY(QToolTip::isVisible());
        // From the second round on a tip is already up, so its text is what proves that it
        // followed the selection.
        QCOMPARE(QToolTip::text(), list->item(k)->toolTip());
    }
    QTest::keyClick(list, Qt::Key_Home);
    QCOMPARE(QToolTip::text(), list->item(0)->toolTip());
    QToolTip::hideText();
    // The reader's chapter list has no tips: its keys show none.
    QVERIFY(bookf->ListBox1->item(0)->toolTip().isEmpty());
}

void TestSearchWindow::countAfterEachSearch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("truncated");
    QTest::newRow("a few hits") << QStringLiteral("اهدني") << QStringList() << false;
    QTest::newRow("none") << QStringLiteral("ظظظظ") << QStringList {search::NoResultsMessage.toString()}
                          << false;
    QTest::newRow("more than 1000") << QStringLiteral("ا") << QStringList {search::tooManyResultsMessage()}
                                    << true;
}

void TestSearchWindow::countAfterEachSearch()
{
    QFETCH(QString, text);
    QFETCH(QStringList, messages);
    QFETCH(bool, truncated);
    // The watcher and the spy have to exist before the search, since the message and the
    // announcement both come while it runs.
    MessageWatcher watcher;
    qunut::test::AnnouncementSpy spy;
    search(text);
    QCOMPARE(watcher.texts, messages);
    // The count is said where the focus stays, unless the message said there is none.
    QCOMPARE(searchf->focusWidget(), searchf->Edit1);
    // A cut-off search gives the message itself as its count text. Otherwise the number comes from
    // the separate search, so no hits gives "0 نتيجة".
    const QString expected = truncated ? search::tooManyResultsMessage()
                                       : QStringLiteral("%1 نتيجة").arg(expectedLines(text).size());
    if (truncated)
        QCOMPARE(searchf->ListBox1->Count(), search::SearchResultCapacity);
    QCOMPARE(searchf->ListBox1->toolTip(), expected);
    QCOMPARE(searchf->ListBox1->accessibleDescription(), expected);
    // With no lines nothing is announced, though the tip and the description still carry the zero
    // count.
    QCOMPARE(spy.said, searchf->ListBox1->Count() > 0 ? QStringList {expected} : QStringList());
}

// Supplies main with a QApplication and runs the slots. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSearchWindow)
#include "tst_searchwindow.moc"
