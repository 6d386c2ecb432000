#include "DocumentFixtures.h"
#include "core/Error.h"
#include "reader/DocumentBuilder.h"
#include "reader/RichTextView.h"
#include "tests/common/AnnouncementSpy.h"
#include "tests/common/TextQueries.h"
#include "textlayout/Zoom.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QGlyphRun>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <limits>

using qunut::RichTextView;
namespace rtf = qunut::rtf;

Q_DECLARE_METATYPE(rtf::RichDocument)
Q_DECLARE_METATYPE(rtf::CharFormat)
Q_DECLARE_METATYPE(rtf::Paragraph)

namespace {

// What the rendered document holds for a stretch of the CR LF text.
QString asSelectedText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QString(QChar::ParagraphSeparator));
    text.replace(QChar(0x000B), QChar::LineSeparator);
    return text;
}

struct Word {
    int start;
    QString text;
};

// Letters with their marks, as a reader would pick words out of the text.
std::vector<Word> wordsOf(const QString& text)
{
    std::vector<Word> words;
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        while (i < n && !(text[i].isLetterOrNumber() && text[i] != QChar(0x0640)))
            ++i;
        const int start = i;
        while (i < n && (text[i].isLetterOrNumber() || text[i].isMark()))
            ++i;
        if (i > start)
            words.push_back({start, text.mid(start, i - start)});
    }
    return words;
}

int pdfPageCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QString pdf = QString::fromLatin1(file.readAll());
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    return int(pdf.count(page));
}

void preparePdf(QPrinter& printer, const QString& path)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setResolution(600);
    printer.setPageSize(QPageSize(QPageSize::A4));
}

QString runTool(const QString& tool, const QStringList& args)
{
    QProcess process;
    process.start(tool, args);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString mapFamily(const rtf::CharFormat& format)
{
    return qunut::mapFontFamilies(format).first();
}

const QString ChaptersDir = QStringLiteral(QUNUT_CHAPTERS_DIR);

// A window with a box above a view of two lines, so that the focus can leave the view.
struct BoxAndView {
    QWidget window;
    QLineEdit* box = new QLineEdit(&window);
    RichTextView* view = new RichTextView(&window);

    BoxAndView()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(box);
        layout->addWidget(view);
        window.resize(400, 300);
        view->setRichDocument(fixtures::document(
            {QStringLiteral("اللهم اهدني فيمن هديت"), QStringLiteral("وعافني فيمن عافيت")}));
    }
};

} // namespace

class TestRichTextView : public QObject {
    Q_OBJECT

private slots:
    void accessibleTextAnswersEveryQuery_data();
    void accessibleTextAnswersEveryQuery();
    void accessibleTextClampsQuietly();
    void positionMapping_data();
    void positionMapping();
    void paragraphsPastTheBlockCap();
    void selectionReachesWidget_data();
    void selectionReachesWidget();
    void widgetSelectionReachesModel();
    void doubleClickSelectsWord();
    void findSelectsWordInChapters();
    void findSelectsWordInDocument();
    void lazyRendering();
    void writableViewFollowsEdits();
    void loadFailureKeepsContent();
    void blockFormats_data();
    void blockFormats();
    void charFormats_data();
    void charFormats();
    void indentsAndSpacing();
    void readBack_data();
    void readBack();
    void exactLineSpacingOfTheLeastInt();
    void hideSelection();
    void selectionInTheFirstFrame_data();
    void selectionInTheFirstFrame();
    void copyToClipboard();
    void scrollCaret();
    void popupMenu();
    void printPages_data();
    void printPages();
    void printKeepsEveryLine();
    void printAtFixedResolution();
    void printInProgress();
    void printWithoutDefaultPrinter();
    void zoomScalesEveryText();
    void linesAsWideAsTheirSize_data();
    void linesAsWideAsTheirSize();
};

void TestRichTextView::positionMapping_data()
{
    QTest::addColumn<rtf::RichDocument>("document");
    const QString arabic = QStringLiteral("بسم الله الرحمن الرحيم");
    QTest::newRow("one paragraph") << fixtures::document({arabic});
    QTest::newRow("several paragraphs")
        << fixtures::document({arabic, QStringLiteral("اللهم اهدني"), QStringLiteral("فيمن هديت")});
    QTest::newRow("empty paragraphs")
        << fixtures::document({QStringLiteral(""), QStringLiteral("أول"), QStringLiteral(""),
                               QStringLiteral(""), QStringLiteral("آخر"), QStringLiteral("")});
    QTest::newRow("line breaks") << fixtures::document(
        {QStringLiteral("سطر\x000Bثان\x000B"), QStringLiteral("\x000B"), QStringLiteral("ثالث")});
    QTest::newRow("empty document") << fixtures::document({QStringLiteral("")});
    QTest::newRow("tabs and latin") << fixtures::document({QStringLiteral("a\tb"), QStringLiteral("c")},
                                                          false);
}

// A document of more paragraphs than the view makes blocks: the rest share the last block, each
// break a space, and every position still designates its own character.
void TestRichTextView::paragraphsPastTheBlockCap()
{
    constexpr int extra = 40;
    rtf::CharFormat bold;
    bold.bold = true;
    rtf::RichDocument document;
    for (int i = 0; i < qunut::MaxTextBlocks + extra; ++i)
        document.append(fixtures::paragraph(i % 3 ? QStringLiteral("p%1").arg(i) : QString(), false,
                                            i % 2 ? bold : rtf::CharFormat {}));
    RichTextView view;
    view.setRichDocument(document);
    view.show();
    QVERIFY(view.isRendered());
    const QTextDocument* rendered = view.document();
    QCOMPARE(rendered->blockCount(), qunut::MaxTextBlocks);
    const QString text = view.Text();
    QCOMPARE(rendered->characterCount() - 1, int(text.size()) - (qunut::MaxTextBlocks + extra - 1));
    // The paragraphs around the cap and all after it.
    const int from = int(text.indexOf(QStringLiteral("p%1").arg(qunut::MaxTextBlocks - 5)));
    QVERIFY(from > 0);
    const QChar separator(QChar::ParagraphSeparator);
    for (int p = from; p < text.size(); ++p) {
        const int q = view.toDocumentPosition(p);
        const QChar shown = rendered->characterAt(q);
        if (text[p] == u'\r' || text[p] == u'\n')
            QVERIFY2(shown == separator || shown == u' ', qPrintable(QStringLiteral("position %1").arg(p)));
        else
            QCOMPARE(shown, text[p]);
        const bool insideBreak = text[p] == u'\n';
        QCOMPARE(view.fromDocumentPosition(q), insideBreak ? p - 1 : p);
    }
    // A word found in the shared block is the one selected.
    const QString word = QStringLiteral("p%1").arg(qunut::MaxTextBlocks + extra - 3);
    const int at = view.FindText(word, 0, view.TextLength());
    QVERIFY(at > from);
    QCOMPARE(at, int(text.indexOf(word)));
    view.SetSelStart(at);
    view.SetSelLength(int(word.size()));
    QCOMPARE(view.textCursor().selectedText(), word);
    QCOMPARE(view.textCursor().block().blockNumber(), qunut::MaxTextBlocks - 1);
    // The shared block takes one format for all it was given, not one run a paragraph.
    int fragments = 0;
    for (auto it = rendered->lastBlock().begin(); !it.atEnd(); ++it)
        ++fragments;
    QCOMPARE(fragments, 1);
}

