/*
 * Drives the reader window with simulated clicks and keys, and compares what it shows, selects,
 * copies, prints and saves with results worked out separately. One reader and one search window
 * serve the whole run, while init gives each test a new scratch folder. Chapters come through
 * openItem, which puts short known texts in place of chapters 3 and 5 and can refuse a chapter.
 * Reported errors collect in errors_, and cleanup fails a test that leaves one there, so a test
 * expecting an error compares the list and clears it. Window state carries over between tests, so
 * some depend on their order.
 */
#include "content/Catalogue.h"
#include "content/ScratchFolder.h"
#include "content/fonts/EmbeddedFonts.h"
#include "core/Error.h"
#include "reader/DocumentsFolder.h"
#include "reader/PdfExport.h"
#include "reader/PrintJob.h"
#include "reader/RichTextView.h"
#include "reader/book.h"
#include "reader/rtf/RichTextModel.h"
#include "search/SearchAllChapters.h"
#include "search/search.h"
#include "tests/common/AnnouncementSpy.h"
#include "tests/common/Deflate.h"
#include "tests/common/MessageWatcher.h"
#include "toolkit/Application.h"
#include "toolkit/ArabicKeyboard.h"
#include "toolkit/Guard.h"
#include "toolkit/Hotspot.h"
#include "toolkit/Picture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <memory>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>

using namespace qunut;
using namespace Qt::Literals::StringLiterals;

namespace {

// The run's main window stands in for the splash, so closing the reader hides it.
class StandInMain : public Form {
public:
    StandInMain() : Form(QStringLiteral("splashf")) {}
};
// Null until initTestCase creates it, ahead of the reader and the search window. close() gives it
// the activation, and the minimise test checks that it goes down together with the reader.
StandInMain* standIn = nullptr;

// Chapters whose texts the tests know by position; the others are the book's own.
//  3: a word five times, one paragraph without it; 5: a vowelled passage.
const QStringList WordChapter = {
    QStringLiteral("نور على نور"),
    QStringLiteral("ثم قال الشيخ كلاما حسنا"),
    QStringLiteral("النور هدى ومن لم يجعل الله له نورا فما له من نور"),
};
// Matched as a run of letters, not as a whole word: twice in the first paragraph and three times
// in the last, where it also sits inside النور and نورا. With CR LF between paragraphs the five
// places are 0, 8, 40, 68 and 83.
const QString Word = QStringLiteral("نور");
const QStringList VowelledChapter = {
    QStringLiteral("اللهم اهدنا فيمن هديت"),
    QStringLiteral("الحَمْدُ لِلَّهِ رَبِّ العَالَمِينَ"),
};
// Eight characters: five letters and three vowel marks. Tests type the five bare letters and
// expect these eight to be selected, at 23 in the chapter's text (21 for the first paragraph and 2
// for the break).
const QString VowelledWord = QStringLiteral("الحَمْدُ");
const QString NoResults = QStringLiteral("ليس هناك نتائج للبحث");

// Joins the paragraphs as the reader's Text() gives them, with a two-character break between them
// and none at the end. Offsets into the result can therefore be compared directly with SelStart:
// the first paragraph of WordChapter is 11 long, so the second begins at 13.
QString plainText(const QStringList& paragraphs)
{
    return paragraphs.join(QStringLiteral("\r\n"));
}

// Builds a small right-to-left RTF document in the Arabic code page. Bytes from 0x80 up become
// \'xx escapes, so نور is written as \'e4\'e6\'d1. Backslashes and braces are not escaped and
// would be read as RTF, so the paragraphs must not contain them, and their characters must exist
// in windows-1256.
QByteArray rtfOf(const QStringList& paragraphs)
{
    QStringEncoder encode("windows-1256");
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1256\\deff0{\\fonttbl{\\f0\\fcharset178 Simplified Arabic;}}\r\n";
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        out += "\\pard\\rtlpar\\qr ";
        for (const char c : QByteArray(encode(paragraphs[i]))) {
            const auto b = static_cast<unsigned char>(c);
            // A byte from 0x80 up has two hex digits by itself, as the escape demands, so no
            // padding is needed.
            out += b < 0x80 ? QByteArray(1, c) : "\\'" + QByteArray::number(b, 16);
        }
        // No break after the last paragraph, so the text ends where its last paragraph does.
        if (i + 1 < paragraphs.size())
            out += "\\par\r\n";
    }
    return out + "}";
}

// Chapter numbers that openItem refuses. It stands outside the test class because openItem is a
// free function with no object to ask; init empties it, so a refusal lasts for one test.
QSet<int> missingChapters;

// The source of stored items for the program's scratch folder and for the reference folder alike,
// so both sides of a comparison see the same chapter texts. The refusal is tested before the known
// texts, so chapters 3 and 5 can be refused as well. Other types and chapters go on to the book's
// own store.
content::StoredItem openItem(const QString& type, const QString& name)
{
    if (type.compare("rtf"_L1, Qt::CaseInsensitive) == 0) {
        // Chapter items are named trial and the number, so dropping five characters from trial10
        // leaves 10. A tail that is not a number gives 0, which is no chapter.
        const int n = name.mid(5).toInt();
        if (missingChapters.contains(n))
            throw Error(QStringLiteral("Resource %1 not found").arg(name));
        if (n == 3)
            return content::StoredItem(fixtures::deflate(rtfOf(WordChapter)), content::LanguageArabic);
        if (n == 5)
            return content::StoredItem(fixtures::deflate(rtfOf(VowelledChapter)), content::LanguageArabic);
    }
    return content::OpenStoredItem(type, name);
}

// Lists where word starts in text, in ascending order and without overlaps, since the search
// resumes behind the match just found. The word must not be empty, because its length is the step
// forward. In the text of WordChapter, Word gives 0, 8, 40, 68, 83.
QList<int> occurrences(const QString& text, const QString& word)
{
    QList<int> at;
    for (qsizetype i = text.indexOf(word); i >= 0; i = text.indexOf(word, i + word.size()))
        at << int(i);
    return at;
}

// Counts the presses of one key that reach a widget, after every filter of the application.
class KeyCounter : public QObject {
public:
    // The filter sits on the target itself, and Qt asks the application's filters before an
    // object's own, so a key swallowed up there is not counted. Qt drops the filter when the
    // counter is destroyed.
    KeyCounter(QWidget* target, int key) : key_(key) { target->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == key_)
            ++count;
        // Lets the event go on, so that the widget still handles the key that was counted.
        return false;
    }

private:
    int key_;
};

// Counts the page objects in the raw bytes of the file. The lookahead keeps the page tree node,
// /Type /Pages, out of the count. This needs the page dictionaries to stand uncompressed in the
// file. A file that cannot be opened gives -1, which is no possible page count.
int pdfPageCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    return int(QString::fromLatin1(file.readAll()).count(page));
}

// Gives a printer the settings that the tests share, so that two printers prepared here lay out
// the same document alike. At 600 dots per inch an A4 sheet is about 4960 by 7016 dots, which
// leaves room for the rectangle up to 4300 and 6400 that the print test expects.
void preparePdf(QPrinter& printer, const QString& path)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setResolution(600);
    printer.setPageSize(QPageSize(QPageSize::A4));
}

// An empty result means either an empty file or one that cannot be opened; the caller cannot tell
// them apart.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Covers fathatan to sukun, shadda included, and the superscript alef at U+0670. The tatweel,
// U+0640, and the signs from U+0653 on do not count as vowel marks here.
bool isVowelMark(QChar c)
{
    return (c.unicode() >= 0x064B && c.unicode() <= 0x0652) || c.unicode() == 0x0670;
}

// Counts characters, not marked letters: a letter with shadda and fatha adds two.
int vowelMarks(const QString& text)
{
    return int(std::count_if(text.begin(), text.end(), isVowelMark));
}

// Runs pdftotext with "-" as its output file, which sends the text to standard output. A tool that
// does not start, takes longer than a minute or exits with an error gives a marker text in place
// of the page's text. Tests that call this skip themselves first when the tool is not installed.
QString pdfText(const QString& path)
{
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        return QStringLiteral("(pdftotext failed)");
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// The words of a PDF's text, as the letters they are (its glyphs come out as presentation forms).
QStringList pdfWords(const QString& path)
{
    // Compatibility normalization turns the positional glyph forms back into plain letters, so
    // that the words compare equal to those in the source.
    QString text = pdfText(path).normalized(QString::NormalizationForm_KC);
    // Direction marks and other format characters are not white space, so they would stay attached
    // to a word and keep it from matching.
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Format; });
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// Hidden and system files are listed too, so a temporary file left behind by a save shows up. A
// folder that does not exist gives an empty list.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// While it lives, this thread is held to the permissions of files and folders even as root,
// so a read-only folder is read-only to it.
class PermissionsApply {
public:
    // Root passes permission checks by its capabilities, so the three that matter for files are
    // taken out of the effective set. The permitted set stays as it was, which is what lets the
    // destructor raise them again. If either system call fails, active_ stays false and nothing is
    // restored. The change holds for the calling thread, so the file access under test must happen
    // on it.
    PermissionsApply()
    {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        // Process id 0 means the calling thread.
        header_.pid = 0;
        if (syscall(SYS_capget, &header_, saved_) != 0)
            return;
        // Version 3 of the interface spreads 64 capability bits over two 32-bit records, hence the
        // arrays of two.
        __user_cap_data_struct reduced[2];
        std::memcpy(reduced, saved_, sizeof reduced);
        // The record is cap / 32 and the bit cap % 32. These three are numbers 1, 2 and 3, so all
        // of them fall in record 0; the second record is written back unchanged.
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        active_ = syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~PermissionsApply()
    {
        if (active_)
            syscall(SYS_capset, &header_, saved_);
    }
    PermissionsApply(const PermissionsApply&) = delete;
    PermissionsApply& operator=(const PermissionsApply&) = delete;

private:
    __user_cap_header_struct header_ {};
    __user_cap_data_struct saved_[2] {};
    bool active_ = false;
};

// While it lives, no file of this process may grow past limit bytes: a write past it fails
// (EFBIG) as on a full disk.
class FileSizeLimit {
public:
    // Lowers the soft limit alone and leaves the hard one, so the destructor may raise it again
    // without privileges. The limit applies to the whole process, so the object should live just
    // as long as the write being tested.
    explicit FileSizeLimit(rlim_t limit)
    {
        // By default SIGXFSZ ends the process. Ignoring it makes the write return an error
        // instead, and that must be in place before the limit drops.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit reduced = saved_;
        reduced.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &reduced);
    }
    ~FileSizeLimit()
    {
        // Undone in reverse: the limit goes back up while the signal is still ignored, and then
        // the former handler returns.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_ {};
    void (*previousHandler_)(int) = nullptr;
};

} // namespace

