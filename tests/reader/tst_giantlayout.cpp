// Chapters too tall for Qt's page-less layout (giant sizes, endless line breaks, huge spacing):
// the view lays them out to the end, below the height it can reach, with every character shown.
// A chapter that hangs the layout fails by the test's time limit.
#include "reader/DocumentBuilder.h"
#include "reader/RichTextView.h"
#include "reader/rtf/RtfReader.h"
#include "textlayout/JustifiedLines.h"
#include "textlayout/LayoutLimit.h"
#include "textlayout/Zoom.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QGlyphRun>
#include <QRawFont>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

using qunut::RichTextView;

namespace {

const QString FixturesDir = QStringLiteral(QUNUT_READER_FIXTURES);
const QString ChaptersDir = QStringLiteral(QUNUT_CHAPTERS_DIR);

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray repeated(const QByteArray& head, const QByteArray& piece, int count)
{
    return head + piece.repeated(count) + '}';
}

// The pixel size the first line of the document is drawn at.
qreal firstLinePixels(const QTextDocument& document)
{
    const QTextLayout* layout = document.begin().layout();
    if (!layout || layout->lineCount() == 0)
        return 0;
    const QList<QGlyphRun> runs = layout->lineAt(0).glyphRuns();
    return runs.isEmpty() ? 0 : runs.first().rawFont().pixelSize();
}

// Every block laid out, the last one included, and all of it above the height Qt can reach.
void expectLaidOutToTheEnd(RichTextView& view)
{
    QTextDocument& document = *view.document();
    qunut::finishLayOut(document);
    const qreal height = document.documentLayout()->documentSize().height();
    QVERIFY2(height > 0 && height <= qunut::MaxLayoutHeight, qPrintable(QString::number(height)));
    const QTextBlock last = document.lastBlock();
    QVERIFY(last.layout() && last.layout()->lineCount() > 0);
    QVERIFY(document.documentLayout()->blockBoundingRect(last).bottom() <= height);
    // No character dropped on the way: the document still maps to the whole text.
    QCOMPARE(document.characterCount() - 1, view.toDocumentPosition(view.TextLength()));
    // The end of the chapter is drawn like any other part.
    qunut::alignJustifiedRightToLeftLines(document);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QVERIFY(!view.viewport()->grab().isNull());
}

} // namespace

class TestGiantLayout : public QObject {
    Q_OBJECT

private slots:
    void tallChapterIsLaidOut_data();
    void tallChapterIsLaidOut();
    void boundCoversTheLayout_data();
    void boundCoversTheLayout();
    void chaptersNeedNoFitting();
    void longChapterShownAtOnce();
};

void TestGiantLayout::tallChapterIsLaidOut_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<qreal>("askedPixels"); // the first line's size, as the chapter sets it
    QTest::addColumn<qreal>("leastShare");  // of it that must still be drawn

    const QByteArray giant = readFile(FixturesDir + QStringLiteral("/giant-font-paragraph.rtf"));
    // 1638 pt is 2184 px at 96 dpi; the line breaks are at the default 12 pt, 16 px.
    QTest::newRow("4000 words at 1638 pt") << giant << 2184.0 << 0.25;
    QTest::newRow("16000 words past the size limit")
        << repeated("{\\rtf1\\fs32767 ", "a ", 16000) << 2184.0 << 0.15;
    QTest::newRow("400000 line breaks") << repeated("{\\rtf1 ", "a\\line ", 400000) << 16.0 << 1.0;
    QTest::newRow("5000 paragraphs of 22 in exact lines")
        << repeated("{\\rtf1\\sl-31680 ", "a\\par ", 5000) << 16.0 << 0.25;
    QTest::newRow("5000 paragraphs 22 in apart")
        << repeated("{\\rtf1\\sb31680 ", "a\\par ", 5000) << 16.0 << 0.25;
}