// Every CR LF position designates the same character in the rendered document, and the two
// mappings undo each other.
void TestRichTextView::positionMapping()
{
    QFETCH(rtf::RichDocument, document);
    RichTextView view;
    view.setRichDocument(document);
    view.show();
    QVERIFY(view.isRendered());
    const QTextDocument* rendered = view.document();
    const QString text = view.Text();
    const int documentLength = rendered->characterCount() - 1;
    QCOMPARE(documentLength, int(text.size()) - (document.paragraphCount() - 1));

    for (int p = 0; p <= text.size(); ++p) {
        const int q = view.toDocumentPosition(p);
        QVERIFY2(q >= 0 && q <= documentLength, qPrintable(QStringLiteral("position %1").arg(p)));
        if (p == text.size()) {
            QCOMPARE(q, documentLength);
        } else if (text[p] == u'\r' || text[p] == u'\n') {
            QCOMPARE(rendered->characterAt(q), QChar(QChar::ParagraphSeparator));
        } else {
            QCOMPARE(rendered->characterAt(q), asSelectedText(QString(text[p])).at(0));
        }
        const bool insideBreak = p > 0 && p < text.size() && text[p] == u'\n' && text[p - 1] == u'\r';
        QCOMPARE(view.fromDocumentPosition(q), insideBreak ? p - 1 : p);
    }
    for (int q = 0; q <= documentLength; ++q)
        QCOMPARE(view.toDocumentPosition(view.fromDocumentPosition(q)), q);
    // Out of range clamps to the ends.
    QCOMPARE(view.toDocumentPosition(-5), 0);
    QCOMPARE(view.toDocumentPosition(int(text.size()) + 7), documentLength);
}

void TestRichTextView::selectionReachesWidget_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("expectedStart");
    QTest::addColumn<int>("expectedLength");
    QTest::addColumn<QString>("selected");
    // Text: "ab" CR LF "cde" CR LF "" CR LF "f"  (positions: a0 b1 CR2 LF3 c4 d5 e6 CR7 LF8 CR9 LF10 f11)
    QTest::newRow("caret") << 5 << 0 << 5 << 0 << QStringLiteral("");
    QTest::newRow("inside a paragraph") << 4 << 2 << 4 << 2 << QStringLiteral("cd");
    QTest::newRow("over a break") << 1 << 4 << 1 << 4 << QStringLiteral("b\u2029c");
    QTest::newRow("over an empty paragraph") << 6 << 6 << 6 << 6 << QStringLiteral("e\u2029\u2029f");
    QTest::newRow("from inside a break") << 3 << 3 << 3 << 3 << QStringLiteral("\u2029cd");
    QTest::newRow("past the end") << 9 << 100 << 9 << 3 << QStringLiteral("\u2029f");
}

void TestRichTextView::selectionReachesWidget()
{
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(int, expectedStart);
    QFETCH(int, expectedLength);
    QFETCH(QString, selected);
    RichTextView view;
    view.setRichDocument(fixtures::document(
        {QStringLiteral("ab"), QStringLiteral("cde"), QStringLiteral(""), QStringLiteral("f")}, false));
    view.show();
    view.SetSelStart(start);
    QCOMPARE(view.SelStart(), start);
    QCOMPARE(view.SelLength(), 0);
    view.SetSelLength(length);
    QCOMPARE(view.SelStart(), expectedStart);
    QCOMPARE(view.SelLength(), expectedLength);
    const QTextCursor cursor = view.textCursor();
    QCOMPARE(cursor.selectedText(), selected);
    // The caret stands at the end of the selection.
    QCOMPARE(cursor.position(), cursor.selectionEnd());
    QCOMPARE(cursor.position(), view.toDocumentPosition(expectedStart + expectedLength));
}

void TestRichTextView::widgetSelectionReachesModel()
{
    RichTextView view;
    view.setRichDocument(fixtures::document(
        {QStringLiteral("ab"), QStringLiteral("cde"), QStringLiteral(""), QStringLiteral("f")}, false));
    view.show();
    // Selected backwards, from "f" up to "b", as a drag upwards does.
    QTextCursor cursor(view.document());
    cursor.setPosition(view.toDocumentPosition(11));
    cursor.setPosition(view.toDocumentPosition(1), QTextCursor::KeepAnchor);
    view.setTextCursor(cursor);
    QCOMPARE(view.SelStart(), 1);
    QCOMPARE(view.SelLength(), 10);
    // A click that empties the selection leaves a caret.
    cursor.setPosition(view.toDocumentPosition(5));
    view.setTextCursor(cursor);
    QCOMPARE(view.SelStart(), 5);
    QCOMPARE(view.SelLength(), 0);
}

void TestRichTextView::doubleClickSelectsWord()
{
    RichTextView view;
    view.resize(400, 200);
    view.setRichDocument(
        fixtures::document({QStringLiteral("alpha"), QStringLiteral("beta gamma delta")}, false));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const int gamma = int(view.Text().indexOf(QStringLiteral("gamma")));
    QTextCursor inside(view.document());
    inside.setPosition(view.toDocumentPosition(gamma + 2));
    const QPoint point = view.cursorRect(inside).center();
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, point);
    QCOMPARE(view.SelStart(), gamma);
    QCOMPARE(view.SelLength(), 5);
}