// Qt Test runs the private slots in the order of their declaration, with init and cleanup around
// each data row; a slot named x_data supplies the rows for x. The order matters: windowAsDescribed
// measures the window before its first showing, and openedBeforeAnyHit needs a search window whose
// HitChapter is still 0.
class TestBook : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void components_data();
    void components();
    void windowAsDescribed();
    void listTitles_data();
    void listTitles();
    void openedBeforeAnyHit();
    void findNextWalksEveryOccurrence_data();
    void findNextWalksEveryOccurrence();
    void mouseSelectionMovesTheFindOn();
    void clickEmptyingTheSelectionFindsFromTheTop();
    void enterRunsFindNextAndReachesTheControl_data();
    void enterRunsFindNextAndReachesTheControl();
    void enterLetGoWhileTheMessageIsUpShowsItOnce();
    void vowelledWordSelectedWhole();
    void arrowKeysLoadEveryChapterPassed();
    void typedLettersSelectIncrementally_data();
    void typedLettersSelectIncrementally();
    void ctrlClickKeepsTheLine();
    void itemIndexFromCodeLoadsNothing();
    void failedExtractionLeavesTheView();
    void shownForAHit();
    void reopenedAfterAHitHoldingAnotherChapter();
    void copyPutsTheSelectionOnTheClipboard();
    void printWithoutDefaultPrinter();
    void printGoesOutWithRectangleAndTitle_data();
    void printGoesOutWithRectangleAndTitle();
    void keyboardCloseFindBoxAndPrint();
    void openedHitMarksEveryPlace();
    void findNextMarksItsOwnText();
    void marksGoWithTheBoxOnEveryShowing();
    void vowelMarksHiddenAndShown();
    void vowelMarksChoiceHoldsForEveryChapter();
    void chapterSavedAsPdf();
    void pdfWriteFailureLeavesNoFile_data();
    void pdfWriteFailureLeavesNoFile();
    void closeAndMinimiseHotspots_data();
    void closeAndMinimiseHotspots();
    void hotspotsSetTheWindowCursor_data();
    void hotspotsSetTheWindowCursor();

private:
    void show();
    void close();
    void clickLine(int row);
    // Loads a chapter as the user does, by a click on its line.
    void openChapter(int chapter);
    // The chapter's document and text as a second, independent extraction gives them.
    QByteArray referenceDocument(int chapter);
    // In CR LF positions, like the view's Text().
    QString referenceText(int chapter);
    QPoint pointAt(int textPosition) const;
    // Whichever chapter the reader loads is unpacked into this one file, the name notwithstanding.
    // Tests delete it and look whether it comes back to learn if a load took place.
    QString chapterFile() const { return scratch_->filePath(QStringLiteral("5.rtf")); }
    // The marks the view draws, in CR LF positions.
    QList<QPair<int, int>> drawnMarks() const;
    QImage viewPicture();
    QString printedText();
    // The user's documents folder for the desktop, as QStandardPaths reads it.
    QString useDocumentsFolder(const QString& name);

    // Held by pointer because init replaces it, so files of one test are not there in the next.
    std::unique_ptr<QTemporaryDir> scratch_;
    // A folder apart from scratch_, so unpacking a chapter for comparison does not touch the file
    // the reader works with.
    QTemporaryDir reference_;
    // Holds the made-up configuration and the documents folders. It lasts for the whole run, so
    // tests that save use folder names of their own.
    QTemporaryDir home_;
    // Filled by the reporter that initTestCase installs, in the order the errors are reported.
    QStringList errors_;
    ErrorReporter previousReporter_;
    // Starts as true, so windowAsDescribed can pass only if initTestCase really recorded the
    // keyboard layer as off.
    bool keyboardBeforeCreate_ = true;
    // Time stamp in milliseconds for the made-up key events. It only moves forward, so typed
    // letters can be spaced exactly without waiting.
    quint64 clock_ = 1000;
};

// Order counts here: the fonts and the application come before the windows, and the keyboard's
// state is read before the reader is created, since creating the reader switches it on. The
// reporter that was in place is kept for cleanupTestCase to put back.
void TestBook::initTestCase()
{
    content::registerEmbeddedFonts();
    Application::Initialize();
    keyboardBeforeCreate_ = ArabicKeyboard::instance()->active();
    Application::CreateForm(standIn);
    Application::CreateForm(bookf);
    Application::CreateForm(searchf);
    QVERIFY(bookf && searchf);
    QVERIFY(reference_.isValid());
    // The reporter captures this object, so cleanupTestCase replaces it again before the object
    // goes away.
    previousReporter_ = setErrorReporter([this](const QString& text) { errors_ << text; });
    standIn->Show();
}

// Runs before each data row too. The program's scratch folder is pointed at the new directory with
// openItem as its source, and refusals and errors of the test before are dropped.
void TestBook::init()
{
    scratch_ = std::make_unique<QTemporaryDir>();
    QVERIFY(scratch_->isValid());
    content::setProgramScratch(content::ScratchFolder(scratch_->path(), openItem));
    missingChapters.clear();
    errors_.clear();
}

// Closing comes first, so an error reported while the reader closes still counts against the test
// that caused it.
void TestBook::cleanup()
{
    close();
    // The choice to hide the marks outlives closing and reopening the reader, so it would reach
    // the next test if it were not reset here.
    bookf->RichEdit1->setVowelMarksHidden(false);
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join(u'\n')));
}

void TestBook::cleanupTestCase()
{
    setErrorReporter(previousReporter_);
    Application::finalize();
}

// Waits for activation as well as exposure, because the tests that follow check the application's
// focus widget and send keys. A QVERIFY that fails in a helper returns from the helper alone; the
// test runs on, already marked as failed.
void TestBook::show()
{
    bookf->Show();
    QVERIFY(QTest::qWaitForWindowExposed(bookf));
    QVERIFY(QTest::qWaitForWindowActive(bookf));
}

// Does nothing when the reader is already hidden, so cleanup can call it after tests that closed
// the window themselves.
void TestBook::close()
{
    if (!bookf->Visible())
        return;
    bookf->Close();
    // The offscreen platform keeps a hidden window as its focus window, so the reader's next
    // showing would not be activated; a window manager gives the activation to the window below.
    standIn->activateWindow();
    QTRY_COMPARE(QGuiApplication::focusWindow(), standIn->windowHandle());
}

// The row counts from 0, one less than the chapter. Scrolling comes before the rectangle is taken:
// the list is 112 high with lines of 13, so at most eight whole lines fit, and chapters 9 and 10
// may lie outside the viewport.
void TestBook::clickLine(int row)
{
    QListWidgetItem* line = bookf->ListBox1->item(row);
    bookf->ListBox1->scrollToItem(line);
    QTest::mouseClick(bookf->ListBox1->viewport(), Qt::LeftButton, {},
                      bookf->ListBox1->visualItemRect(line).center());
}

// Besides clicking, it checks that the line is selected and that the view holds the chapter's full
// text, so later steps can rely on both.
void TestBook::openChapter(int chapter)
{
    clickLine(chapter - 1);
    QCOMPARE(bookf->ListBox1->ItemIndex(), chapter - 1);
    QCOMPARE(bookf->RichEdit1->Text(), referenceText(chapter));
}

// Unpacks the chapter again, in reference_ and through the same openItem, and returns the file's
// bytes. Comparing them with chapterFile() tells which chapter the reader unpacked last.
QByteArray TestBook::referenceDocument(int chapter)
{
    const content::ScratchFolder reference(reference_.path(), openItem);
    reference.ExtractChapter(chapter);
    return fileBytes(reference.chapterFilePath());
}

// Reads the chapter through a text model of its own, so the result owes nothing to what the view
// has loaded or selected.
QString TestBook::referenceText(int chapter)
{
    const content::ScratchFolder reference(reference_.path(), openItem);
    reference.ExtractChapter(chapter);
    rtf::RichTextModel model;
    model.loadFromFile(reference.chapterFilePath());
    return model.text();
}