// Opened as the reader opens a chapter file, shown, zoomed in and back.
void TestGiantLayout::tallChapterIsLaidOut()
{
    QFETCH(QByteArray, rtf);
    QFETCH(qreal, askedPixels);
    QFETCH(qreal, leastShare);
    QVERIFY(rtf.startsWith("{\\rtf1"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("5.rtf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(rtf) == rtf.size());
    file.close();

    RichTextView view;
    view.resize(730, 500);
    view.LoadFromFile(path);
    const quint64 revision = view.model().revision();
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    expectLaidOutToTheEnd(view);
    if (QTest::currentTestFailed())
        return;
    // Shrinking the shown document is no edit of the chapter.
    QCOMPARE(view.model().revision(), revision);
    // Shrunk no further than it had to be: still a display of the text, not a grey line.
    const qreal drawn = firstLinePixels(*view.document());
    QVERIFY2(drawn <= askedPixels + 0.5 && drawn >= askedPixels * leastShare,
             qPrintable(QStringLiteral("%1 px of %2").arg(drawn).arg(askedPixels)));
    const qreal height = view.document()->documentLayout()->documentSize().height();
    if (drawn < askedPixels - 0.5)
        QVERIFY2(height >= qunut::MaxLayoutHeight / 4, qPrintable(QString::number(height)));

    view.setZoom(3.0);
    expectLaidOutToTheEnd(view);
    view.setZoom(1.0);
    expectLaidOutToTheEnd(view);
    QCOMPARE(firstLinePixels(*view.document()), drawn);
}

void TestGiantLayout::boundCoversTheLayout_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<qreal>("width");

    const QByteArray chapter = readFile(ChaptersDir + QStringLiteral("/trial10.rtf"));
    QTest::newRow("a chapter") << chapter << 711.0;
    QTest::newRow("a chapter in a narrow column") << chapter << 60.0;
    QTest::newRow("words wider than the column") << repeated("{\\rtf1\\fs3276 ", "ab ", 50) << 300.0;
    QTest::newRow("line breaks and spacing")
        << repeated("{\\rtf1\\sb600\\sa300\\sl-400 ", "a\\line b\\par ", 200) << 711.0;
    QTest::newRow("mixed sizes, at least double lines")
        << repeated("{\\rtf1\\slmult1\\sl480 ", "{\\fs96 a }{\\fs20 \\u1575?\\u1604?}\\par ", 100) << 400.0;
}

// What lets a chapter skip the measuring: the bound is never below the height Qt lays it out to.
void TestGiantLayout::boundCoversTheLayout()
{
    QFETCH(QByteArray, rtf);
    QFETCH(qreal, width);
    QVERIFY(!rtf.isEmpty());
    QTextDocument document;
    qunut::buildTextDocument(qunut::rtf::readDocument(rtf), document);
    const qreal bound = qunut::layoutHeightBound(document);
    document.setTextWidth(width);
    const qreal height = document.documentLayout()->documentSize().height();
    QVERIFY2(height > 0 && height <= bound,
             qPrintable(QStringLiteral("%1 px, bound %2").arg(height).arg(bound)));
}

// The book's chapters, at the largest zoom, are left exactly as built, without any layout ahead.
void TestGiantLayout::chaptersNeedNoFitting()
{
    const QStringList names = QDir(ChaptersDir).entryList({QStringLiteral("trial*.rtf")});
    QCOMPARE(names.size(), 10);
    constexpr int LongChapter = 6000;
    int long_ = 0;
    for (const QString& name : names) {
        QTextDocument document;
        qunut::buildTextDocument(qunut::rtf::readDocument(readFile(ChaptersDir + u'/' + name)), document);
        qunut::zoomDocument(document, 3.0);
        const qreal bound = qunut::layoutHeightBound(document);
        QVERIFY2(bound <= qunut::MaxLayoutHeight,
                 qPrintable(QStringLiteral("%1: %2 px").arg(name).arg(bound)));
        document.setLayoutEnabled(false);
        document.setPageSize(QSizeF(711, -1));
        QCOMPARE(qunut::layOutWithinLimit(document, 3.0), 1.0);
        QVERIFY(document.isLayoutEnabled());
        // Nothing laid out ahead of the view: past Qt's first step, the end is left for later.
        if (document.characterCount() > LongChapter) {
            QCOMPARE(document.lastBlock().layout()->lineCount(), 0);
            ++long_;
        }
    }
    QVERIFY(long_ > 0);
}

// A chapter far longer than the book's is shown before all of it is laid out, and the rest
// follows on the event loop, at the view's own sizes.
void TestGiantLayout::longChapterShownAtOnce()
{
    const qunut::rtf::RichDocument chapter =
        qunut::rtf::readDocument(readFile(ChaptersDir + QStringLiteral("/trial10.rtf")));
    qunut::rtf::RichDocument hundred;
    for (int i = 0; i < 100; ++i)
        for (const qunut::rtf::Paragraph& paragraph : chapter.paragraphs())
            hundred.append(paragraph);
    RichTextView view;
    view.resize(730, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setRichDocument(chapter);
    const qreal pixels = firstLinePixels(*view.document());
    view.setRichDocument(hundred);
    QTextDocument& document = *view.document();
    QVERIFY(qunut::layoutHeightBound(document) > qunut::MaxLayoutHeight);
    // Not laid out yet, nor hidden for good.
    QVERIFY(!document.lastBlock().isVisible());
    QVERIFY(!view.viewport()->grab().isNull());
    QTRY_VERIFY_WITH_TIMEOUT(document.lastBlock().isVisible(), 60000);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        QVERIFY(block.isVisible() && block.layout()->lineCount() > 0);
    QCOMPARE(firstLinePixels(document), pixels);
    const qreal height = document.documentLayout()->documentSize().height();
    QVERIFY2(height <= qunut::MaxLayoutHeight, qPrintable(QString::number(height)));
    QCOMPARE(document.characterCount() - 1, view.toDocumentPosition(view.TextLength()));
}

QTEST_MAIN(TestGiantLayout)
#include "tst_giantlayout.moc"