// Every chapter, many words: the CR LF position found by FindText selects exactly that text
// in the rendered chapter.
void TestRichTextView::findSelectsWordInChapters()
{
    int chapters = 0;
    for (int n = 1; n <= 10; ++n) {
        const QString path = ChaptersDir + QStringLiteral("/trial%1.rtf").arg(n);
        if (!QFile::exists(path))
            continue;
        ++chapters;
        RichTextView view;
        view.resize(711, 308);
        view.LoadFromFile(path);
        view.show();
        const QString text = view.Text();
        const std::vector<Word> words = wordsOf(text);
        QVERIFY2(words.size() > 50, qPrintable(path));
        const size_t step = std::max<size_t>(1, words.size() / 150);
        for (size_t k = 0; k < words.size(); k += step) {
            const Word& word = words[k];
            const QString where =
                QStringLiteral("chapter %1, word %2 at %3").arg(n).arg(word.text).arg(word.start);
            // The word's own place.
            view.SetSelStart(word.start);
            view.SetSelLength(int(word.text.size()));
            QVERIFY2(view.textCursor().selectedText() == word.text, qPrintable(where));
            // From the word's place, the find stops on the word itself.
            const int at = view.FindText(word.text, word.start, int(text.size()) - word.start);
            QVERIFY2(at == word.start, qPrintable(where));
            // The first occurrence anywhere: the selection is that stretch of the text.
            const int first = view.FindText(word.text, 0, int(text.size()));
            QVERIFY2(first >= 0 && first <= word.start, qPrintable(where));
            QVERIFY2(view.lastFindLength() > 0, qPrintable(where));
            view.SetSelStart(first);
            view.SetSelLength(view.lastFindLength());
            QVERIFY2(view.textCursor().selectedText()
                         == asSelectedText(text.mid(first, view.lastFindLength())),
                     qPrintable(where));
        }
    }
    if (chapters == 0)
        QSKIP("no chapter documents in the source tree");
}

void TestRichTextView::findSelectsWordInDocument()
{
    RichTextView view;
    view.setRichDocument(
        fixtures::document({QStringLiteral("فيمن هديت"), QStringLiteral(""),
                            QStringLiteral("وعافني\x000Bفيمن عافيت"), QStringLiteral("وتولني فيمن توليت")}));
    view.show();
    const QString text = view.Text();
    for (const Word& word : wordsOf(text)) {
        const int at = view.FindText(word.text, word.start, int(text.size()) - word.start);
        QCOMPARE(at, word.start);
        view.SetSelStart(at);
        view.SetSelLength(view.lastFindLength());
        QCOMPARE(view.textCursor().selectedText(), word.text);
    }
    // From the text's end nothing is found.
    QCOMPARE(view.FindText(QStringLiteral("فيمن"), int(text.size()), 0), -1);
}

void TestRichTextView::accessibleTextAnswersEveryQuery_data()
{
    QTest::addColumn<QStringList>("paragraphs");
    QTest::newRow("empty") << QStringList {};
    QTest::newRow("one") << QStringList {QStringLiteral("اللهم اهدني فيمن هديت")};
    QTest::newRow("empty line and line break")
        << QStringList {QStringLiteral("فيمن هديت"), QString(), QStringLiteral("وعافني\x000Bفيمن عافيت.")};
    QTest::newRow("wrapped") << QStringList {QStringLiteral("وتولني فيمن توليت ").repeated(20),
                                             QStringLiteral("آمين")};
}

void TestRichTextView::accessibleTextAnswersEveryQuery()
{
    QFETCH(QStringList, paragraphs);
    RichTextView view;
    view.resize(300, 200);
    view.setRichDocument(fixtures::document(paragraphs));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&view);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::EditableText);
    qunut::test::checkEveryQuery(iface->textInterface(), view.document()->toPlainText());
}

// Offsets past either end are clamped before they reach a cursor, which would warn for each.
void TestRichTextView::accessibleTextClampsQuietly()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("out of range")));
    RichTextView view;
    view.setRichDocument(fixtures::document({QStringLiteral("فيمن هديت"), QStringLiteral("وعافني")}));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&view)->textInterface();
    QVERIFY(text);
    const int n = text->characterCount();
    for (const int offset : {-100, -1, n, n + 1, n + 1000}) {
        text->setCursorPosition(offset);
        QVERIFY(text->cursorPosition() >= 0 && text->cursorPosition() <= n);
        text->setSelection(0, offset, -offset);
        text->addSelection(offset, n + 5);
        QVERIFY(text->characterRect(offset).isNull() || offset < n);
        text->scrollToSubstring(offset, offset + 10);
        int start = 0;
        int end = 0;
        text->selection(0, &start, &end);
        QVERIFY(start >= 0 && end <= n);
    }
    text->setCursorPosition(n + 3);
    QCOMPARE(text->cursorPosition(), n);
    QCOMPARE(view.textCursor().position(), n);
}

// A view that is never shown builds no QTextDocument; showing builds it once per content.
void TestRichTextView::lazyRendering()
{
    RichTextView view;
    view.setRichDocument(
        fixtures::document({QStringLiteral("اللهم اهدني فيمن هديت"), QStringLiteral("وعافني فيمن عافيت")}));
    QVERIFY(view.FindText(QStringLiteral("فيمن"), 0, view.TextLength()) > 0);
    view.SetSelStart(view.FindText(QStringLiteral("عافيت"), 0, view.TextLength()));
    view.SetSelLength(5);
    view.scrollCaret();
    view.SetFocus();
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    preparePdf(printer, dir.filePath(QStringLiteral("hidden.pdf")));
    view.Print(QStringLiteral("print"), printer);
    QCOMPARE(view.buildCount(), 0);
    QVERIFY(!view.isRendered());
    QVERIFY(view.document()->isEmpty());

    view.show();
    QCOMPARE(view.buildCount(), 1);
    QVERIFY(view.isRendered());
    QCOMPARE(view.textCursor().selectedText(), QStringLiteral("عافيت"));
    view.SetSelLength(2);
    view.hide();
    view.show();
    QCOMPARE(view.buildCount(), 1);

    // New content while shown is rendered at once; while hidden, at the next showing.
    view.setRichDocument(fixtures::document({QStringLiteral("جديد")}));
    QCOMPARE(view.buildCount(), 2);
    QCOMPARE(view.document()->toPlainText(), QStringLiteral("جديد"));
    view.hide();
    view.setRichDocument(fixtures::document({QStringLiteral("ثالث")}));
    QCOMPARE(view.buildCount(), 2);
    view.show();
    QCOMPARE(view.buildCount(), 3);
    QCOMPARE(view.document()->toPlainText(), QStringLiteral("ثالث"));
    QCOMPARE(view.SelStart(), 0);
    QCOMPARE(view.SelLength(), 0);
}