// The point, in viewport coordinates, where the caret would stand at a CR LF position. A break
// counts two there but one in the Qt document, so position 40 of WordChapter, behind two breaks,
// is 38 in the document. The place must be scrolled into view for a click to hit it.
QPoint TestBook::pointAt(int textPosition) const
{
    QTextCursor cursor(bookf->RichEdit1->document());
    cursor.setPosition(bookf->RichEdit1->toDocumentPosition(textPosition));
    return bookf->RichEdit1->cursorRect(cursor).center();
}

// Names and rectangles of the window's direct children, in the window's own coordinates.
void TestBook::components_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("picture") << QStringLiteral("Image1") << QRect(0, 0, 800, 600);
    QTest::newRow("find next") << QStringLiteral("Label4") << QRect(720, 192, 73, 33);
    QTest::newRow("close") << QStringLiteral("Label1") << QRect(761, 4, 33, 28);
    QTest::newRow("minimise") << QStringLiteral("Label2") << QRect(727, 4, 33, 28);
    QTest::newRow("back") << QStringLiteral("Label3") << QRect(710, 565, 65, 28);
    QTest::newRow("print") << QStringLiteral("Label5") << QRect(32, 555, 80, 28);
    QTest::newRow("chapter list") << QStringLiteral("ListBox1") << QRect(44, 57, 713, 112);
    QTest::newRow("text") << QStringLiteral("RichEdit1") << QRect(45, 243, 711, 308);
    QTest::newRow("search box") << QStringLiteral("Edit1") << QRect(569, 194, 141, 25);
}

void TestBook::components()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    // Limited to direct children, so that geometry() is relative to the window and a deeper widget
    // of the same name cannot match.
    auto* widget = bookf->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), geometry);
    // isHidden() rather than isVisible(): the window itself has not been shown yet, so none of its
    // children would count as visible.
    QVERIFY(!widget->isHidden());
    if (auto* hotspot = qobject_cast<Hotspot*>(widget)) {
        // Reached by Tab, never by a click.
        QCOMPARE(hotspot->focusPolicy(), Qt::TabFocus);
        QVERIFY(!hotspot->accessibleName().isEmpty());
    }
}

// The first part must see the window before its first showing; the last part shows and closes it
// to have the tab order set.
void TestBook::windowAsDescribed()
{
    QVERIFY(!bookf->Visible());
    QCOMPARE(bookf->Caption(), QStringLiteral("bookf"));
    // The width is 792 until the first showing, after which openedBeforeAnyHit finds 800.
    QCOMPARE(QSize(bookf->Width(), bookf->Height()), QSize(792, 600));
    QCOMPARE(bookf->GetFormStyle(), fsStayOnTop);
    QVERIFY(bookf->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(bookf->KeyPreview());
    QCOMPARE(bookf->Image1->image().size(), QSize(800, 600));
    // The keyboard layer comes on when the reader is created.
    QVERIFY(!keyboardBeforeCreate_);
    QVERIFY(ArabicKeyboard::instance()->active());

    QCOMPARE(bookf->ListBox1->ItemHeight(), 13);
    QCOMPARE(bookf->ListBox1->visualItemRect(bookf->ListBox1->item(1)).height(), 13);

    const QColor cream(0xFF, 0xFF, 0xEC);
    for (QWidget* w : std::initializer_list<QWidget*> {bookf->ListBox1, bookf->RichEdit1, bookf->Edit1}) {
        QCOMPARE(w->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(w->palette().color(QPalette::Base), cream);
        // The text colour goes with the cream, whatever the desktop's palette.
        QCOMPARE(w->palette().color(QPalette::Text), QColor(Qt::black));
    }
    // Announced as the main menu's button names it, the controls by the captions of its picture.
    QCOMPARE(bookf->accessibleName(), QStringLiteral("الفهرس"));
    QCOMPARE(bookf->ListBox1->accessibleName(), QStringLiteral("الفهرس"));
    QCOMPARE(bookf->RichEdit1->accessibleName(), QStringLiteral("النص"));
    QCOMPARE(bookf->Edit1->accessibleName(), QStringLiteral("البحث في هذا الفصل"));
    QVERIFY(bookf->RichEdit1->ReadOnly());
    QCOMPARE(bookf->RichEdit1->PopupMenu(), bookf->PopupMenu1);
    // Copy stays the first item; the vowel marks, the PDF and reading full screen come under it.
    QCOMPARE(bookf->PopupMenu1->actions(), (QList<QAction*> {bookf->N1, bookf->N2, bookf->N3, bookf->N4}));
    QCOMPARE(bookf->N1->text(), QStringLiteral("نسخ"));
    QCOMPARE(bookf->N2->text(), QStringLiteral("إخفاء التشكيل"));
    QCOMPARE(bookf->N3->text(), QStringLiteral("حفظ الفصل PDF"));
    QCOMPARE(bookf->N4->text(), QStringLiteral("قراءة بملء الشاشة"));

    // Tab goes list, text, box, then the hotspots as the page reads (close, minimise, find,
    // back, print), and round again. The order is set when the window is first shown.
    show();
    close();
    QList<QWidget*> order;
    QWidget* w = bookf->ListBox1;
    // Walks the focus chain once round from the list. Widgets that Tab does not stop at are passed
    // over, and the loop tests its end after the step, so the list itself is taken in as the first
    // stop.
    do {
        if (w->focusPolicy() & Qt::TabFocus)
            order << w;
        w = w->nextInFocusChain();
    } while (w != bookf->ListBox1);
    const QList<QWidget*> expected {bookf->ListBox1, bookf->RichEdit1, bookf->Edit1,  bookf->Label1,
                                    bookf->Label2,   bookf->Label4,    bookf->Label3, bookf->Label5};
    QCOMPARE(order, expected);
}

void TestBook::listTitles_data()
{
    QTest::addColumn<int>("chapter");
    QTest::addColumn<QString>("title");
    // The catalogue's reader titles as written: 1, 7 and 8 differ from the search's.
    QTest::newRow("1") << 1 << QStringLiteral("مقدمة");
    QTest::newRow("2") << 2 << QStringLiteral("نص الحديث");
    QTest::newRow("3") << 3 << QStringLiteral("الشرح");
    QTest::newRow("4") << 4 << QStringLiteral("اللهم اهدنا فيمن هاديت");
    QTest::newRow("5") << 5 << QStringLiteral("وعافنا فيمن عافيت");
    QTest::newRow("6") << 6 << QStringLiteral("وتولنا فيمن توليت");
    QTest::newRow("7") << 7 << QStringLiteral("وبارك لنا فيما أعطيت وقنا شر ما قضيت");
    QTest::newRow("8") << 8
                       << QStringLiteral("إنك تقضي و لا يقضى عليك إنه لا يزل من واليت و لا يعز من عاديت");
    QTest::newRow("9") << 9 << QStringLiteral("تباركت ربنا وتعاليت");
    QTest::newRow("10") << 10 << QStringLiteral("سؤال وجواب");
}

void TestBook::listTitles()
{
    QFETCH(int, chapter);
    QFETCH(QString, title);
    // Ten lines, with chapter n on row n - 1.
    QCOMPARE(bookf->ListBox1->count(), 10);
    QCOMPARE(bookf->ListBox1->item(chapter - 1)->text(), title);
}

// A HitChapter of 0 means that no search hit has been opened, so the showing marks no line and
// loads no chapter. Later tests set the field and do not put it back, which is why this one is
// declared before them.
void TestBook::openedBeforeAnyHit()
{
    QCOMPARE(searchf->HitChapter, 0);
    // Left in the box on purpose, to show that the window empties it when it opens.
    bookf->Edit1->setText(QStringLiteral("بقية"));
    show();
    QCOMPARE(QSize(bookf->Width(), bookf->Height()), QSize(800, 600));
    QCOMPARE(bookf->ListBox1->ItemIndex(), -1);
    QCOMPARE(bookf->RichEdit1->TextLength(), 0);
    QVERIFY(bookf->Edit1->text().isEmpty());
    QCOMPARE(QApplication::focusWidget(), bookf->RichEdit1);
    QVERIFY(!QFile::exists(chapterFile()));

    // Created before the click, so that it is already watching when the find brings up its
    // message.
    MessageWatcher messages;
    bookf->Edit1->setText(Word);
    QTest::mouseClick(bookf->Label4, Qt::LeftButton);
    QCOMPARE(messages.texts, QStringList {NoResults});
    QCOMPARE(bookf->RichEdit1->SelLength(), 0);
}

void TestBook::findNextWalksEveryOccurrence_data()
{
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("Enter") << true;
    QTest::newRow("search hotspot") << false;
}

// Walks the five places 0, 8, 40, 68 and 83, by key or by mouse according to the row. Each find
// goes on from the end of the selection that the previous one made.
void TestBook::findNextWalksEveryOccurrence()
{
    QFETCH(bool, byEnter);
    show();
    openChapter(3);
    const QList<int> expected = occurrences(plainText(WordChapter), Word);
    QCOMPARE(expected.size(), 5);
    bookf->Edit1->setFocus();
    bookf->Edit1->setText(Word);

    auto findNext = [&] {
        // The first find moves the focus from the box to the text, so Enter is sent to whichever
        // control holds the focus at that moment.
        if (byEnter)
            QTest::keyClick(bookf->focusWidget(), Qt::Key_Return);
        else
            QTest::mouseClick(bookf->Label4, Qt::LeftButton);
    };
    MessageWatcher messages;
    for (const int at : expected) {
        findNext();
        QCOMPARE(bookf->RichEdit1->SelStart(), at);
        QCOMPARE(bookf->RichEdit1->SelLength(), int(Word.size()));
        QCOMPARE(QApplication::focusWidget(), bookf->RichEdit1);
        QVERIFY(messages.texts.isEmpty());
    }
    // After the last one: the message, no wrapping, the last one still selected, twice over.
    for (int again = 1; again <= 2; ++again) {
        findNext();
        QCOMPARE(messages.texts.size(), again);
        QCOMPARE(messages.texts.last(), NoResults);
        QCOMPARE(bookf->RichEdit1->SelStart(), expected.last());
        QCOMPARE(bookf->RichEdit1->SelLength(), int(Word.size()));
        // The box took the activation for a while; the focus within the window stays.
        QCOMPARE(bookf->focusWidget(), bookf->RichEdit1);
    }
}

// The second paragraph starts at 13 and has no match, so the drag runs from about 16 to 25. The
// find must then go on behind that selection and reach the third place, 40.
void TestBook::mouseSelectionMovesTheFindOn()
{
    show();
    openChapter(3);
    const QString text = plainText(WordChapter);
    const QList<int> found = occurrences(text, Word);
    // A drag inside the paragraph without the word.
    const int para = int(text.indexOf(WordChapter[1]));
    QWidget* viewport = bookf->RichEdit1->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, pointAt(para + 3));
    QTest::mouseMove(viewport, pointAt(para + 12));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, pointAt(para + 12));
    const int selStart = bookf->RichEdit1->SelStart();
    const int selEnd = selStart + bookf->RichEdit1->SelLength();
    // How far a drag reaches exactly is left open; it must select something and stay within the
    // paragraph.
    QVERIFY(bookf->RichEdit1->SelLength() > 0);
    QVERIFY(selStart >= para && selEnd <= para + WordChapter[1].size());

    bookf->Edit1->setText(Word);
    bookf->Button2Click();
    // The places are in ascending order, so the first one at or behind the selection's end is the
    // next match.
    const int expected = *std::find_if(found.begin(), found.end(), [&](int at) { return at >= selEnd; });
    // Makes sure the expected place differs from the one a search from the top would give, or the
    // test would prove nothing.
    QVERIFY(expected != found.first());
    QCOMPARE(bookf->RichEdit1->SelStart(), expected);
}