// Typing into a view made writable changes the model's text, so finding and positions follow.
void TestRichTextView::writableViewFollowsEdits()
{
    rtf::CharFormat heading;
    heading.fontName = QStringLiteral("Times New Roman");
    heading.bold = true;
    heading.halfPoints = 32;
    rtf::RichDocument document;
    document.append(fixtures::paragraph(QStringLiteral("ab"), false));
    document.append(fixtures::paragraph(QStringLiteral("cd"), false, heading));
    RichTextView view;
    view.setRichDocument(std::move(document));
    QVERIFY(view.ReadOnly());
    view.SetReadOnly(false);
    QVERIFY(!view.ReadOnly());
    view.show();
    view.SetSelStart(2);
    QTest::keyClicks(&view, QStringLiteral("xyz"));
    QCOMPARE(view.Text(), QStringLiteral("abxyz\r\ncd"));
    QCOMPARE(view.SelStart(), 5);
    QCOMPARE(view.FindText(QStringLiteral("cd"), 0, view.TextLength()), 7);
    QTest::keyClick(&view, Qt::Key_Return);
    QCOMPARE(view.Text(), QStringLiteral("abxyz\r\n\r\ncd"));
    QCOMPARE(view.SelStart(), 7);
    const rtf::CharFormat kept = view.model().document().paragraphs().back().runs.front().format;
    QVERIFY(kept.bold);
    QCOMPARE(kept.halfPoints, 32);
    QCOMPARE(mapFamily(kept), QStringLiteral("Noto Serif"));
    QCOMPARE(mapFamily(view.model().document().paragraphs().front().runs.front().format),
             QStringLiteral("Noto Sans"));
    // The edits do not count as new content: nothing is built again.
    QCOMPARE(view.buildCount(), 1);
    view.SetReadOnly(true);
    QTest::keyClicks(&view, QStringLiteral("q"));
    QCOMPARE(view.Text(), QStringLiteral("abxyz\r\n\r\ncd"));
}

void TestRichTextView::loadFailureKeepsContent()
{
    RichTextView view;
    view.setRichDocument(fixtures::document({QStringLiteral("باق")}));
    view.show();
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("none.rtf"));
    QString message;
    try {
        view.LoadFromFile(missing);
    } catch (const qunut::Error& error) {
        message = error.text();
    }
    QVERIFY2(message.startsWith(QStringLiteral("Cannot open file")), qPrintable(message));
    QCOMPARE(view.Text(), QStringLiteral("باق"));
    QCOMPARE(view.document()->toPlainText(), QStringLiteral("باق"));
}

void TestRichTextView::blockFormats_data()
{
    QTest::addColumn<int>("align");
    QTest::addColumn<bool>("rtl");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("direction");
    const int absolute = int(Qt::AlignAbsolute);
    QTest::newRow("right, rtl") << int(rtf::Align::Right) << true << (int(Qt::AlignRight) | absolute)
                                << int(Qt::RightToLeft);
    QTest::newRow("left, rtl") << int(rtf::Align::Left) << true << (int(Qt::AlignLeft) | absolute)
                               << int(Qt::RightToLeft);
    QTest::newRow("center, rtl") << int(rtf::Align::Center) << true << int(Qt::AlignHCenter)
                                 << int(Qt::RightToLeft);
    QTest::newRow("justify, rtl") << int(rtf::Align::Justify) << true << int(Qt::AlignJustify)
                                  << int(Qt::RightToLeft);
    QTest::newRow("left, ltr") << int(rtf::Align::Left) << false << (int(Qt::AlignLeft) | absolute)
                               << int(Qt::LeftToRight);
    QTest::newRow("right, ltr") << int(rtf::Align::Right) << false << (int(Qt::AlignRight) | absolute)
                                << int(Qt::LeftToRight);
}

void TestRichTextView::blockFormats()
{
    QFETCH(int, align);
    QFETCH(bool, rtl);
    QFETCH(int, alignment);
    QFETCH(int, direction);
    rtf::RichDocument document;
    document.append(fixtures::paragraph(QStringLiteral("first"), !rtl));
    rtf::Paragraph p = fixtures::paragraph(QStringLiteral("قال"), rtl);
    p.align = rtf::Align(align);
    document.append(p);
    RichTextView view;
    view.setRichDocument(std::move(document));
    view.show();
    const QTextBlockFormat format = view.document()->findBlockByNumber(1).blockFormat();
    QCOMPARE(int(format.alignment()), alignment);
    QCOMPARE(int(format.layoutDirection()), direction);
    QCOMPARE(int(view.document()->findBlockByNumber(0).blockFormat().layoutDirection()),
             int(rtl ? Qt::LeftToRight : Qt::RightToLeft));
}

void TestRichTextView::charFormats_data()
{
    QTest::addColumn<rtf::CharFormat>("format");
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<qreal>("points");

    rtf::CharFormat f;
    f.fontName = QStringLiteral("Simplified Arabic");
    f.halfPoints = 32;
    f.bold = true;
    f.hasColor = true;
    f.color = qRgb(0, 0, 0x80);
    QTest::newRow("heading") << f << QStringLiteral("Noto Naskh Arabic") << true << false << false
                             << QColor(QStringLiteral("#000080")) << 16.0;

    f = {};
    f.fontName = QStringLiteral("Arial");
    f.fontCharset = 178;
    f.halfPoints = 28;
    QTest::newRow("arabic charset") << f << QStringLiteral("Noto Naskh Arabic") << false << false << false
                                    << QColor() << 14.0;

    f = {};
    f.fontName = QStringLiteral("Times New Roman");
    f.italic = true;
    f.halfPoints = 24;
    QTest::newRow("times") << f << QStringLiteral("Noto Serif") << false << true << false << QColor() << 12.0;

    f = {};
    f.fontName = QStringLiteral("Courier New");
    f.underline = true;
    f.halfPoints = 20;
    QTest::newRow("courier") << f << QStringLiteral("Noto Sans Mono") << false << false << true << QColor()
                             << 10.0;

    f = {};
    f.fontName = QStringLiteral("MS Sans Serif");
    f.halfPoints = 17;
    f.hasColor = true;
    f.color = qRgb(0xff, 0, 0);
    QTest::newRow("window font") << f << QStringLiteral("Noto Sans") << false << false << false
                                 << QColor(Qt::red) << 8.5;
}

void TestRichTextView::charFormats()
{
    QFETCH(rtf::CharFormat, format);
    QFETCH(QString, family);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(bool, underline);
    QFETCH(QColor, color);
    QFETCH(qreal, points);
    rtf::RichDocument document;
    rtf::Paragraph p = fixtures::paragraph(QStringLiteral("مقدمة ثم نص"));
    p.runs = {{0, 5, format}, {5, 6, rtf::CharFormat {}}};
    document.append(p);
    RichTextView view;
    view.setRichDocument(std::move(document));
    view.show();

    const QTextBlock block = view.document()->firstBlock();
    const QTextFragment first = block.begin().fragment();
    QCOMPARE(first.text(), QStringLiteral("مقدمة"));
    const QTextCharFormat rendered = first.charFormat();
    QVERIFY(!rendered.fontFamilies().toStringList().isEmpty());
    QCOMPARE(rendered.fontFamilies().toStringList().first(), family);
    QCOMPARE(rendered.fontWeight() == QFont::Bold, bold);
    QCOMPARE(rendered.fontItalic(), italic);
    QCOMPARE(rendered.fontUnderline(), underline);
    QCOMPARE(rendered.fontPointSize(), points);
    if (color.isValid())
        QCOMPARE(rendered.foreground().color(), color);
    else
        QVERIFY(!rendered.hasProperty(QTextFormat::ForegroundBrush));
    // The run after it keeps its own (default) format.
    const QTextCharFormat next = (++block.begin()).fragment().charFormat();
    QCOMPARE(next.fontWeight(), int(QFont::Normal));
    QCOMPARE(next.fontPointSize(), 12.0);
}

void TestRichTextView::indentsAndSpacing()
{
    rtf::RichDocument document;
    rtf::Paragraph p = fixtures::paragraph(QStringLiteral("نص"));
    p.leftIndent = 1440;
    p.rightIndent = 720;
    p.firstIndent = 360;
    p.spaceBefore = 300;
    p.spaceAfter = 150;
    p.lineSpacing = 360;
    document.append(p);
    RichTextView view;
    view.setRichDocument(std::move(document));
    view.show();
    const QTextBlockFormat f = view.document()->firstBlock().blockFormat();
    QCOMPARE(f.leftMargin(), 96.0);
    QCOMPARE(f.rightMargin(), 48.0);
    QCOMPARE(f.textIndent(), 24.0);
    QCOMPARE(f.topMargin(), 20.0);
    QCOMPARE(f.bottomMargin(), 10.0);
    QCOMPARE(f.lineHeight(), 24.0);
    QCOMPARE(f.lineHeightType(), int(QTextBlockFormat::MinimumHeight));
}

void TestRichTextView::readBack_data()
{
    QTest::addColumn<QString>("fontName");
    QTest::addColumn<int>("charset");
    QTest::addColumn<int>("styleHint"); // -1: none set
    QTest::addColumn<QString>("readName");
    QTest::addColumn<int>("readCharset");

    QTest::newRow("arabic") << QStringLiteral("Simplified Arabic") << 0 << -1
                            << QStringLiteral("Simplified Arabic") << 178;
    QTest::newRow("arabic charset") << QStringLiteral("Arial") << 178 << -1
                                    << QStringLiteral("Simplified Arabic") << 178;
    QTest::newRow("times") << QStringLiteral("Times New Roman") << 0 << int(QFont::Serif)
                           << QStringLiteral("Times New Roman") << 0;
    QTest::newRow("courier") << QStringLiteral("Courier New") << 0 << int(QFont::TypeWriter)
                             << QStringLiteral("Courier New") << 0;
    QTest::newRow("window font") << QStringLiteral("MS Sans Serif") << 0 << int(QFont::SansSerif)
                                 << QStringLiteral("Noto Sans") << 0;
}

// A rendered document read back (as a writable view does) gives the document's own face names
// and its lengths in twips again.
void TestRichTextView::readBack()
{
    QFETCH(QString, fontName);
    QFETCH(int, charset);
    QFETCH(int, styleHint);
    QFETCH(QString, readName);
    QFETCH(int, readCharset);

    rtf::CharFormat format;
    format.fontName = fontName;
    format.fontCharset = charset;
    rtf::Paragraph p = fixtures::paragraph(QStringLiteral("نص"), true, format);
    p.leftIndent = 1440;
    p.rightIndent = 735;
    p.firstIndent = -360;
    p.spaceBefore = 300;
    p.spaceAfter = 150;
    rtf::RichDocument document;
    document.append(p);
    QTextDocument rendered;
    qunut::buildTextDocument(document, rendered);

    const QTextCharFormat cf = rendered.firstBlock().begin().fragment().charFormat();
    QCOMPARE(cf.hasProperty(QTextFormat::FontStyleHint), styleHint >= 0);
    if (styleHint >= 0)
        QCOMPARE(int(cf.fontStyleHint()), styleHint);

    const rtf::RichDocument back = qunut::readTextDocument(rendered);
    QCOMPARE(back.paragraphCount(), 1);
    const rtf::Paragraph q = back.paragraphs().front();
    QCOMPARE(q.runs.front().format.fontName, readName);
    QCOMPARE(q.runs.front().format.fontCharset, readCharset);
    QCOMPARE(q.leftIndent, 1440);
    QCOMPARE(q.rightIndent, 735);
    QCOMPARE(q.firstIndent, -360);
    QCOMPARE(q.spaceBefore, 300);
    QCOMPARE(q.spaceAfter, 150);
}

// A document built by other code than the reader may hold any int: the exact height of
// -2147483648 twips is taken without negating the int.
void TestRichTextView::exactLineSpacingOfTheLeastInt()
{
    rtf::Paragraph p;
    p.lineSpacing = std::numeric_limits<int>::min();
    const QTextBlockFormat f = qunut::toTextBlockFormat(p);
    QCOMPARE(f.lineHeightType(), int(QTextBlockFormat::FixedHeight));
    QCOMPARE(f.lineHeight(), 2147483648.0 / 15);
}

// The selection is drawn only while the view has the focus, unless HideSelection is off.
void TestRichTextView::hideSelection()
{
    BoxAndView parts;
    QWidget& window = parts.window;
    QLineEdit* box = parts.box;
    RichTextView* view = parts.view;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    QVERIFY(view->HideSelection());

    const QImage nothingSelected = view->grab().toImage();
    view->SetSelStart(2);
    view->SetSelLength(12);
    QCOMPARE(view->grab().toImage(), nothingSelected);

    view->SetHideSelection(false);
    QVERIFY(view->grab().toImage() != nothingSelected);

    view->SetHideSelection(true);
    view->SetFocus();
    QTRY_VERIFY(view->hasFocus());
    QVERIFY(view->grab().toImage() != nothingSelected);
    QCOMPARE(view->SelStart(), 2);
    QCOMPARE(view->SelLength(), 12);
}