// Three finds reach the place at 40, then a click puts a bare caret at about 69. A search from the
// caret would give 83; with nothing selected the find starts over and gives 0.
void TestBook::clickEmptyingTheSelectionFindsFromTheTop()
{
    show();
    openChapter(3);
    const QString text = plainText(WordChapter);
    const QList<int> found = occurrences(text, Word);
    bookf->Edit1->setText(Word);
    bookf->Button2Click();
    bookf->Button2Click();
    bookf->Button2Click();
    QCOMPARE(bookf->RichEdit1->SelStart(), found[2]);

    // A click in the last paragraph, past every occurrence but the last ones.
    QTest::mouseClick(bookf->RichEdit1->viewport(), Qt::LeftButton, {}, pointAt(found[3] + 1));
    QCOMPARE(bookf->RichEdit1->SelLength(), 0);
    QVERIFY(bookf->RichEdit1->SelStart() > found[2]);
    bookf->Button2Click();
    QCOMPARE(bookf->RichEdit1->SelStart(), found.first());
    QCOMPARE(bookf->RichEdit1->SelLength(), int(Word.size()));
}

void TestBook::enterRunsFindNextAndReachesTheControl_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("box, Enter") << QStringLiteral("Edit1") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("box, Shift+Enter")
        << QStringLiteral("Edit1") << int(Qt::Key_Return) << int(Qt::ShiftModifier);
    QTest::newRow("box, keypad Enter")
        << QStringLiteral("Edit1") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("text, Ctrl+Enter")
        << QStringLiteral("RichEdit1") << int(Qt::Key_Return) << int(Qt::ControlModifier);
    QTest::newRow("list, Alt+Enter") << QStringLiteral("ListBox1") << int(Qt::Key_Return)
                                     << int(Qt::AltModifier);
    QTest::newRow("box, Ctrl+Alt+Shift+Enter")
        << QStringLiteral("Edit1") << int(Qt::Key_Return)
        << int(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    // A focused hotspot takes Enter as find next too: the print hotspot does not print (cleanup
    // would find the report that no printer is set up).
    QTest::newRow("print hotspot, Enter")
        << QStringLiteral("Label5") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("back hotspot, Enter")
        << QStringLiteral("Label3") << int(Qt::Key_Return) << int(Qt::NoModifier);
}

// Enter has two effects to check: the window runs find next, whichever control has the focus, and
// the key still reaches that control exactly once. It must not change the line in the list or the
// text in the box.
void TestBook::enterRunsFindNextAndReachesTheControl()
{
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    show();
    openChapter(3);
    bookf->Edit1->setText(Word);
    // A caret at the top with nothing selected, so that the first place is the one expected.
    bookf->RichEdit1->SetSelStart(0);
    auto* target = bookf->findChild<QWidget*>(control);
    QVERIFY(target);
    target->setFocus();
    const int lineBefore = bookf->ListBox1->ItemIndex();

    // Installed just before the key is sent, so keys from the preparation do not count.
    KeyCounter reached(target, key);
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(reached.count, 1);
    QCOMPARE(bookf->RichEdit1->SelStart(), occurrences(plainText(WordChapter), Word).first());
    QCOMPARE(bookf->RichEdit1->SelLength(), int(Word.size()));
    QCOMPARE(bookf->ListBox1->ItemIndex(), lineBefore);
    QCOMPARE(bookf->Edit1->text(), Word);
}

// The text in the box does not occur in the chapter, so the press brings up the message. Just the
// press is sent from here, and the key is handed to the watcher; a find that also answered the
// release would leave a second text in the list.
void TestBook::enterLetGoWhileTheMessageIsUpShowsItOnce()
{
    show();
    openChapter(3);
    bookf->Edit1->setText(QStringLiteral("ظظظ"));
    bookf->Edit1->setFocus();
    MessageWatcher messages(Qt::Key_Return);
    QTest::keyPress(bookf->Edit1, Qt::Key_Return);
    QCOMPARE(messages.texts, QStringList {NoResults});
    QCOMPARE(bookf->RichEdit1->SelLength(), 0);
}

// The five bare letters are not in the text as such, which the indexOf check confirms. The find
// has to look past the vowel marks and select the word together with them: 8 characters from
// position 23.
void TestBook::vowelledWordSelectedWhole()
{
    show();
    openChapter(5);
    const QString text = plainText(VowelledChapter);
    const QString bare = QStringLiteral("الحمد");
    QCOMPARE(text.indexOf(bare), -1);
    bookf->Edit1->setText(bare);
    bookf->Button2Click();
    QCOMPARE(bookf->RichEdit1->SelStart(), int(text.indexOf(VowelledWord)));
    QCOMPARE(bookf->RichEdit1->SelLength(), int(VowelledWord.size()));
    QCOMPARE(bookf->RichEdit1->textCursor().selectedText(), VowelledWord);
}

// The keys are real steps through the list, and after each one the unpacked file and the view must
// both hold the chapter of the new line. Neighbouring steps must also differ in text, so a view
// that was not reloaded is noticed.
void TestBook::arrowKeysLoadEveryChapterPassed()
{
    show();
    bookf->ListBox1->SetItemIndex(-1);
    bookf->ListBox1->setFocus();
    QString previous = bookf->RichEdit1->Text();
    // Sends one key and checks its whole effect; a load also puts the caret and the scroll bar
    // back to the top.
    auto step = [&](Qt::Key key, int chapter) {
        QTest::keyClick(bookf->ListBox1, key);
        QCOMPARE(bookf->ListBox1->ItemIndex(), chapter - 1);
        QCOMPARE(fileBytes(chapterFile()), referenceDocument(chapter));
        QCOMPARE(bookf->RichEdit1->Text(), referenceText(chapter));
        QVERIFY(bookf->RichEdit1->Text() != previous);
        QCOMPARE(bookf->RichEdit1->SelStart(), 0);
        QCOMPARE(bookf->RichEdit1->verticalScrollBar()->value(), 0);
        previous = bookf->RichEdit1->Text();
    };
    for (int chapter = 1; chapter <= 10; ++chapter)
        step(Qt::Key_Down, chapter);
    step(Qt::Key_Up, 9);
    step(Qt::Key_Home, 1);
    step(Qt::Key_End, 10);

    // A key that leaves the line where it is loads nothing.
    QVERIFY(QFile::remove(chapterFile()));
    QTest::keyClick(bookf->ListBox1, Qt::Key_Down);
    QCOMPARE(bookf->ListBox1->ItemIndex(), 9);
    QVERIFY(!QFile::exists(chapterFile()));
}