void TestRichTextView::selectionInTheFirstFrame_data()
{
    QTest::addColumn<bool>("focusOnView");
    QTest::addColumn<bool>("hadFocus");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("its window's focus, the window not active yet") << true << false << true;
    QTest::newRow("the focus on the box") << false << false << false;
    QTest::newRow("had the focus, then its window went inactive") << true << true << false;
}

// A view with its window's focus draws the hidden selection at once, before the window manager
// activates the window and the focus arrives; otherwise it stays hidden.
void TestRichTextView::selectionInTheFirstFrame()
{
    QFETCH(bool, focusOnView);
    QFETCH(bool, hadFocus);
    QFETCH(bool, drawn);
    BoxAndView parts;
    QWidget& window = parts.window;
    QLineEdit* box = parts.box;
    RichTextView* view = parts.view;
    view->SetSelStart(2);
    view->SetSelLength(12);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    if (hadFocus) {
        view->SetFocus();
        QTRY_VERIFY(view->hasFocus());
    }
    // Another window takes the activation (as a window just mapped has none yet); the focus is
    // set in the inactive one.
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(!window.isActiveWindow());
    if (!hadFocus && focusOnView)
        view->SetFocus();
    else if (!hadFocus)
        box->setFocus();
    QCOMPARE(window.focusWidget() == view, focusOnView);
    QVERIFY(!view->hasFocus());

    const QRgb highlight = view->palette().color(QPalette::Active, QPalette::Highlight).rgb();
    const QImage frame = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int highlighted = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            highlighted += (frame.pixel(x, y) & 0xffffff) == (highlight & 0xffffff) ? 1 : 0;
    if (drawn)
        QVERIFY2(highlighted > 100, qPrintable(QString::number(highlighted)));
    else
        QCOMPARE(highlighted, 0);
}

void TestRichTextView::copyToClipboard()
{
    RichTextView view;
    view.setRichDocument(
        fixtures::document({QStringLiteral("أول"), QStringLiteral("ثان\x000Bثالث"), QStringLiteral("رابع")}));
    view.show();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("قديم"));
    view.SetSelStart(1);
    view.CopyToClipboard(); // nothing selected: the clipboard keeps what it had
    QCOMPARE(clipboard->text(), QStringLiteral("قديم"));

    view.SetSelLength(15); // "ول" CR LF "ثان" VT "ثالث" CR LF "ر"
    view.CopyToClipboard();
    QCOMPARE(clipboard->text(), QStringLiteral("ول\r\nثان\r\nثالث\r\nر"));
    const QMimeData* mime = clipboard->mimeData();
    QVERIFY(mime->hasHtml());
    const QString html = mime->html();
    for (const QString& part : {QStringLiteral("ول"), QStringLiteral("ثان"), QStringLiteral("ثالث")})
        QVERIFY2(html.contains(part), qPrintable(part));
    QVERIFY(!html.contains(QStringLiteral("رابع")));

    // A chapter's 14 pt pastes as 14 pt, without the stretch and spacing that make Qt draw it
    // exactly.
    rtf::CharFormat sized;
    sized.fontName = QStringLiteral("Simplified Arabic");
    sized.halfPoints = 28;
    rtf::RichDocument chapter;
    chapter.append(fixtures::paragraph(QStringLiteral("اللهم اهدني فيمن هديت"), true, sized));
    view.setRichDocument(chapter);
    (void)view.document()->documentLayout()->documentSize();
    QVERIFY(
        view.document()->firstBlock().begin().fragment().charFormat().hasProperty(QTextFormat::FontStretch));
    view.SetSelStart(0);
    view.SetSelLength(5);
    view.CopyToClipboard();
    const QString sizedHtml = clipboard->mimeData()->html();
    QVERIFY2(sizedHtml.contains(QStringLiteral("font-size:14pt")), qPrintable(sizedHtml));
    QVERIFY2(!sizedHtml.contains(QStringLiteral("letter-spacing")), qPrintable(sizedHtml));
}

void TestRichTextView::scrollCaret()
{
    QStringList lines;
    for (int i = 0; i < 80; ++i)
        lines << QStringLiteral("سطر رقم %1").arg(i);
    RichTextView view;
    view.resize(300, 120);
    view.setRichDocument(fixtures::document(lines));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.SetSelStart(int(view.Text().indexOf(QStringLiteral("رقم 77"))));
    QScrollBar* bar = view.verticalScrollBar();
    auto caretShown = [&view] { return view.viewport()->rect().contains(view.cursorRect().center()); };
    bar->setValue(0);
    QVERIFY(!caretShown());
    QCOMPARE(view.Perform(0x0400), 0); // another message: nothing moves
    QCOMPARE(bar->value(), 0);
    view.Perform(qunut::EM_SCROLLCARET);
    QVERIFY(caretShown());
    view.SetSelStart(0);
    bar->setValue(bar->maximum());
    QVERIFY(!caretShown());
    view.Perform(qunut::EM_SCROLLCARET);
    QVERIFY(caretShown());
}

void TestRichTextView::popupMenu()
{
    RichTextView view;
    view.setRichDocument(fixtures::document({QStringLiteral("نص")}));
    view.show();
    QMenu menu;
    menu.addAction(QStringLiteral("نسخ"));
    view.SetPopupMenu(&menu);
    int shown = 0;
    connect(&menu, &QMenu::aboutToShow, &menu, [&] {
        ++shown;
        QTimer::singleShot(0, &menu, &QMenu::close);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            view.viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(view.viewport(), &event);
    QCOMPARE(shown, 1);
}

void TestRichTextView::printPages_data()
{
    QTest::addColumn<rtf::RichDocument>("document");
    QTest::addColumn<int>("pages");
    QTest::newRow("empty view") << fixtures::document({QStringLiteral("")}) << 1;
    QTest::newRow("one line") << fixtures::document({QStringLiteral("سطر")}) << 1;
    // Each paragraph is followed by more space than a page holds: one page per paragraph.
    for (int n : {2, 3, 6}) {
        rtf::RichDocument d;
        for (int i = 0; i < n; ++i) {
            rtf::Paragraph p = fixtures::paragraph(QStringLiteral("صفحة %1").arg(i));
            p.spaceAfter = 16000; // 11.1 in; the page rectangle is 10.5 in high
            d.append(p);
        }
        QTest::addRow("%d paragraphs a page apart", n) << d << n;
    }
}

void TestRichTextView::printPages()
{
    QFETCH(rtf::RichDocument, document);
    QFETCH(int, pages);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.pdf"));
    RichTextView view;
    view.setRichDocument(document);
    view.SetPageRect(100, 100, 4300, 6400);
    QCOMPARE(view.PageRect(), QRect(100, 100, 4200, 6300));
    QPrinter printer(QPrinter::HighResolution);
    preparePdf(printer, path);
    view.Print(QStringLiteral("print"), printer);
    QCOMPARE(printer.docName(), QStringLiteral("print"));
    QCOMPARE(pdfPageCount(path), pages);
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (!pdfinfo.isEmpty()) {
        const QString info = runTool(pdfinfo, {path});
        QVERIFY(info.contains(QRegularExpression(QStringLiteral("Title:\\s+print\\n"))));
        QVERIFY(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages))));
    }
}

// A document of many pages: every line is printed once, none lost or repeated at a page end.
void TestRichTextView::printKeepsEveryLine()
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        QSKIP("pdftotext is not installed");
    QStringList lines;
    for (int i = 0; i < 150; ++i)
        lines << QStringLiteral("line%1").arg(i, 3, 10, QChar(u'0'));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.pdf"));
    RichTextView view;
    view.setRichDocument(fixtures::document(lines, false));
    view.SetPageRect(100, 100, 4300, 6400);
    QPrinter printer(QPrinter::HighResolution);
    preparePdf(printer, path);
    view.Print(QStringLiteral("print"), printer);
    QVERIFY(pdfPageCount(path) > 1);
    const QString text = runTool(pdftotext, {path, QStringLiteral("-")});
    for (const QString& line : lines)
        QVERIFY2(text.count(line) == 1, qPrintable(line));
}

// The reader's rectangle is 7 in wide at 600 dpi; a 1200 dpi printer taken at its own
// resolution made it 3.5 in. The words of a justified page must span the 7 in block.
void TestRichTextView::printAtFixedResolution()
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        QSKIP("pdftotext is not installed");
    QStringList words;
    for (int i = 0; i < 400; ++i)
        words << QStringLiteral("word%1").arg(i);
    rtf::Paragraph justified = fixtures::paragraph(words.join(u' '), false);
    justified.align = rtf::Align::Justify;
    rtf::RichDocument document;
    document.append(justified);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fixed.pdf"));
    RichTextView view;
    view.setRichDocument(document);
    view.SetPageRect(100, 100, 4300, 6400);
    QPrinter printer(QPrinter::HighResolution);
    preparePdf(printer, path);
    printer.setResolution(1200);
    view.Print(QStringLiteral("print"), printer);
    QCOMPARE(printer.resolution(), 600);

    const QString xhtml =
        runTool(pdftotext, {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                            QStringLiteral("-l"), QStringLiteral("1"), path, QStringLiteral("-")});
    static const QRegularExpression box(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"[\\d.]+\" xMax=\"([\\d.]+)\""));
    double left = 1e9;
    double right = -1e9;
    int count = 0;
    for (auto it = box.globalMatch(xhtml); it.hasNext(); ++count) {
        const auto m = it.next();
        left = std::min(left, m.captured(1).toDouble());
        right = std::max(right, m.captured(2).toDouble());
    }
    QVERIFY2(count > 100, qPrintable(xhtml.left(400)));
    // PDF units are points; the printable area's corner adds the printer's small margin.
    QVERIFY2(right - left >= 6.5 * 72, qPrintable(QStringLiteral("%1 in wide").arg((right - left) / 72)));
    QVERIFY2(right - left <= 7.0 * 72 + 1, qPrintable(QStringLiteral("%1 in wide").arg((right - left) / 72)));
}

void TestRichTextView::printInProgress()
{
    QTemporaryDir dir;
    RichTextView view;
    view.setRichDocument(fixtures::document({QStringLiteral("سطر")}));
    QPrinter first(QPrinter::HighResolution);
    preparePdf(first, dir.filePath(QStringLiteral("first.pdf")));
    QPrinter second(QPrinter::HighResolution);
    preparePdf(second, dir.filePath(QStringLiteral("second.pdf")));
    QString during;
    // Runs while the first job is being sent.
    QTimer::singleShot(0, &view, [&] {
        try {
            view.Print(QStringLiteral("print"), second);
        } catch (const qunut::Error& error) {
            during = error.text();
        }
    });
    view.Print(QStringLiteral("print"), first);
    QCOMPARE(during, QStringLiteral("Printing in progress"));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("second.pdf"))));

    // A failed job does not leave the program printing.
    QPrinter broken(QPrinter::HighResolution);
    preparePdf(broken, dir.filePath(QStringLiteral("no/such/folder/x.pdf")));
    QString failure;
    try {
        view.Print(QStringLiteral("print"), broken);
    } catch (const qunut::Error& error) {
        failure = error.text();
    }
    QCOMPARE(failure, QStringLiteral("Printer selected is not valid"));
    view.Print(QStringLiteral("print"), second);
    QCOMPARE(pdfPageCount(dir.filePath(QStringLiteral("second.pdf"))), 1);
}

void TestRichTextView::printWithoutDefaultPrinter()
{
    if (!QPrinterInfo::defaultPrinter().isNull())
        QSKIP("a default printer is set up here");
    RichTextView view;
    view.setRichDocument(fixtures::document({QStringLiteral("سطر")}));
    QString message;
    try {
        view.Print(QStringLiteral("print"));
    } catch (const qunut::Error& error) {
        message = error.text();
    }
    QCOMPARE(message, QStringLiteral("There is no default printer currently selected"));
}

namespace {

// The pixel size each block's first line is drawn at.
QList<qreal> drawnSizes(const QTextDocument& doc)
{
    QList<qreal> sizes;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QList<QGlyphRun> runs = b.layout() && b.layout()->lineCount() > 0
                                          ? b.layout()->lineAt(0).glyphRuns()
                                          : QList<QGlyphRun>();
        sizes.append(runs.isEmpty() ? 0 : runs.first().rawFont().pixelSize());
    }
    return sizes;
}

void ctrlWheel(QWidget* viewport, int delta)
{
    const QPointF at = viewport->rect().center();
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
}

} // namespace