// Each row types letters with set pauses and names the chapter that must end up selected. The
// search starts with no line selected, so a lone و takes the first title that begins with it,
// chapter 5.
void TestBook::typedLettersSelectIncrementally_data()
{
    QTest::addColumn<QStringList>("letters");
    QTest::addColumn<QList<int>>("keys");
    // Milliseconds between one letter and the next, so a row has one gap fewer than it has
    // letters.
    QTest::addColumn<QList<int>>("gaps");
    QTest::addColumn<int>("chapter");
    // Titles: 5 وعافنا, 6 وتولنا, 7 وبارك, 9 تباركت.
    QTest::newRow("one letter") << QStringList {QStringLiteral("و")} << QList<int> {0} << QList<int> {} << 5;
    // و picks chapter 5; with ت added in time the prefix is وت, which chapter 6 is the first to
    // match.
    QTest::newRow("two letters") << QStringList {QStringLiteral("و"), QStringLiteral("ت")}
                                 << QList<int> {0, 0} << QList<int> {100} << 6;
    QTest::newRow("three letters") << QStringList {QStringLiteral("و"), QStringLiteral("ب"),
                                                   QStringLiteral("ا")}
                                   << QList<int> {0, 0, 0} << QList<int> {200, 200} << 7;
    // 500 ms still belongs to the same word. One millisecond more, in the next row, and ت stands
    // alone, which selects chapter 9.
    QTest::newRow("second letter at the interval") << QStringList {QStringLiteral("و"), QStringLiteral("ت")}
                                                   << QList<int> {0, 0} << QList<int> {500} << 6;
    QTest::newRow("second letter after the interval starts anew")
        << QStringList {QStringLiteral("و"), QStringLiteral("ت")} << QList<int> {0, 0} << QList<int> {501}
        << 9;
    // After 900 ms the second و begins a new search, and it moves from chapter 5 to the next title
    // with that letter, 6, instead of staying.
    QTest::newRow("the same letter again goes on") << QStringList {QStringLiteral("و"), QStringLiteral("و")}
                                                   << QList<int> {0, 0} << QList<int> {900} << 6;
    // The comma and J keys carry و and ت in the Arabic layout, so this must end where the
    // two-letter row does.
    QTest::newRow("Latin keys through the Arabic map")
        << QStringList {QStringLiteral(","), QStringLiteral("j")}
        << QList<int> {int(Qt::Key_Comma), int(Qt::Key_J)} << QList<int> {100} << 6;
}

void TestBook::typedLettersSelectIncrementally()
{
    QFETCH(QStringList, letters);
    QFETCH(QList<int>, keys);
    QFETCH(QList<int>, gaps);
    QFETCH(int, chapter);
    show();
    bookf->ListBox1->SetItemIndex(-1);
    bookf->ListBox1->setFocus();
    // Every row starts well after the keys of the one before.
    clock_ += 10000;
    // In the two-letter row the first letter comes at clock_ and the second at clock_ + 100. Press
    // and release of a letter share one time stamp.
    for (qsizetype i = 0; i < letters.size(); ++i) {
        if (i > 0)
            clock_ += quint64(gaps[i - 1]);
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            // The events are built by hand because the list is to judge the pause by the stamp
            // they carry, and that way no row has to wait.
            QKeyEvent event(type, keys[i], Qt::NoModifier, letters[i]);
            event.setTimestamp(clock_);
            QApplication::sendEvent(bookf->ListBox1, &event);
        }
    }
    QCOMPARE(bookf->ListBox1->ItemIndex(), chapter - 1);
    QCOMPARE(fileBytes(chapterFile()), referenceDocument(chapter));
    QCOMPARE(bookf->RichEdit1->Text(), referenceText(chapter));
}

// In a Qt list, Ctrl with a click on the selected line normally takes the selection away. Here the
// line must stay selected and count as chosen again, which the file shows by coming back after it
// was deleted.
void TestBook::ctrlClickKeepsTheLine()
{
    show();
    openChapter(4);
    QVERIFY(QFile::remove(chapterFile()));
    QListWidgetItem* line = bookf->ListBox1->item(3);
    QTest::mouseClick(bookf->ListBox1->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      bookf->ListBox1->visualItemRect(line).center());
    QCOMPARE(bookf->ListBox1->ItemIndex(), 3);
    // The click on the line picked it once more.
    QCOMPARE(fileBytes(chapterFile()), referenceDocument(4));
}

// Setting the line from code must differ from the user picking it: the index changes, also to -1
// for no line, but no file appears and the view keeps chapter 4.
void TestBook::itemIndexFromCodeLoadsNothing()
{
    show();
    openChapter(4);
    QVERIFY(QFile::remove(chapterFile()));
    for (const int index : {7, 0, -1, 9}) {
        bookf->ListBox1->SetItemIndex(index);
        QCOMPARE(bookf->ListBox1->ItemIndex(), index);
    }
    QVERIFY(!QFile::exists(chapterFile()));
    QCOMPARE(bookf->RichEdit1->Text(), referenceText(4));
}

// openItem throws for chapter 6, and the error has to arrive at the reporter while the reader
// stays open with chapter 2 in its view.
void TestBook::failedExtractionLeavesTheView()
{
    show();
    openChapter(2);
    missingChapters << 6;
    clickLine(5);
    QCOMPARE(errors_, QStringList {QStringLiteral("Resource trial6 not found")});
    errors_.clear();
    QCOMPARE(bookf->RichEdit1->Text(), referenceText(2));
    QVERIFY(bookf->Visible());
}

// The hit is passed through the fields of the search window, and the reader reads them when it is
// shown. It marks the line of HitChapter, selects HitLength characters and scrolls to the place.
void TestBook::shownForAHit()
{
    // What the search window does when a hit of chapter 10 near its end is opened.
    const content::ScratchFolder& scratch = content::programScratch();
    scratch.ExtractChapter(10);
    bookf->RichEdit1->LoadFromFile(scratch.chapterFilePath());
    // Close to the end, so the place cannot be seen without scrolling and the scroll bar check
    // below means something.
    const int at = bookf->RichEdit1->TextLength() - 40;
    searchf->HitStart = at;
    searchf->HitLength = 6;
    searchf->HitChapter = 10;
    bookf->RichEdit1->SetSelStart(at);
    show();

    QCOMPARE(bookf->ListBox1->ItemIndex(), 9);
    QCOMPARE(bookf->RichEdit1->SelStart(), at);
    QCOMPARE(bookf->RichEdit1->SelLength(), 6);
    QCOMPARE(QApplication::focusWidget(), bookf->RichEdit1);
    QVERIFY(bookf->RichEdit1->verticalScrollBar()->value() > 0);
    const QRect caret = bookf->RichEdit1->cursorRect();
    QVERIFY2(bookf->RichEdit1->viewport()->rect().contains(caret),
             qPrintable(QStringLiteral("caret at %1,%2").arg(caret.x()).arg(caret.y())));
}

void TestBook::reopenedAfterAHitHoldingAnotherChapter()
{
    searchf->HitLength = 4;
    searchf->HitChapter = 7;
    show();
    QCOMPARE(bookf->ListBox1->ItemIndex(), 6);
    openChapter(2);
    bookf->RichEdit1->SetSelStart(20);
    bookf->RichEdit1->SetSelLength(9);
    bookf->Edit1->setText(Word);
    close();
    QVERIFY(QFile::remove(chapterFile()));

    show();
    QCOMPARE(bookf->ListBox1->ItemIndex(), 6);
    QCOMPARE(bookf->RichEdit1->Text(), referenceText(2));
    QCOMPARE(bookf->RichEdit1->SelStart(), 20);
    QCOMPARE(bookf->RichEdit1->SelLength(), 4);
    QVERIFY(bookf->Edit1->text().isEmpty());
    QVERIFY(!QFile::exists(chapterFile()));
    QCOMPARE(QApplication::focusWidget(), bookf->RichEdit1);

    // Clicking the marked line, which the view does not hold, opens that chapter.
    openChapter(7);
}

// What was typed was the bare word; the clipboard must receive the selected text with its marks.
// Clearing the clipboard first keeps an earlier copy from passing the check.
void TestBook::copyPutsTheSelectionOnTheClipboard()
{
    show();
    openChapter(5);
    bookf->Edit1->setText(QStringLiteral("الحمد"));
    bookf->Button2Click();
    QGuiApplication::clipboard()->clear();
    bookf->N1->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), VowelledWord);
}

void TestBook::printWithoutDefaultPrinter()
{
    // With a default printer the click would send a chapter to paper, so the test runs only where
    // there is none.
    if (!QPrinterInfo::defaultPrinter().isNull())
        QSKIP("a default printer is set up here");
    show();
    openChapter(1);
    QTest::mouseClick(bookf->Label5, Qt::LeftButton);
    QCOMPARE(errors_, QStringList {QStringLiteral("There is no default printer currently selected")});
    errors_.clear();
    QVERIFY(bookf->Visible());
}

void TestBook::printGoesOutWithRectangleAndTitle_data()
{
    QTest::addColumn<int>("chapter");
    QTest::newRow("empty view") << 0;
    QTest::newRow("chapter 10") << 10;
}