// A chapter sets a size on all its text, which Qt's own zoom (the default font) left as it
// was. Every key and the wheel scale all of it alike, and Ctrl+0 gives the chapter's sizes back.
void TestRichTextView::zoomScalesEveryText()
{
    rtf::CharFormat text;
    text.fontName = QStringLiteral("Simplified Arabic");
    text.halfPoints = 28;
    rtf::CharFormat heading = text;
    heading.halfPoints = 44;
    heading.bold = true;
    rtf::RichDocument document;
    document.append(fixtures::paragraph(QStringLiteral("الباب الأول"), true, heading));
    document.append(fixtures::paragraph(QStringLiteral("اللهم اهدني فيمن هديت"), true, text));
    RichTextView view;
    view.resize(400, 300);
    view.setRichDocument(document);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    (void)view.document()->documentLayout()->documentSize();
    const QList<qreal> built = drawnSizes(*view.document());
    QCOMPARE(built.size(), 2);
    QVERIFY(built[0] > built[1] && built[1] > 0);
    const quint64 revision = view.model().revision();

    // The exact size is drawn rounded to a pixel.
    const double points[] = {22, 14};
    auto expectScaled = [&](double factor) {
        (void)view.document()->documentLayout()->documentSize();
        const QList<qreal> now = drawnSizes(*view.document());
        for (int i = 0; i < built.size(); ++i) {
            const double exact = points[i] * factor * 96 / 72;
            QVERIFY2(qAbs(now[i] - exact) <= 0.5 + 1e-9,
                     qPrintable(
                         QStringLiteral("block %1 at %2 px, %3 px expected").arg(i).arg(now[i]).arg(exact)));
        }
    };
    qunut::test::AnnouncementSpy spy;
    QTest::keyClick(&view, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(view.zoom(), 1.1);
    expectScaled(1.1);
    QTest::keyClick(&view, Qt::Key_Equal, Qt::ControlModifier);
    expectScaled(1.21);
    ctrlWheel(view.viewport(), -120);
    expectScaled(1.1);
    QTest::keyClick(&view, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(view.zoom(), 1.0);
    QCOMPARE(drawnSizes(*view.document()), built);
    QTest::keyClick(&view, Qt::Key_Minus, Qt::ControlModifier);
    expectScaled(1 / 1.1);
    // Each zoom is said, as a percentage.
    QCOMPARE(spy.said, (QStringList {QStringLiteral("التكبير 110٪"), QStringLiteral("التكبير 121٪"),
                                     QStringLiteral("التكبير 110٪"), QStringLiteral("التكبير 100٪"),
                                     QStringLiteral("التكبير 91٪")}));
    // The zoom stays for the next chapter, and the chapter itself is not edited by it.
    QCOMPARE(view.model().revision(), revision);
    view.setRichDocument(document);
    expectScaled(1 / 1.1);
}

void TestRichTextView::linesAsWideAsTheirSize_data()
{
    QTest::addColumn<int>("halfPoints");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("dpi");
    // 14 pt at 96 dpi is 18.67 px, drawn at 19; 16 pt, 21.33 px, at 21.
    QTest::newRow("14 pt") << 28 << 1.0 << 96;
    QTest::newRow("11 pt") << 22 << 1.0 << 96;
    QTest::newRow("16 pt") << 32 << 1.0 << 96;
    QTest::newRow("12 pt, a whole pixel size") << 24 << 1.0 << 96;
    QTest::newRow("14 pt zoomed to 110 %") << 28 << 1.1 << 96;
    QTest::newRow("17 pt zoomed to 121 %") << 34 << 1.21 << 96;
    QTest::newRow("14 pt on a 600 dpi printer") << 28 << 1.0 << 600;
}

// A line is as wide as the font at its exact size makes it (as a word processor sets it), not
// at the whole pixel size Qt draws it at; after a zoom too, and at a printer's resolution.
void TestRichTextView::linesAsWideAsTheirSize()
{
    QFETCH(int, halfPoints);
    QFETCH(double, zoom);
    QFETCH(int, dpi);
    const QString text = QStringLiteral("الحمد لله رب العالمين والصلاة والسلام على أشرف المرسلين نبينا محمد");
    rtf::CharFormat format;
    format.fontName = QStringLiteral("Simplified Arabic");
    format.halfPoints = halfPoints;
    rtf::RichDocument document;
    document.append(fixtures::paragraph(text, true, format));

    QImage device(10, 10, QImage::Format_RGB32);
    device.setDotsPerMeterX(qRound(dpi / 0.0254));
    device.setDotsPerMeterY(qRound(dpi / 0.0254));
    QTextDocument rendered;
    qunut::buildTextDocument(document, rendered, dpi == 96 ? 0 : dpi);
    rendered.documentLayout()->setPaintDevice(&device);
    if (zoom != 1.0)
        qunut::zoomDocument(rendered, zoom);
    rendered.setTextWidth(100000);
    (void)rendered.documentLayout()->documentSize();
    const QTextLayout* layout = rendered.firstBlock().layout();
    QCOMPARE(layout->lineCount(), 1);
    const qreal width = layout->lineAt(0).naturalTextWidth();

    // The same text in the same face at a large size, without hinting, stretch or spacing,
    // scaled down to the exact size.
    const QFont built = rendered.firstBlock().charFormat().font();
    QFont large;
    large.setFamilies(built.families());
    large.setWeight(built.weight());
    large.setHintingPreference(QFont::PreferNoHinting);
    large.setPixelSize(2000);
    QTextLayout reference(text, large);
    reference.setTextOption(QTextOption(Qt::AlignRight));
    reference.beginLayout();
    const QTextLine line = reference.createLine();
    reference.endLayout();
    const qreal exactPixels = halfPoints / 2.0 * zoom * dpi / 72.0;
    const qreal expected = line.naturalTextWidth() * exactPixels / 2000;
    // Within 0.3 %: the spaces make up what the stretch's whole percent leaves as much as it
    // makes on average prose, not on every line alike; a whole pixel size is 1.8 % off.
    QVERIFY2(qAbs(width / expected - 1) < 0.003,
             qPrintable(QStringLiteral("%1 px wide, %2 px at the exact size").arg(width).arg(expected)));

    // Set with the font's own glyphs: a letter spacing, for one, turns Arabic's optional
    // ligatures off in Qt, and Allah (الله) came out in three glyphs instead of its ligature.
    auto glyphs = [](const QList<QGlyphRun>& runs) {
        QList<quint32> out;
        for (const QGlyphRun& run : runs)
            out += run.glyphIndexes();
        return out;
    };
    QCOMPARE(glyphs(layout->lineAt(0).glyphRuns()), glyphs(line.glyphRuns()));
}

QTEST_MAIN(TestRichTextView)
#include "tst_richtextview.moc"