// Prints into a PDF through a printer lent to the reader, then lays the same document out on a
// second printer with the same settings and rectangle. The page count that printDocument returns
// there must equal the pages counted in the file.
void TestBook::printGoesOutWithRectangleAndTitle()
{
    QFETCH(int, chapter);
    show();
    if (chapter == 0)
        bookf->RichEdit1->setRichDocument({});
    else
        openChapter(chapter);
    const QString pdf = scratch_->filePath(QStringLiteral("out.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    preparePdf(printer, pdf);
    bookf->setPrinter(&printer);
    QTest::mouseClick(bookf->Label5, Qt::LeftButton);
    // The printer is a local object and the reader keeps its address, so it is taken back right
    // after the click, before a failing check can leave the function.
    bookf->setPrinter(nullptr);

    const QRect rect = bookf->RichEdit1->PageRect();
    QCOMPARE(rect.left(), 100);
    QCOMPARE(rect.top(), 100);
    // Compared as left plus width because QRect::right() is one less. The rectangle is thus 4200
    // wide and 6300 high.
    QCOMPARE(rect.left() + rect.width(), 4300);
    QCOMPARE(rect.top() + rect.height(), 6400);
    QCOMPARE(printer.docName(), QStringLiteral("print"));

    // The same document on a second printer with that rectangle gives the page count.
    QPrinter again(QPrinter::HighResolution);
    preparePdf(again, scratch_->filePath(QStringLiteral("again.pdf")));
    const int pages = printDocument(bookf->RichEdit1->model().document(), rect, QStringLiteral("x"), again);
    QCOMPARE(pdfPageCount(pdf), pages);
    // An empty document still gives one page, not none.
    if (chapter == 0)
        QCOMPARE(pages, 1);
    else
        QVERIFY(pages > 1);
}

// Each keyboard way is checked for the effect that its mouse counterpart has; Esc is tried in an
// ordinary showing and then in a modal one.
void TestBook::keyboardCloseFindBoxAndPrint()
{
    show();
    openChapter(2);
    bookf->RichEdit1->SetFocus();
    bookf->Edit1->setText(Word);
    // Ctrl+F from the text: into the box, its word ready to be typed over.
    QTest::keyClick(bookf->RichEdit1, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), bookf->Edit1);
    QCOMPARE(bookf->Edit1->selectedText(), Word);

    // Space on the print hotspot prints, as a click does.
    if (QPrinterInfo::defaultPrinter().isNull()) {
        bookf->Label5->setFocus(Qt::TabFocusReason);
        QTest::keyClick(bookf->Label5, Qt::Key_Space);
        QCOMPARE(errors_, QStringList {QStringLiteral("There is no default printer currently selected")});
        errors_.clear();
    }

    // Esc closes, from any control, as the close hotspot does.
    bookf->ListBox1->setFocus();
    QTest::keyClick(bookf->ListBox1, Qt::Key_Escape);
    QVERIFY(!bookf->Visible());
    bool escaped = false;
    // ShowModal does not return until the window closes, so the key is queued beforehand and is
    // sent from inside the modal loop. The flag shows that the window really was modal then.
    QTimer::singleShot(0, bookf, [&] {
        escaped = bookf->Modal();
        QTest::keyClick(bookf->Edit1, Qt::Key_Escape);
    });
    bookf->ShowModal();
    QVERIFY(escaped);
    QVERIFY(!bookf->Visible());
}

void TestBook::closeAndMinimiseHotspots_data()
{
    QTest::addColumn<QString>("hotspot");
    QTest::addColumn<bool>("modal");
    QTest::addColumn<bool>("closes");
    QTest::newRow("close") << QStringLiteral("Label1") << false << true;
    QTest::newRow("back") << QStringLiteral("Label3") << false << true;
    QTest::newRow("close, modal") << QStringLiteral("Label1") << true << true;
    QTest::newRow("back, modal") << QStringLiteral("Label3") << true << true;
    QTest::newRow("minimise") << QStringLiteral("Label2") << false << false;
}

// Label1 and Label3 must close the window in both kinds of showing, while Label2 minimises it and
// keeps it open.
void TestBook::closeAndMinimiseHotspots()
{
    QFETCH(QString, hotspot);
    QFETCH(bool, modal);
    QFETCH(bool, closes);
    auto* spot = bookf->findChild<Hotspot*>(hotspot);
    QVERIFY(spot);
    if (modal) {
        bool clicked = false;
        // Queued before ShowModal for the same reason as in the keyboard test: the call blocks
        // until the click has closed the window.
        QTimer::singleShot(0, bookf, [&] {
            clicked = bookf->Visible() && bookf->Modal();
            QTest::mouseClick(spot, Qt::LeftButton);
        });
        bookf->ShowModal();
        QVERIFY(clicked);
        QVERIFY(!bookf->Visible());
        return;
    }
    show();
    QTest::mouseClick(spot, Qt::LeftButton);
    if (closes) {
        QVERIFY(!bookf->Visible());
        return;
    }
    // Minimising takes down the application as a whole, so the window below must go with the
    // reader.
    QVERIFY(Application::minimized());
    QVERIFY(bookf->windowState().testFlag(Qt::WindowMinimized));
    QVERIFY(standIn->windowState().testFlag(Qt::WindowMinimized));
    // Both windows are brought back, or the following tests would start with a minimised main
    // window.
    bookf->setWindowState(Qt::WindowNoState);
    QTRY_VERIFY(!Application::minimized());
    standIn->setWindowState(Qt::WindowNoState);
}

void TestBook::hotspotsSetTheWindowCursor_data()
{
    QTest::addColumn<QString>("hotspot");
    for (const char* name : {"Label1", "Label2", "Label3", "Label4", "Label5"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Calls the handlers directly, so the window need not be shown and no real pointer is involved.
void TestBook::hotspotsSetTheWindowCursor()
{
    QFETCH(QString, hotspot);
    auto* spot = bookf->findChild<Hotspot*>(hotspot);
    QVERIFY(spot && spot->OnMouseMove && spot->OnMouseLeave);
    bookf->SetCursor(crDefault);
    spot->OnMouseMove();
    QCOMPARE(bookf->GetCursor(), crHandPoint);
    // The hand belongs to the window as a whole; a cursor set on the hotspot itself would turn
    // this attribute on.
    QVERIFY(!spot->testAttribute(Qt::WA_SetCursor));
    spot->OnMouseLeave();
    QCOMPARE(bookf->GetCursor(), crDefault);
}

// The marks are the view's extra selections, which Qt paints without changing the document. Start
// and end are converted separately, so the length too is in CR LF terms.
QList<QPair<int, int>> TestBook::drawnMarks() const
{
    QList<QPair<int, int>> marks;
    for (const QTextEdit::ExtraSelection& mark : bookf->RichEdit1->extraSelections()) {
        const int start = bookf->RichEdit1->fromDocumentPosition(mark.cursor.selectionStart());
        const int end = bookf->RichEdit1->fromDocumentPosition(mark.cursor.selectionEnd());
        marks.append({start, end - start});
    }
    return marks;
}

// The text box as the user sees it, without the caret: the focus is in the search box.
QImage TestBook::viewPicture()
{
    bookf->Edit1->setFocus();
    // Paints at once, so a pending update is carried out before the picture is taken.
    bookf->RichEdit1->viewport()->repaint();
    return bookf->RichEdit1->viewport()->grab().toImage();
}

// Prints through the hotspot into a file and returns its text. The file of an earlier call is
// removed first, so a print that wrote nothing cannot pass off the old text as its own.
QString TestBook::printedText()
{
    const QString pdf = scratch_->filePath(QStringLiteral("printed.pdf"));
    QFile::remove(pdf);
    QPrinter printer(QPrinter::HighResolution);
    preparePdf(printer, pdf);
    bookf->setPrinter(&printer);
    QTest::mouseClick(bookf->Label5, Qt::LeftButton);
    bookf->setPrinter(nullptr);
    return pdfText(pdf);
}

// Writes a user-dirs.dirs file and points XDG_CONFIG_HOME at its folder, which is where
// QStandardPaths looks up the documents folder. The documents folder itself is not created, and an
// empty string means that the file could not be written. The variable keeps its value after the
// test.
QString TestBook::useDocumentsFolder(const QString& name)
{
    const QString config = home_.filePath(QStringLiteral("config"));
    QString documents = home_.filePath(name);
    QDir().mkpath(config);
    QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
    if (!dirs.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    dirs.write("XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(documents) + "\"\n");
    dirs.close();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    return documents;
}

// Goes the way of a user who opens a hit from the search window. The five places must be marked as
// (0, 3), (8, 3), (40, 3), (68, 3) and (83, 3), and the third of them must also be the selection.
void TestBook::openedHitMarksEveryPlace()
{
    const QString text = plainText(WordChapter);
    const QList<int> places = occurrences(text, Word);
    QVERIFY(places.size() >= 3);
    searchf->Edit1->setText(Word);
    searchf->SearchAllChapters();
    QList<int> lines;
    for (int k = 0; k < searchf->ListBox1->Count(); ++k) {
        // Line k of the result list belongs to SearchResults[k], so the index found here can be
        // used to select the line.
        if (search::SearchResults[size_t(k)].ChapterNo == 3)
            lines << k;
    }
    QCOMPARE(lines.size(), places.size());

    // The middle one of the chapter's places, opened as a double-click opens it, from the
    // window below the reader.
    standIn->activateWindow();
    QTRY_COMPARE(QGuiApplication::focusWindow(), standIn->windowHandle());
    searchf->ListBox1->SetItemIndex(lines[2]);
    searchf->ListBox1DblClick();
    QVERIFY(QTest::qWaitForWindowExposed(bookf));
    QVERIFY(QTest::qWaitForWindowActive(bookf));
    QCOMPARE(bookf->RichEdit1->Text(), text);
    QList<QPair<int, int>> expected;
    for (const int at : places)
        expected.append({at, int(Word.size())});
    QCOMPARE(drawnMarks(), expected);
    QCOMPARE(int(bookf->RichEdit1->markedHits().size()), places.size());
    // The hit is the selection, in the model and on the screen, as without the marks.
    QCOMPARE(bookf->RichEdit1->SelStart(), places[2]);
    QCOMPARE(bookf->RichEdit1->SelLength(), int(Word.size()));
    const QTextCursor shown = bookf->RichEdit1->textCursor();
    QCOMPARE(bookf->RichEdit1->fromDocumentPosition(shown.selectionStart()), places[2]);
    QCOMPARE(shown.selectedText(), Word);
    QCOMPARE(QApplication::focusWidget(), bookf->RichEdit1);
    // The showing emptied the reader's box; the marks are the search's and stay.
    QVERIFY(bookf->Edit1->text().isEmpty());
    QCOMPARE(drawnMarks(), expected);
    // Drawn under the text, never written into it: no character of the document has a
    // background of its own.
    QCOMPARE(bookf->RichEdit1->model().text(), referenceText(3));
    // Visits each run of characters in each paragraph, since a background written into the text
    // would be a property of such a run.
    for (QTextBlock block = bookf->RichEdit1->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            QVERIFY(!it.fragment().charFormat().hasProperty(QTextFormat::BackgroundBrush));
    }

    // Loading chapter 2 has to remove both the drawn marks and the list behind them.
    clickLine(1);
    QCOMPARE(bookf->RichEdit1->Text(), referenceText(2));
    QVERIFY(drawnMarks().isEmpty());
    QVERIFY(bookf->RichEdit1->markedHits().empty());
}

// Follows the marks through their life: none while the text is just entered, the whole set at the
// first find, the same set at the next, gone after typing in the box or after a change of chapter.
void TestBook::findNextMarksItsOwnText()
{
    show();
    openChapter(3);
    const QList<int> places = occurrences(plainText(WordChapter), Word);
    QList<QPair<int, int>> expected;
    for (const int at : places)
        expected.append({at, int(Word.size())});
    bookf->Edit1->setText(Word);
    QVERIFY(drawnMarks().isEmpty());
    bookf->Button2Click();
    QCOMPARE(drawnMarks(), expected);
    bookf->Button2Click();
    QCOMPARE(bookf->RichEdit1->SelStart(), places[1]);
    QCOMPARE(drawnMarks(), expected);

    // Drawn with the view's focus and without it: the cream of the box shows the mark's colour.
    const QRgb markColour = RichTextView::hitMarkColor().rgb();
    // Counts the pixels that have exactly the mark's colour. The top byte is masked off because an
    // RGB32 picture has no meaningful alpha.
    auto markPixels = [&] {
        const QImage picture = viewPicture().convertToFormat(QImage::Format_RGB32);
        int n = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                n += (picture.pixel(x, y) & 0xFFFFFF) == (markColour & 0xFFFFFF);
        return n;
    };
    QVERIFY(markPixels() > 100);

    // Typing in the box takes them away; a find marks the new text's places.
    QTest::keyClick(bookf->Edit1, Qt::Key_End);
    QTest::keyClick(bookf->Edit1, 'h'); // ا by the Arabic key map
    QCOMPARE(bookf->Edit1->text(), Word + QStringLiteral("ا"));
    QVERIFY(drawnMarks().isEmpty());
    QCOMPARE(markPixels(), 0);
    bookf->Edit1->setText(QStringLiteral("على"));
    // The selection is at 8 by now, and على stands at 4. Without going back to the top the find
    // would start behind it and miss it.
    bookf->RichEdit1->SetSelStart(0);
    bookf->Button2Click();
    QCOMPARE(drawnMarks(),
             (QList<QPair<int, int>> {{int(plainText(WordChapter).indexOf(QStringLiteral("على"))), 3}}));
    // A find that finds nothing leaves them as they are.
    MessageWatcher messages;
    // The word occurs once, so going on from it finds nothing more, and the mark at 4 must remain.
    bookf->Button2Click();
    QCOMPARE(messages.texts, QStringList {NoResults});
    QCOMPARE(drawnMarks().size(), 1);
    // Another chapter takes them away.
    clickLine(4);
    QVERIFY(drawnMarks().isEmpty());
}

// Marks from a find in the reader end with that showing, because the next one empties the box.
// Marks requested by the search window appear at the next showing even though the box is empty
// then, and are gone at the one after.
void TestBook::marksGoWithTheBoxOnEveryShowing()
{
    show();
    openChapter(3);
    const QList<int> places = occurrences(plainText(WordChapter), Word);
    bookf->Edit1->setText(Word);
    bookf->Button2Click();
    QCOMPARE(drawnMarks().size(), places.size());
    close();
    // Shown again, from the main menu: the box is empty, and so is the text of marks.
    show();
    QVERIFY(bookf->Edit1->text().isEmpty());
    QVERIFY(drawnMarks().isEmpty());
    QVERIFY(bookf->RichEdit1->markedHits().empty());
    close();

    // The marks the search window puts on a hit it opens are for that showing alone.
    bookf->markHitsForShowing(Word);
    show();
    QVERIFY(bookf->Edit1->text().isEmpty());
    QCOMPARE(drawnMarks().size(), places.size());
    close();
    show();
    QVERIFY(drawnMarks().isEmpty());
}

// Hiding the marks may change the screen and the print, but not the text, the positions, the
// clipboard or the search. look() takes the same readings before, during and after, and these are
// compared.
void TestBook::vowelMarksHiddenAndShown()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext is not installed");
    show();
    openChapter(5);
    const QString text = bookf->RichEdit1->Text();
    // The fixture has 14 of them, all in its second paragraph.
    QVERIFY(vowelMarks(text) > 10);
    // Recorded because hiding must keep the number of characters; the conversion between text and
    // document positions rests on that.
    const int documentLength = bookf->RichEdit1->document()->characterCount();

    struct Seen {
        QString modelText;
        int selStart, selLength;
        QString clipboard;
        QString clipboardHtmlText;
        QString printed;
    };
    // Finds the word from the top, copies it and prints the chapter, in that order. It leaves the
    // word selected and marked, which later steps use.
    auto look = [&] {
        Seen seen;
        seen.modelText = bookf->RichEdit1->model().document().text();
        bookf->RichEdit1->SetSelStart(0);
        bookf->Edit1->setText(QStringLiteral("الحمد"));
        bookf->Button2Click();
        seen.selStart = bookf->RichEdit1->SelStart();
        seen.selLength = bookf->RichEdit1->SelLength();
        QGuiApplication::clipboard()->clear();
        bookf->N1->trigger();
        seen.clipboard = QGuiApplication::clipboard()->text();
        // The formatted version on the clipboard is read as well, since a program that pastes rich
        // text would take that one.
        seen.clipboardHtmlText =
            QTextDocumentFragment::fromHtml(QGuiApplication::clipboard()->mimeData()->html()).toPlainText();
        // And what printing puts on paper.
        seen.printed = printedText();
        return seen;
    };

    const Seen before = look();
    QCOMPARE(before.clipboard, VowelledWord);
    QCOMPARE(before.clipboardHtmlText, VowelledWord);
    QVERIFY(vowelMarks(before.printed) > 0);
    // Drops the selection so that its highlight is not in the picture. The mark of the last find
    // is still there, and is so again when the pictures are compared at the end.
    bookf->RichEdit1->SetSelStart(0);
    const QImage shownPicture = viewPicture();

    // Ctrl+H from the text.
    bookf->RichEdit1->setFocus();
    QTest::keyClick(bookf->RichEdit1, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(bookf->RichEdit1->vowelMarksHidden());
    QCOMPARE(bookf->N2->text(), QStringLiteral("إظهار التشكيل"));
    // Drawn as nothing: the view's document holds stand-ins, one for one.
    QCOMPARE(vowelMarks(bookf->RichEdit1->document()->toPlainText()), 0);
    QCOMPARE(bookf->RichEdit1->document()->characterCount(), documentLength);
    bookf->RichEdit1->SetSelStart(0);
    const QImage hiddenPicture = viewPicture();
    QCOMPARE(hiddenPicture.size(), shownPicture.size());
    QVERIFY(hiddenPicture != shownPicture);

    const Seen hidden = look();
    QCOMPARE(hidden.modelText, before.modelText);
    QCOMPARE(bookf->RichEdit1->Text(), text);
    QCOMPARE(hidden.selStart, before.selStart);
    QCOMPARE(hidden.selLength, before.selLength);
    // The selection on the screen must sit on the same document positions too, not just in the
    // numbers the view reports.
    QCOMPARE(bookf->RichEdit1->textCursor().selectionStart(),
             bookf->RichEdit1->toDocumentPosition(before.selStart));
    QCOMPARE(hidden.clipboard, before.clipboard);
    QCOMPARE(hidden.clipboardHtmlText, before.clipboardHtmlText);
    // The control's own copy (Ctrl+C in the text) carries the marks as well.
    bookf->RichEdit1->setFocus();
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(bookf->RichEdit1, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), VowelledWord);
    // The print shows what the view shows: the same words without their marks.
    auto words = [](QString printed) {
        printed = printed.normalized(QString::NormalizationForm_KC);
        printed.removeIf([](QChar c) { return c.category() == QChar::Other_Format || isVowelMark(c); });
        return printed.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    };
    QCOMPARE(vowelMarks(hidden.printed), 0);
    QCOMPARE(words(hidden.printed), words(before.printed));

    // The search window's hits are those of the marked text.
    searchf->Edit1->setText(QStringLiteral("الحمد"));
    searchf->SearchAllChapters();
    bool found = false;
    for (int k = 0; k < searchf->ListBox1->Count(); ++k) {
        const search::Tser_table& r = search::SearchResults[size_t(k)];
        if (r.ChapterNo == 5) {
            // Search and reader must agree on position and length, 23 and 8, though the reader is
            // hiding the marks at this moment.
            QCOMPARE(r.FoundStart, before.selStart);
            QCOMPARE(r.FoundLength, before.selLength);
            found = true;
        }
    }
    QVERIFY(found);

    // The menu's second item shows them again, whatever has the focus.
    bookf->N2->trigger();
    QVERIFY(!bookf->RichEdit1->vowelMarksHidden());
    QCOMPARE(bookf->N2->text(), QStringLiteral("إخفاء التشكيل"));
    // The Qt document has a single line feed for a break where Text() has CR LF, so one is turned
    // into the other before comparing.
    QCOMPARE(bookf->RichEdit1->document()->toPlainText(),
             QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    bookf->RichEdit1->SetSelStart(0);
    QCOMPARE(viewPicture(), shownPicture);
    const Seen after = look();
    QCOMPARE(after.printed, before.printed);
    QCOMPARE(after.clipboard, before.clipboard);

    // Ctrl+H from the box hides them, and again shows them.
    bookf->Edit1->setFocus();
    const QString typed = bookf->Edit1->text();
    // Set up before the keys, as it has to hear both announcements.
    qunut::test::AnnouncementSpy spy;
    QTest::keyClick(bookf->Edit1, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(bookf->RichEdit1->vowelMarksHidden());
    QTest::keyClick(bookf->Edit1, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(!bookf->RichEdit1->vowelMarksHidden());
    // The shortcut must act on the view alone and leave what was typed in the box.
    QCOMPARE(bookf->Edit1->text(), typed);
    // Each change is said, and the focus stays in the box.
    QCOMPARE(spy.said, (QStringList {QStringLiteral("التشكيل مخفي"), QStringLiteral("التشكيل ظاهر")}));
    QCOMPARE(bookf->focusWidget(), bookf->Edit1);
}

void TestBook::vowelMarksChoiceHoldsForEveryChapter()
{
    show();
    openChapter(5);
    bookf->N2Click();
    QVERIFY(bookf->RichEdit1->vowelMarksHidden());
    // The book's own chapter 2 is vowelled throughout.
    openChapter(2);
    // Text() still returns the marks, while the document that is drawn has none of them.
    QVERIFY(vowelMarks(bookf->RichEdit1->Text()) > 100);
    QCOMPARE(vowelMarks(bookf->RichEdit1->document()->toPlainText()), 0);
    // Closed and opened again: still hidden.
    close();
    show();
    QVERIFY(bookf->RichEdit1->vowelMarksHidden());
    QCOMPARE(vowelMarks(bookf->RichEdit1->document()->toPlainText()), 0);
    // A selection made by the mouse keeps a letter's hidden marks with it.
    const QString text = bookf->RichEdit1->Text();
    // Index of the first mark in the text, searched from the second character on so that a letter
    // stands before it.
    const int marked = int(std::find_if(text.begin() + 1, text.end(), isVowelMark) - text.begin());
    QTextCursor cursor(bookf->RichEdit1->document());
    cursor.setPosition(bookf->RichEdit1->toDocumentPosition(marked - 3));
    // Ends the selection right behind the letter, which on the screen is its end, with the hidden
    // mark just outside. SelLength must take the mark in: if the letter has one mark, the end is
    // marked + 1, and with a shadda and a vowel it is marked + 2.
    cursor.setPosition(bookf->RichEdit1->toDocumentPosition(marked), QTextCursor::KeepAnchor);
    bookf->RichEdit1->setTextCursor(cursor);
    const int end = bookf->RichEdit1->SelStart() + bookf->RichEdit1->SelLength();
    QVERIFY(end > marked);
    QVERIFY(!isVowelMark(text[end]));
    // Showing them again must bring back the full number of marks, not only those that have been
    // on the screen.
    bookf->N2Click();
    QCOMPARE(vowelMarks(bookf->RichEdit1->document()->toPlainText()), vowelMarks(text));
}

// Saves a chapter twice by key and by menu, and compares the result with what the print hotspot
// gives for the same chapter. The folder does not exist at first, so the save has to create it,
// and an empty view must not even do that.
void TestBook::chapterSavedAsPdf()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext is not installed");
    const QString documents = useDocumentsFolder(QStringLiteral("Documents-saved"));
    QCOMPARE(documentsFolder(), documents);
    QVERIFY(!QFile::exists(documents));
    show();
    // Nothing of the book's in the view: nothing to save.
    bookf->RichEdit1->setRichDocument({});
    QCOMPARE(bookf->shownChapter(), 0);
    QTest::keyClick(bookf->RichEdit1, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(!QFile::exists(documents));
    openChapter(3);
    QCOMPARE(bookf->shownChapter(), 3);
    // The catalogue counts from 0, so entry 2 is chapter 3; its title is the file's name.
    const QString title = content::chapters()[2].readerTitle.toString();

    MessageWatcher messages;
    QTest::keyClick(bookf->RichEdit1, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    const QString first = documents + QStringLiteral("/") + title + QStringLiteral(".pdf");
    QCOMPARE(filesIn(documents), QStringList {title + QStringLiteral(".pdf")});
    // The path stays one left-to-right piece, its leading "/" in front, inside the sentence.
    QCOMPARE(messages.texts,
             QStringList {QStringLiteral("تم حفظ الفصل في الملف:\n\u2068") + first + QChar(0x2069)});

    // The chapter's words, laid out as the print job lays them out.
    const QStringList words = pdfWords(first);
    for (const QString& word :
         plainText(WordChapter).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        // The font joins lam and alef into one glyph, which the PDF text gives as its parts.
        if (!word.contains(QStringLiteral("لا")) && !word.contains(QStringLiteral("الله")))
            QVERIFY2(words.contains(word), qPrintable(word));
    }
    const QString printedPdf = scratch_->filePath(QStringLiteral("printed.pdf"));
    {
        // The inner block destroys the printer before the file is read for the comparison.
        QPrinter printer(QPrinter::HighResolution);
        preparePdf(printer, printedPdf);
        bookf->setPrinter(&printer);
        bookf->Label5Click();
        bookf->setPrinter(nullptr);
    }
    QCOMPARE(pdfText(first), pdfText(printedPdf));
    QCOMPARE(pdfPageCount(first), pdfPageCount(printedPdf));

    // Saved again, by the menu's third item: a number is added, the first stays as it was.
    const QByteArray firstBytes = fileBytes(first);
    bookf->N3->trigger();
    const QString second = title + QStringLiteral(" (2).pdf");
    // Sorted by name, the space before "(2)" comes ahead of the full stop, so the second file is
    // listed first.
    QCOMPARE(filesIn(documents),
             (QStringList {title + QStringLiteral(" (2).pdf"), title + QStringLiteral(".pdf")}));
    QCOMPARE(messages.texts.last(), pdfSavedMessage(documents + QStringLiteral("/") + second));
    QCOMPARE(fileBytes(first), firstBytes);
    QCOMPARE(pdfText(documents + QStringLiteral("/") + second), pdfText(first));
    QCOMPARE(messages.texts.size(), 2);
}

void TestBook::pdfWriteFailureLeavesNoFile_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("read-only documents folder") << true;
    QTest::newRow("the disk fills while it is written") << false;
}

// Makes the save fail in one of two ways, then checks for one report, no message of success and no
// file, not even a partial or hidden one. After the obstacle is gone, the same key must work.
void TestBook::pdfWriteFailureLeavesNoFile()
{
    QFETCH(bool, readOnly);
    const QString documents = useDocumentsFolder(readOnly ? QStringLiteral("Documents-readonly")
                                                          : QStringLiteral("Documents-full"));
    // Created here, because permissions can be taken only from a folder that exists.
    QVERIFY(QDir().mkpath(documents));
    show();
    openChapter(3);
    MessageWatcher messages;
    {
        // One of the two is created, according to the row. Both end with the block, so the later
        // steps, the second save among them, run without restrictions.
        std::unique_ptr<PermissionsApply> permissions;
        std::unique_ptr<FileSizeLimit> limit;
        if (readOnly) {
            QVERIFY(QFile::setPermissions(documents, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            permissions = std::make_unique<PermissionsApply>();
            // Shows that the folder really refuses a new file. Otherwise the save would succeed
            // and the failure would be blamed on the wrong thing.
            QFile probe(documents + QStringLiteral("/probe"));
            QVERIFY2(!probe.open(QIODevice::WriteOnly), "the folder is writable all the same");
        } else {
            // The limit has to be smaller than the finished PDF, so that the writing breaks off
            // part of the way through.
            limit = std::make_unique<FileSizeLimit>(4096);
        }
        QTest::keyClick(bookf->RichEdit1, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    }
    // Write permission comes back for the save below and for the temporary directory, which must
    // be able to delete its contents.
    QFile::setPermissions(documents,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(errors_, QStringList {pdfWriteFailedMessage(documents)});
    errors_.clear();
    QVERIFY(messages.texts.isEmpty());
    QCOMPARE(filesIn(documents), QStringList());
    QVERIFY(bookf->Visible());
    // Once the folder takes it, the same key saves.
    QTest::keyClick(bookf->RichEdit1, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(filesIn(documents),
             QStringList {content::chapters()[2].readerTitle.toString() + QStringLiteral(".pdf")});
}

// Supplies main() with a QApplication, which widgets need, and runs the slots of the class. The
// moc file is included below because the class with Q_OBJECT is defined in a source file, not in a
// header.
QTEST_MAIN(TestBook)
#include "tst_book.moc"
