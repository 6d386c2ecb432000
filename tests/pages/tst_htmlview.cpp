#include "core/Error.h"
#include "pages/HtmlView.h"
#include "pages/PageMarkup.h"
#include "pages/PreparedPages.h"
#include "pages/WordHtml.h"
#include "textlayout/LayoutLimit.h"
#include "textlayout/Zoom.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGlyphRun>
#include <QImage>
#include <QMimeData>
#include <QRawFont>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QWheelEvent>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using qunut::HtmlView;

namespace {

QString fixture(const QString& name)
{
    return QStringLiteral(QUNUT_PAGES_FIXTURES "/") + name;
}

QString storedPage(int k)
{
    return QStringLiteral(QUNUT_STORED_PAGES "/first%1.htm").arg(k);
}

// A small page in UTF-8 (the decoding of the real charset has its own cases).
QString writePage(const QTemporaryDir& dir, const QString& name, const QString& body,
                  const QString& head = {})
{
    QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(
        QStringLiteral("<html><head><meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">")
            .toUtf8());
    file.write(head.toUtf8());
    file.write(QStringLiteral("</head><body>").toUtf8());
    file.write(body.toUtf8());
    file.write(QStringLiteral("</body></html>").toUtf8());
    return path;
}

void showView(HtmlView& view)
{
    // One size for the views that are compared, since line breaks, scroll ranges and grabbed
    // images depend on it.
    view.resize(706, 481);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
}

// Lays the document out and paints it, as the first showing would.
QImage paint(HtmlView& view)
{
    // A fixed 32-bit format lets the tests compare pixel() with qRgb values and compare two grabs
    // as whole images.
    return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Ends the test run when a case has not finished in time: a layout that never returns fails
// the case at once instead of holding CTest until its own time-out.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : tag_(QTest::currentDataTag() ? QTest::currentDataTag() : ""), thread_([this, limit] {
              std::unique_lock lock(mutex_);
              if (!ended_.wait_for(lock, limit, [this] { return finished_; })) {
                  std::fprintf(stderr, "FAIL: %s never finished its layout\n", tag_.c_str());
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            const std::lock_guard lock(mutex_);
            finished_ = true;
        }
        ended_.notify_one();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::string tag_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool finished_ = false;
    std::thread thread_;
};

// The page laid out to its end, within the height Qt's layout can reach, all its text there.
void expectLaidOutWithin(HtmlView& view, int letters)
{
    paint(view);
    const qreal height = view.document()->size().height();
    QVERIFY2(height > 0 && height <= qunut::MaxLayoutHeight, qPrintable(QString::number(height)));
    QVERIFY(view.document()->isLayoutEnabled());
    QCOMPARE(view.toPlainText().count(u'c'), letters);
    // Each letter below the one before: no length wrapped round on the way down.
    const QAbstractTextDocumentLayout* layout = view.document()->documentLayout();
    qreal above = -1;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        if (!block.text().contains(u'c'))
            continue;
        const qreal top = layout->blockBoundingRect(block).top();
        QVERIFY2(top > above && top <= height, qPrintable(QStringLiteral("%1 after %2").arg(top).arg(above)));
        above = top;
    }
}

} // namespace

class TestHtmlView : public QObject {
    Q_OBJECT
private slots:
    void showsArabicOfDeclaredCharset();
    void paragraphStyles_data();
    void paragraphStyles();
    void sheetResolvedAsQtAppliesIt_data();
    void sheetResolvedAsQtAppliesIt();
    void bodyBackground();
    void tablesRightToLeft_data();
    void tablesRightToLeft();
    void copyTablesInReadingOrder_data();
    void copyTablesInReadingOrder();
    void refusesEveryResource();
    void noImageWhateverTheMarkup_data();
    void noImageWhateverTheMarkup();
    void documentDrawsNoImage();
    void hostilePagesWithinLimits_data();
    void hostilePagesWithinLimits();
    void tallPagesLaidOut_data();
    void tallPagesLaidOut();
    void fittingPageNotShrunk();
    void linkDispatch_data();
    void linkDispatch();
    void unreadableFile_data();
    void unreadableFile();
    void keepsNothingOpen();
    void readOnlyAndScrolling();
    void storedPages_data();
    void storedPages();
    void preparedMarkupIsThePasses_data();
    void preparedMarkupIsThePasses();
    void preparedPageLooksAsThePasses_data();
    void preparedPageLooksAsThePasses();
    void pageReadHandlerOncePerPage();
    void wordSpacingAndHangingLists();
    void tableRulesAtDeclaredWidth();
    void zoomScalesEveryText();
    void cellWidthIsItsContents_data();
    void cellWidthIsItsContents();
    void pageSizesDrawnExactly_data();
    void pageSizesDrawnExactly();
    void justifiedLinesSpacedBetweenWords_data();
    void justifiedLinesSpacedBetweenWords();
    void preparedSizesLeaveNothingToMeasure_data();
    void preparedSizesLeaveNothingToMeasure();
};

void TestHtmlView::showsArabicOfDeclaredCharset()
{
    HtmlView view;
    view.Navigate(fixture(QStringLiteral("wordpage.htm")));
    const QString text = view.toPlainText();
    QVERIFY2(text.contains(QStringLiteral("القنوت في الصلاة")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("عنوان الصفحة")));
    QCOMPARE(view.documentTitle(), QStringLiteral("صفحة تجربة"));
    // Nothing of the hidden document properties or the markers may reach the reader.
    for (const QString& leaked :
         {QStringLiteral("مؤلف مخفي"), QStringLiteral("DocumentNotSpecified"), QStringLiteral("mso-"),
          QStringLiteral("endif"), QStringLiteral("supportEmptyParas"), QStringLiteral("-->")})
        QVERIFY2(!text.contains(leaked), qPrintable(leaked));
}

void TestHtmlView::paragraphStyles_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<qreal>("pointSize");
    QTest::newRow("MsoNormal") << QStringLiteral("القنوت في الصلاة") << int(Qt::AlignRight) << 14.0;
    // The 11 pt comes from the paragraph's own class and must win over the 14 pt that MsoNormal
    // text has.
    QTest::newRow("own class") << QStringLiteral("سطر صغير") << int(Qt::AlignRight) << 11.0;
    QTest::newRow("heading") << QStringLiteral("عنوان الصفحة") << int(Qt::AlignHCenter) << 20.0;
    // The conditional comment's 40pt rule for MsoNormal must not apply.
    QTest::newRow("table cell") << QStringLiteral("الأول") << int(Qt::AlignRight) << 14.0;
}

void TestHtmlView::paragraphStyles()
{
    QFETCH(QString, text);
    QFETCH(int, alignment);
    QFETCH(qreal, pointSize);

    HtmlView view;
    view.Navigate(fixture(QStringLiteral("wordpage.htm")));
    showView(view);
    paint(view);

    const QTextCursor found = view.document()->find(text);
    QVERIFY(!found.isNull());
    const QTextBlock block = found.block();
    QCOMPARE(block.textDirection(), Qt::RightToLeft);
    // Alignment flags can also carry a vertical part and the absolute bit. The mask keeps the four
    // horizontal choices, so that the value can equal the one in the row.
    const Qt::Alignment sides = Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify;
    QCOMPARE(int(block.blockFormat().alignment() & sides), alignment);
    QCOMPARE(found.charFormat().fontPointSize(), pointSize);

    // Where the line really is: right-aligned means against the right edge, also in RTL.
    QVERIFY(block.layout() && block.layout()->lineCount() > 0);
    const QTextLine line = block.layout()->lineAt(0);
    const QRectF ink = line.naturalTextRect();
    // Gaps are measured from the ink to the ends of the line's box. If the box runs from 0 to 690
    // and the text from 600 to 690, the left gap is 600 and the right gap 0, which is
    // right-aligned.
    const qreal leftGap = ink.left() - line.x();
    const qreal rightGap = line.x() + line.width() - ink.right();
    if (alignment == Qt::AlignRight) {
        // The left gap must be wide as well: a line that filled the box would touch the right edge
        // under any alignment and prove nothing.
        QVERIFY2(rightGap < 1.0 && leftGap > 20.0,
                 qPrintable(QStringLiteral("left gap %1, right gap %2").arg(leftGap).arg(rightGap)));
    } else {
        // Centred text leaves equal gaps; the 2 px allow for rounding.
        QVERIFY2(qAbs(leftGap - rightGap) < 2.0,
                 qPrintable(QStringLiteral("left gap %1, right gap %2").arg(leftGap).arg(rightGap)));
    }
}

void TestHtmlView::bodyBackground()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString plain = writePage(dir, QStringLiteral("plain.htm"), QStringLiteral("<p>x</p>"));

    HtmlView view;
    showView(view);
    const QColor paper(0xff, 0xff, 0xec);
    // The second round loads the coloured page after the plain one, so the background is shown to
    // be set and cleared in a view that has already been through both.
    for (int round = 0; round < 2; ++round) {
        view.Navigate(fixture(QStringLiteral("wordpage.htm")));
        QCOMPARE(view.document()->rootFrame()->frameFormat().background().color(), paper);
        QImage shown = paint(view);
        // Inside the laid-out document (its margin) and below it, in the empty viewport.
        QCOMPARE(QColor(shown.pixel(1, 1)), paper);
        QCOMPARE(QColor(shown.pixel(2, shown.height() - 3)), paper);

        // The next page without a background must not keep this one's.
        view.Navigate(plain);
        QCOMPARE(view.document()->rootFrame()->frameFormat().background().style(), Qt::NoBrush);
        shown = paint(view);
        // Without a background of its own the page shows the view's base colour.
        QCOMPARE(QColor(shown.pixel(1, 1)), view.palette().color(QPalette::Base));
        QVERIFY(QColor(shown.pixel(2, shown.height() - 3)) != paper);
    }
}

namespace {

// Every block's and fragment's formats with the text they hold, one line each.
QStringList Formats(const QString& html)
{
    // A bare QTextDocument is used and not the view, so what is listed is Qt's own reading of the
    // markup.
    QTextDocument doc;
    doc.setHtml(html);
    QStringList out;
    const auto describe = [](const QTextFormat& format) {
        QString text;
        const auto properties = format.properties();
        // properties() is a sorted map, so equal formats give equal strings whatever order their
        // properties were set in.
        for (auto it = properties.begin(); it != properties.end(); ++it)
            text += QString::number(it.key()) + u'=' + it.value().toString() + u' ';
        return text;
    };
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        out << QStringLiteral("block ") + describe(block.blockFormat());
        for (auto it = block.begin(); !it.atEnd(); ++it)
            out << it.fragment().text() + QStringLiteral(" | ") + describe(it.fragment().charFormat());
    }
    return out;
}

} // namespace

void TestHtmlView::sheetResolvedAsQtAppliesIt_data()
{
    QTest::addColumn<QString>("html");
    const QString sheet =
        QStringLiteral("<head><style>p.MsoNormal {margin:0px; margin-bottom:0.0001px; "
                       "text-align:right; font-size:14.0pt; font-family:\"Simplified Arabic\"} "
                       "h1 {margin-top:16px; text-align:right; font-size:20.0pt; color:maroon; "
                       "font-weight:bold} a:link, span.Link {color:blue; text-decoration:underline} "
                       "a:visited {color:purple} ul {margin-bottom:0px}</style></head><body>");
    QTest::newRow("align attribute before the own style")
        << sheet + QStringLiteral("<p class=MsoNormal align=center dir=RTL style='color:red'>x</p>");
    QTest::newRow("align attribute after the own style")
        << sheet + QStringLiteral("<p class=MsoNormal dir=RTL style='font-size:16.0pt' align=justify>x</p>");
    QTest::newRow("heading with its own size")
        << sheet
               + QStringLiteral(
                   "<h1 align=center style='text-align:center'><span style='font-size:22.0pt'>x</span></h1>");
    QTest::newRow("links, class rule, list")
        << sheet
               + QStringLiteral("<ul><li>a <a href=\"http://x\">l</a> <a name=n>n</a> <span "
                                "class=Link>s</span></li></ul>");
    QFile page(QStringLiteral(QUNUT_STORED_PAGES) + QStringLiteral("/first3.htm"));
    QVERIFY(page.open(QIODevice::ReadOnly));
    QTest::newRow("the works page") << qunut::pages::normaliseWordHtml(
        qunut::pages::decodePage(page.readAll()));
}

// The view gives Qt the sheets resolved into style attributes; Qt must lay the page out as it
// would with the sheets.
void TestHtmlView::sheetResolvedAsQtAppliesIt()
{
    QFETCH(QString, html);
    const QString resolved = qunut::pages::resolveStyleSheets(html);
    QVERIFY(resolved != html);
    QCOMPARE(Formats(resolved), Formats(html));
}

void TestHtmlView::tablesRightToLeft_data()
{
    QTest::addColumn<QString>("tableTag");
    QTest::addColumn<bool>("firstOnRight");
    QTest::newRow("dir attribute") << QStringLiteral("<table border=1 dir=RTL>") << true;
    QTest::newRow("no dir: the page's order") << QStringLiteral("<table border=1>") << true;
    QTest::newRow("explicit left-to-right") << QStringLiteral("<table border=1 dir=LTR>") << false;
}

void TestHtmlView::tablesRightToLeft()
{
    QFETCH(QString, tableTag);
    QFETCH(bool, firstOnRight);
    QTemporaryDir dir;
    const QString path =
        writePage(dir, QStringLiteral("t.htm"),
                  tableTag + QStringLiteral("<tr><td>الأول</td><td>الثاني</td></tr></table>"));
    HtmlView view;
    view.Navigate(path);
    showView(view);
    paint(view);

    const QTextCursor firstCell = view.document()->find(QStringLiteral("الأول"));
    const QTextCursor secondCell = view.document()->find(QStringLiteral("الثاني"));
    QTextTable* table = firstCell.currentTable();
    QVERIFY(table);
    QCOMPARE(secondCell.currentTable(), table);
    QCOMPARE(table->columns(), 2);
    QCOMPARE(table->rows(), 1);
    // Where the cells are on screen, not how they are numbered.
    auto* layout = view.document()->documentLayout();
    const qreal first = layout->blockBoundingRect(firstCell.block()).x();
    const qreal second = layout->blockBoundingRect(secondCell.block()).x();
    QCOMPARE(first > second, firstOnRight);
}

namespace {

// createMimeDataFromSelection is protected in Qt's text widgets; the using-declaration makes it
// callable here without changing what it does.
class CopyProbe : public HtmlView {
public:
    using HtmlView::createMimeDataFromSelection;
};

} // namespace

void TestHtmlView::copyTablesInReadingOrder_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QStringList>("firstRow"); // the copied HTML's first row, its first cell first
    const QString rows = QStringLiteral(
        "<tr><td>أ</td><td>ب</td><td>ج</td></tr><tr><td>د</td><td>ه</td><td>و</td></tr></table>");
    QTest::newRow("right-to-left table between paragraphs")
        << QStringLiteral("<p>قبل</p><table border=1 dir=RTL>") + rows + QStringLiteral("<p>بعد</p>")
        << QStringLiteral("قبل\nأ\tب\tج\nد\tه\tو\nبعد")
        << QStringList {QStringLiteral("أ"), QStringLiteral("ب"), QStringLiteral("ج")};
    QTest::newRow("the page's order, a cell spanning two")
        << QStringLiteral("<table border=1><tr><td "
                          "colspan=2>أ</td><td>ج</td></tr><tr><td>د</td><td>ه</td><td>و</td></tr></table>")
        << QStringLiteral("أ\tج\nد\tه\tو") << QStringList {QStringLiteral("أ"), QStringLiteral("ج")};
    QTest::newRow("short row filled on the left")
        << QStringLiteral(
               "<table border=1 "
               "dir=RTL><tr><td>أ</td><td>ب</td></tr><tr><td>د</td><td>ه</td><td>و</td></tr></table>")
        << QStringLiteral("أ\tب\t\nد\tه\tو")
        << QStringList {QStringLiteral("أ"), QStringLiteral("ب"), QString()};
    QTest::newRow("left-to-right table as it stands")
        << QStringLiteral("<table border=1 dir=LTR>") + rows << QStringLiteral("أ\tب\tج\nد\tه\tو")
        << QStringList {QStringLiteral("أ"), QStringLiteral("ب"), QStringLiteral("ج")};
}

// The view keeps a right-to-left table's cells reversed to show them from the right; what is
// copied from it reads from its first cell on, as the page has them.
void TestHtmlView::copyTablesInReadingOrder()
{
    QFETCH(QString, body);
    QFETCH(QString, plain);
    QFETCH(QStringList, firstRow);
    QTemporaryDir dir;
    CopyProbe view;
    view.Navigate(writePage(dir, QStringLiteral("t.htm"), body));
    view.selectAll();
    // The caller owns the returned object, so the smart pointer deletes it.
    std::unique_ptr<QMimeData> copied(view.createMimeDataFromSelection());
    QCOMPARE(copied->text(), plain);
    // What Ctrl+C puts on the clipboard.
    QApplication::clipboard()->clear();
    // The clipboard was emptied just before, so text left there by an earlier row cannot pass for
    // this one.
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), plain);

    QTextDocument pasted;
    pasted.setHtml(copied->html());
    // The copied HTML is read by a plain QTextDocument, which keeps the cells in the order of the
    // markup; column 0 here is therefore the first cell in the copy.
    QTextTable* table = QTextCursor(pasted.find(QStringLiteral("أ"))).currentTable();
    QVERIFY(table);
    QStringList row;
    for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(0, c);
        // cellAt gives the same cell for every column it spans. With colspan=2 the steps are: c =
        // 0 is taken, c = 1 returns the cell whose column() is 0 and is skipped, c = 2 is taken.
        if (cell.column() != c)
            continue;
        QTextCursor text = cell.firstCursorPosition();
        // Selects from the first to the last position inside the cell, so that selectedText()
        // holds this cell alone.
        text.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        row << text.selectedText();
    }
    QCOMPARE(row, firstRow);
}

void TestHtmlView::refusesEveryResource()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    QVERIFY(red.save(dir.filePath(QStringLiteral("pic.png"))));
    {
        QFile css(dir.filePath(QStringLiteral("style.css")));
        QVERIFY(css.open(QIODevice::WriteOnly));
        css.write("p { color: #ff0000; font-size: 40pt }");
    }
    writePage(dir, QStringLiteral("planted.htm"), QStringLiteral("<p>PLANTED</p>"));
    const QUrl pic = QUrl::fromLocalFile(dir.filePath(QStringLiteral("pic.png")));
    const QUrl css = QUrl::fromLocalFile(dir.filePath(QStringLiteral("style.css")));
    const QUrl planted = QUrl::fromLocalFile(dir.filePath(QStringLiteral("planted.htm")));
    const QString picRef = pic.toString();
    const QString cssRef = css.toString();
    const QString path = writePage(
        dir, QStringLiteral("page.htm"),
        QStringLiteral(
            "<p>TEXT <img src=\"%1\" width=16 height=16> <img src=\"pic.png\" width=16 height=16></p>"
            "<table background=\"%1\"><tr><td>cell</td></tr></table>")
            .arg(picRef),
        QStringLiteral(
            "<link rel=stylesheet type=\"text/css\" href=\"%1\"><style>@import url(\"%1\");</style>")
            .arg(cssRef));

    // Relative names would resolve against the working folder; put the planted files there.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });

    HtmlView view;
    view.Navigate(path);
    showView(view);
    const QImage shown = paint(view);

    QTextDocument* doc = view.document();
    // The document's own loading path, which QTextDocument would serve from the file system.
    QVERIFY(!doc->resource(QTextDocument::ImageResource, pic).isValid());
    QVERIFY(!doc->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("pic.png"))).isValid());
    QVERIFY(!doc->resource(QTextDocument::StyleSheetResource, css).isValid());
    QVERIFY(!doc->resource(QTextDocument::HtmlResource, planted).isValid());
    QVERIFY(!doc->resource(QTextDocument::HtmlResource, QUrl(QStringLiteral("planted.htm"))).isValid());
    // The browser's path, used for followed links and by QTextBrowser::setSource.
    QVERIFY(!view.loadResource(QTextDocument::ImageResource, pic).isValid());
    QVERIFY(!view.loadResource(QTextDocument::HtmlResource, planted).isValid());
    QVERIFY(!view.loadResource(QTextDocument::StyleSheetResource, css).isValid());

    // The style sheet did not apply, no picture was placed, none was painted.
    const QTextCursor text = doc->find(QStringLiteral("TEXT"));
    QVERIFY(!text.isNull());
    QVERIFY(text.charFormat().foreground().color() != QColor(255, 0, 0));
    QVERIFY(text.charFormat().fontPointSize() != 40.0);
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            QVERIFY(!it.fragment().charFormat().isImageFormat());
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) == qRgb(255, 0, 0))
                QFAIL(qPrintable(QStringLiteral("planted picture painted at %1,%2").arg(x).arg(y)));
}

namespace {

// A picture in a colour nothing else on a page has, in the folder the test works in.
const QRgb PlantedColour = qRgb(0x12, 0xe4, 0x56);

QString PlantPicture(const QTemporaryDir& dir)
{
    QImage picture(48, 48, QImage::Format_RGB32);
    picture.fill(PlantedColour);
    const QString path = dir.filePath(QStringLiteral("x.png"));
    return picture.save(path) ? path : QString();
}

// Where the planted colour shows, or a null point.
QPoint PlantedColourAt(const QImage& shown)
{
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) == PlantedColour)
                return {x, y};
    return {};
}

bool HoldsImageObject(QTextDocument* doc)
{
    // Blocks inside table cells belong to the same chain as the others, so this walk reaches
    // pictures in tables as well.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                return true;
    return false;
}

// What Qt's image handler would have stored had it read the picture from disk.
bool HoldsPicture(QTextDocument* doc, const QString& path)
{
    // The document files a resource under the URL it was asked for, so the picture is looked for
    // under each spelling the markup may have used: file URL, bare path and relative name.
    for (const QUrl& url : {QUrl::fromLocalFile(path), QUrl(path), QUrl(QStringLiteral("x.png"))}) {
        const QVariant held = doc->resource(QTextDocument::ImageResource, url);
        if (held.isValid())
            return true;
    }
    return false;
}

} // namespace

void TestHtmlView::noImageWhateverTheMarkup_data()
{
    // %1 is the picture's absolute path; the working folder holds it as x.png too.
    QTest::addColumn<QString>("body");
    QTest::newRow("plain img") << QStringLiteral("<p>a<img src=\"%1\">b</p>");
    QTest::newRow("upper case, relative") << QStringLiteral("<p>a<IMG SRC=x.png>b</p>");
    // The outcome depends on how the stray quote is read. A reader that lets it open a string
    // takes the img tag for attribute text, up to the last quote; one that treats it as an
    // ordinary character sees a real tag. The picture must stay out either way.
    QTest::newRow("unbalanced quote in a bare value") << QStringLiteral("<p a=b'c><img src=\"%1\"></p>'");
    // &#109; is the letter m, so a reader that decodes entities in tag names sees img here while a
    // plain search for that word does not.
    QTest::newRow("entity in the tag name") << QStringLiteral("<p><i&#109;g src=\"%1\"></p>");
    QTest::newRow("quoted tag name") << QStringLiteral("<p><\"img\" src=\"%1\"></p>");
    QTest::newRow("space before the name") << QStringLiteral("<p>< img src=\"%1\"></p>");
    QTest::newRow("no-break space before the name") << QStringLiteral("<p><\u00a0img src=\"%1\"></p>");
    // As with the bare value above, the quote decides where the declaration ends: at the first
    // closing bracket, which leaves a real img tag behind it, or only after the second quote.
    QTest::newRow("quote inside a declaration") << QStringLiteral("<p><!x '><img src=\"%1\">'></p>");
    QTest::newRow("quote inside a closing tag") << QStringLiteral("<p>a</b '><img src=\"%1\">'></p>");
    QTest::newRow("markup inside a style element")
        << QStringLiteral("<style>p {}<img src=\"%1\"></style><p>a</p>");
    QTest::newRow("markup inside the title") << QStringLiteral("<title><img src=\"%1\"></title><p>a</p>");
    QTest::newRow("css background image")
        << QStringLiteral("<p style=\"background-image:url(%1)\">aaaaaaaaaaaaaaaaaaaaaaaa</p>");
    // The relative name resolves against the working folder, which the test sets to the folder
    // holding the picture.
    QTest::newRow("css background in a sheet")
        << QStringLiteral("<style>p { background: url(x.png) }</style><p>aaaaaaaaaaaaaaaaaaaaaaaa</p>");
    QTest::newRow("cell background attribute")
        << QStringLiteral("<table><tr><td background=\"%1\" width=200 height=100>a</td></tr></table>");
    QTest::newRow("object element") << QStringLiteral("<object data=\"%1\" type=image/png>a</object>");
    QTest::newRow("style sheet importing the picture as css")
        << QStringLiteral("<link rel=stylesheet type=text/css href=\"%1\"><p>a</p>");
}

// Whatever slips past the page pass, no picture may be read from disk or painted.
void TestHtmlView::noImageWhateverTheMarkup()
{
    QFETCH(QString, body);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString picture = PlantPicture(dir);
    QVERIFY(!picture.isEmpty());
    // Rows without a placeholder pass through unchanged.
    body.replace(QStringLiteral("%1"), picture);
    const QString path = writePage(dir, QStringLiteral("page.htm"), body);

    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });

    HtmlView view;
    view.Navigate(path);
    showView(view);
    const QImage shown = paint(view);
    QTextDocument* doc = view.document();
    // Three separate checks: no picture object in the text, no picture data held by the document,
    // and none of its colour on screen. Each could fail while the other two hold.
    QVERIFY(!HoldsImageObject(doc));
    QVERIFY(!HoldsPicture(doc, picture));
    const QPoint at = PlantedColourAt(shown);
    QVERIFY2(at.isNull(), qPrintable(QStringLiteral("picture painted at %1,%2").arg(at.x()).arg(at.y())));
}

// The document itself loads nothing, even for markup that never went through the page pass.
void TestHtmlView::documentDrawsNoImage()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString picture = PlantPicture(dir);
    QVERIFY(!picture.isEmpty());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });

    HtmlView view;
    showView(view);
    view.setHtml(
        QStringLiteral("<p>a<img src=\"%1\">b<img src=x.png>c<img src=\"%1\" width=40 height=40></p>")
            .arg(picture));
    const QImage shown = paint(view);
    QTextDocument* doc = view.document();
    QVERIFY(HoldsImageObject(doc)); // the markup reached Qt as it stands
    QVERIFY(!HoldsPicture(doc, picture));
    const QPoint at = PlantedColourAt(shown);
    QVERIFY2(at.isNull(), qPrintable(QStringLiteral("picture painted at %1,%2").arg(at.x()).arg(at.y())));
    // Qt's stand-in for a missing picture takes no room either: the line is the text alone.
    HtmlView textOnly;
    showView(textOnly);
    textOnly.setHtml(QStringLiteral("<p>abc</p>"));
    paint(textOnly);
    const qreal withImages = doc->begin().layout()->lineAt(0).naturalTextWidth();
    const qreal without = textOnly.document()->begin().layout()->lineAt(0).naturalTextWidth();
    QVERIFY2(withImages < without + 1.0,
             qPrintable(QStringLiteral("%1 against %2").arg(withImages).arg(without)));
}

namespace {

// The first three fields are the largest value found in a single table, while cells is a sum over
// all the tables of the page.
struct TableTotals {
    int deepest = 0;
    int rows = 0;
    int columns = 0;
    qint64 cells = 0;
};

// Only tables raise the depth; other frames are passed through at the level they were reached
// with. Called with depth 0 on the root frame, a table inside a table's cell is counted at 2.
void CountTables(QTextFrame* frame, int depth, TableTotals& totals)
{
    const QList<QTextFrame*> children = frame->childFrames();
    for (QTextFrame* child : children) {
        int level = depth;
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            level = depth + 1;
            totals.deepest = std::max(totals.deepest, level);
            totals.rows = std::max(totals.rows, table->rows());
            totals.columns = std::max(totals.columns, table->columns());
            // One factor is widened before the multiplication, so that a huge table is counted and
            // does not overflow an int.
            totals.cells += qint64(table->rows()) * table->columns();
        }
        CountTables(child, level, totals);
    }
}

} // namespace

void TestHtmlView::hostilePagesWithinLimits_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("file"); // a whole page instead of the body
    QTest::newRow("colspan=1000 then 20000 rows")
        << QStringLiteral("<table><tr><td colspan=1000>a</td></tr>")
               + QStringLiteral("<tr><td>b</td></tr>").repeated(20000) + QStringLiteral("</table>")
        << QString();
    QTest::newRow("colspan=1000 rowspan=1000 cells")
        << QStringLiteral("<table>")
               + QStringLiteral("<tr><td colspan=1000 rowspan=1000>a</td></tr>").repeated(2000)
               + QStringLiteral("</table>")
        << QString();
    QTest::newRow("tables nested 3000 deep")
        << QStringLiteral("<table><tr><td>").repeated(3000) + QStringLiteral("x") << QString();
    QTest::newRow("tables nested behind quotes Qt reads otherwise")
        << QStringLiteral("<p a=b'c><table><tr><td>").repeated(3000) + QStringLiteral("x") << QString();
    QTest::newRow("sibling tables between rows")
        << QStringLiteral("<table><tr><td>a</td></tr>")
               + QStringLiteral("<table><tr><td>b</td></tr></table>").repeated(300)
               + QStringLiteral("</table>")
        << QString();
    QTest::newRow("40000 nested divs") << QStringLiteral("<div>").repeated(40000) + QStringLiteral("x")
                                              + QStringLiteral("</div>").repeated(40000)
                                       << QString();
    QTest::newRow("4000 words at 1638 pt")
        << QStringLiteral("<p style=\"font-size:1638pt\">") + QStringLiteral("a ").repeated(4000)
               + QStringLiteral("</p>")
        << QString();
    QTest::newRow("4000 paragraphs at 1638 pt")
        << QStringLiteral("<p style=\"font-size:1638pt\">a</p>").repeated(4000) << QString();
    QTest::newRow("4000 empty lines at 1638 pt")
        << QStringLiteral("<p style=\"font-size:1638pt\">") + QStringLiteral("<br>").repeated(4000)
               + QStringLiteral("x</p>")
        << QString();
    QTest::newRow("4000 empty paragraphs at 1638 pt")
        << QStringLiteral("<p style=\"font-size:1638pt\"></p>").repeated(4000) + QStringLiteral("x")
        << QString();
    QTest::newRow("a cell of 4000 words at 1638 pt")
        << QStringLiteral("<table><tr><td style=\"font-size:1638pt\">") + QStringLiteral("a ").repeated(4000)
               + QStringLiteral("</td><td>b</td></tr></table>")
        << QString();
    // A paragraph Qt's reader moves out of the elements it stands in: the end tags after it
    // then close the cell around, and the next cell of the inner table joins the outer row.
    const QString wideRow =
        QStringLiteral("<table><tr><td colspan=64>w</td></tr><tr><td><span><table dir=ltr><tr><td>");
    const QString afterCell = QStringLiteral("</td><td>x</td></tr></table></span></td></tr></table>");
    QTest::newRow("a paragraph in an object in a paragraph")
        << wideRow + QStringLiteral("<p><span><object><p>a</p></object></span></p>") + afterCell << QString();
    QTest::newRow("a paragraph behind a table cut for depth")
        << wideRow + QStringLiteral("<p><span>") + QStringLiteral("<b>").repeated(36)
               + QStringLiteral("<table><tr><td><p>a</p></td></tr></table></span></p>") + afterCell
        << QString();
    // Found by the fuzzer: the mirroring nested one table more when the page left them open.
    // What the page fuzzer found, each input as it found it.
    const QDir found(QStringLiteral(QUNUT_FUZZ_REGRESSIONS));
    for (const QFileInfo& input : found.entryInfoList(QDir::Files, QDir::Name)) {
        QTest::newRow(qPrintable(input.fileName())) << QString() << input.filePath();
    }
}

// The document Qt builds from a hostile page stays within the page limits.
void TestHtmlView::hostilePagesWithinLimits()
{
    QFETCH(QString, body);
    QFETCH(QString, file);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = file.isEmpty() ? writePage(dir, QStringLiteral("page.htm"), body) : file;
    HtmlView view;
    view.Navigate(path);
    showView(view);
    paint(view);
    TableTotals totals;
    CountTables(view.document()->rootFrame(), 0, totals);
    namespace limits = qunut::pages::limits;
    QVERIFY2(totals.deepest <= limits::TableDepth, qPrintable(QString::number(totals.deepest)));
    QVERIFY2(totals.rows <= limits::Rows, qPrintable(QString::number(totals.rows)));
    QVERIFY2(totals.columns <= limits::Columns, qPrintable(QString::number(totals.columns)));
    QVERIFY2(totals.cells <= limits::Cells, qPrintable(QString::number(totals.cells)));
    QVERIFY(!view.toPlainText().trimmed().isEmpty()); // the content stays, without its tags
    // Below what Qt's page-less layout can reach (past it the layout never returns), zoomed too.
    QVERIFY2(view.document()->size().height() <= qunut::MaxLayoutHeight,
             qPrintable(QString::number(view.document()->size().height())));
    view.setZoom(3.0);
    paint(view);
    QVERIFY2(view.document()->size().height() <= qunut::MaxLayoutHeight,
             qPrintable(QString::number(view.document()->size().height())));
}

void TestHtmlView::tallPagesLaidOut_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("letters");
    QTest::newRow("four lines 2^31 px high") << QStringLiteral("line-height-max.htm") << 4;
    QTest::newRow("twenty paragraphs 2^31 px apart") << QStringLiteral("margin-top-max.htm") << 20;
    QTest::newRow("fifty rows of cellpadding=99999") << QStringLiteral("cellpadding-rows.htm") << 50;
    QTest::newRow("fifty tables of 99999 px padding") << QStringLiteral("padding-tables.htm") << 50;
    QTest::newRow("300 tables of 30000 px borders") << QStringLiteral("border-tables.htm") << 300;
    QTest::newRow("200 tables 30000 px apart") << QStringLiteral("table-margins.htm") << 200;
}

// Pages whose spacing, padding, borders or margins alone pass the height Qt's layout can reach
// are shown, zoomed in and back, each letter in its place.
void TestHtmlView::tallPagesLaidOut()
{
    QFETCH(QString, name);
    QFETCH(int, letters);
    const Watchdog watchdog(std::chrono::seconds(60));
    HtmlView view;
    view.Navigate(fixture(name));
    showView(view);
    expectLaidOutWithin(view, letters);
    view.setZoom(3.0);
    expectLaidOutWithin(view, letters);
    view.setZoom(1.0);
    expectLaidOutWithin(view, letters);
}

// A page far below the limit, though its worst case is not, is shown at its own sizes.
void TestHtmlView::fittingPageNotShrunk()
{
    QFile stored(storedPage(1));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    const QByteArray bytes = stored.readAll();
    const qsizetype bodyStart = bytes.indexOf('>', bytes.indexOf("<body")) + 1;
    const qsizetype bodyEnd = bytes.lastIndexOf("</body>");
    QVERIFY(bodyStart > 0 && bodyEnd > bodyStart);
    const QByteArray body = bytes.mid(bodyStart, bodyEnd - bodyStart);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ten.htm"));
    QFile ten(path);
    QVERIFY(ten.open(QIODevice::WriteOnly));
    ten.write(bytes.left(bodyStart) + body.repeated(10) + bytes.mid(bodyEnd));
    ten.close();

    HtmlView once;
    once.Navigate(storedPage(1));
    showView(once);
    paint(once);
    HtmlView tenTimes;
    tenTimes.Navigate(path);
    showView(tenTimes);
    paint(tenTimes);
    for (const double zoom : {1.0, 3.0}) {
        once.setZoom(zoom);
        tenTimes.setZoom(zoom);
        paint(once);
        paint(tenTimes);
        const qreal height = once.document()->size().height();
        const qreal tenHeight = tenTimes.document()->size().height();
        QVERIFY2(
            tenHeight >= 9 * height && tenHeight <= qunut::MaxLayoutHeight,
            qPrintable(QStringLiteral("zoom %1: %2 px, once %3 px").arg(zoom).arg(tenHeight).arg(height)));
    }
    // Its worst case does not fit: it fits as laid out.
    QVERIFY(qunut::layoutHeightBound(*tenTimes.document()) > qunut::MaxLayoutHeight);
}

void TestHtmlView::linkDispatch_data()
{
    // %1 is the folder of the page, which also holds planted.htm.
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("opened");
    QTest::newRow("mailto") << QStringLiteral("mailto:info@example.org")
                            << QStringLiteral("mailto:info@example.org");
    QTest::newRow("http") << QStringLiteral("http://www.example.org/")
                          << QStringLiteral("http://www.example.org/");
    QTest::newRow("https") << QStringLiteral("https://example.org/a?b=1")
                           << QStringLiteral("https://example.org/a?b=1");
    QTest::newRow("missing relative page") << QStringLiteral("new2.htm") << QString();
    QTest::newRow("missing absolute file") << QStringLiteral("file://%1/none.htm") << QString();
    QTest::newRow("existing relative page") << QStringLiteral("planted.htm") << QString();
    QTest::newRow("existing absolute page") << QStringLiteral("file://%1/planted.htm") << QString();
    QTest::newRow("existing plain path") << QStringLiteral("%1/planted.htm") << QString();
    QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << QString();
    QTest::newRow("other scheme") << QStringLiteral("ftp://example.org/x") << QString();
}

void TestHtmlView::linkDispatch()
{
    QFETCH(QString, href);
    QFETCH(QString, opened);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writePage(dir, QStringLiteral("planted.htm"), QStringLiteral("<p>PLANTED</p>"));
    href.replace(QStringLiteral("%1"), dir.path());
    const QString path =
        writePage(dir, QStringLiteral("page.htm"),
                  QStringLiteral("<p dir=RTL><a href=\"%1\">رابط الصفحة هنا</a></p>").arg(href));

    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });

    HtmlView view;
    QList<QUrl> calls;
    view.setUrlOpener([&calls](const QUrl& url) { calls.append(url); });
    view.Navigate(path);
    showView(view);
    paint(view);
    QTextDocument* const doc = view.document();
    const QString before = view.toPlainText();

    const QTextCursor link = doc->find(QStringLiteral("الصفحة"));
    QVERIFY(!link.isNull());
    QTextCursor middle(doc);
    middle.setPosition((link.selectionStart() + link.selectionEnd()) / 2);
    const QPoint at = view.cursorRect(middle).center();
    QCOMPARE(view.anchorAt(at), href); // the click below does land on the link
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();

    if (opened.isEmpty())
        QVERIFY2(calls.isEmpty(), qPrintable(calls.value(0).toString()));
    else
        QCOMPARE(calls, QList<QUrl> {QUrl(opened)});
    QCOMPARE(view.document(), doc);
    QCOMPARE(view.toPlainText(), before);
    QVERIFY(view.source().isEmpty());
    QVERIFY(!view.isBackwardAvailable());
}

void TestHtmlView::unreadableFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing file") << QStringLiteral("gone.htm");
    // The name exists but is a folder, so a check for existence alone would let it through.
    QTest::newRow("a folder") << QStringLiteral("folder.htm");
}

void TestHtmlView::unreadableFile()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.htm")));
    HtmlView view;
    // A good page is loaded first, so that the last check can tell whether the failed call
    // disturbed what was on show.
    view.Navigate(fixture(QStringLiteral("wordpage.htm")));
    const QString shown = view.toPlainText();

    const QString path = dir.filePath(name);
    try {
        view.Navigate(path);
        QFAIL("no error");
    } catch (const qunut::Error& e) {
        QCOMPARE(e.text(), QStringLiteral("Cannot open file %1").arg(path));
    }
    // The error must come before the document is touched: the previous page is still there in
    // full.
    QCOMPARE(view.toPlainText(), shown);
}

void TestHtmlView::keepsNothingOpen()
{
    QTemporaryDir dir;
    const QString path = writePage(dir, QStringLiteral("2.htm"), QStringLiteral("<p>الصفحة الثانية</p>"));
    HtmlView view;
    view.Navigate(path);
    showView(view);
    paint(view);

    // The links in /proc show resolved paths, so the page's path is resolved too; a temporary
    // folder reached through a symbolic link would otherwise not match.
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // QDir::System is needed to list descriptors whose link leads to no ordinary file, such as
    // pipes and sockets.
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        QVERIFY2(fd.symLinkTarget() != target, qPrintable(fd.fileName()));

    // The viewer's caller deletes the file while the view still shows it.
    QVERIFY(QFile::remove(path));
    // A new width forces the text to be laid out again, which now has to work from the document in
    // memory alone.
    view.resize(400, 300);
    paint(view);
    QVERIFY(view.toPlainText().contains(QStringLiteral("الصفحة الثانية")));
}

void TestHtmlView::readOnlyAndScrolling()
{
    QTemporaryDir dir;
    QString longBody;
    // Two hundred paragraphs are far taller than the 481 px view, so the page has something to
    // scroll over.
    for (int i = 0; i < 200; ++i)
        longBody += QStringLiteral("<p>سطر %1</p>").arg(i);
    const QString shortPage = writePage(dir, QStringLiteral("short.htm"), QStringLiteral("<p>سطر</p>"));
    const QString longPage = writePage(dir, QStringLiteral("long.htm"), longBody);

    HtmlView view;
    QCOMPARE(view.layoutDirection(), Qt::RightToLeft);
    view.Navigate(shortPage);
    showView(view);
    paint(view);
    QCOMPARE(view.document()->defaultTextOption().textDirection(), Qt::RightToLeft);
    // The short page fits, so its scroll range is empty; this is the counterpart of the long page
    // below.
    QCOMPARE(view.verticalScrollBar()->maximum(), 0);

    view.setFocus();
    const QString before = view.toPlainText();
    // Typing, Backspace and Delete are the ordinary ways of changing text, and the page must come
    // through them unchanged.
    QTest::keyClicks(&view, QStringLiteral("abc"));
    QTest::keyClick(&view, Qt::Key_Backspace);
    QTest::keyClick(&view, Qt::Key_Delete);
    QCOMPARE(view.toPlainText(), before);

    view.Navigate(longPage);
    paint(view);
    QScrollBar* bar = view.verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    // A page opened again starts at its top, wherever the last reading stopped.
    bar->setValue(bar->maximum());
    view.Navigate(longPage);
    paint(view);
    // Navigating to the page already on show must reset the position as well, though neither its
    // path nor its height has changed.
    QCOMPARE(bar->value(), 0);
}

void TestHtmlView::storedPages_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("firstCell"); // of the page's table, in source order
    QTest::addColumn<QString>("secondCell");
    QTest::addColumn<bool>("paper");
    QTest::newRow("page 1") << 1 << QStringLiteral("مولده ونشأته") << QStringLiteral("works.htm") << QString()
                            << QString() << false;
    QTest::newRow("page 2") << 2 << QStringLiteral("نشأة المؤسسة")
                            << QStringLiteral("mailto:info@example.org") << QStringLiteral("أهداف المؤسسة")
                            << QStringLiteral("أنشطة المؤسسة") << false;
    QTest::newRow("page 3") << 3 << QStringLiteral("مؤلفات الشيخ")
                            << QStringLiteral("http://www.example.org/") << QStringLiteral("اسم الكتاب")
                            << QStringLiteral("الموضوع") << true;
}

void TestHtmlView::storedPages()
{
    QFETCH(int, page);
    QFETCH(QString, word);
    QFETCH(QString, href);
    QFETCH(QString, firstCell);
    QFETCH(QString, secondCell);
    QFETCH(bool, paper);
    HtmlView view;
    view.Navigate(storedPage(page));
    showView(view);
    paint(view);
    QTextDocument* doc = view.document();
    // A stored page is never shrunk to fit the layout, even at the largest zoom.
    view.setZoom(3.0);
    QVERIFY(qunut::layoutHeightBound(*doc) <= qunut::MaxLayoutHeight);
    view.setZoom(1.0);
    const QString text = view.toPlainText();
    QVERIFY2(text.contains(word), qPrintable(text.left(200)));
    for (const QString& leaked : {QStringLiteral("mso-"), QStringLiteral("endif"), QStringLiteral("-->"),
                                  QStringLiteral("filelist"), QStringLiteral("Revision")})
        QVERIFY2(!text.contains(leaked), qPrintable(leaked));

    QStringList anchors;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                anchors.append(it.fragment().charFormat().anchorHref());
    anchors.removeDuplicates();
    QCOMPARE(anchors, QStringList {href});

    if (!firstCell.isEmpty()) {
        auto inTable = [doc](const QString& cellText) {
            QTextCursor c = doc->find(cellText);
            while (!c.isNull() && !c.currentTable())
                c = doc->find(cellText, c);
            return c;
        };
        const QTextCursor first = inTable(firstCell);
        const QTextCursor second = inTable(secondCell);
        QVERIFY(!first.isNull() && !second.isNull());
        auto* layout = doc->documentLayout();
        QVERIFY(layout->blockBoundingRect(first.block()).x() > layout->blockBoundingRect(second.block()).x());
    }

    const QBrush background = doc->rootFrame()->frameFormat().background();
    if (paper)
        QCOMPARE(background.color(), QColor(0xff, 0xff, 0xec));
    else
        QCOMPARE(background.style(), Qt::NoBrush);
}

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The build's markup of a stored page is what the passes make of its bytes; any other bytes,
// however close, go through the passes.
void TestHtmlView::preparedMarkupIsThePasses_data()
{
    // The second column is the expected length of the reversed list, which has one entry for each
    // table of the page.
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("tables");
    QTest::newRow("page 1") << 1 << 0;
    QTest::newRow("page 2") << 2 << 1;
    QTest::newRow("page 3") << 3 << 1;
}

void TestHtmlView::preparedMarkupIsThePasses()
{
    QFETCH(int, page);
    QFETCH(int, tables);
    const QByteArray bytes = readAll(storedPage(page));
    QVERIFY(!bytes.isEmpty());
    std::vector<bool> reversed;
    // The passes are run here on the page's own bytes, as the reference for both the prepared
    // markup and the general entry point.
    const QString passes = qunut::pages::pageMarkup(bytes, &reversed);
    const std::optional<qunut::pages::ViewMarkup> prepared = qunut::pages::preparedMarkup(bytes);
    QVERIFY(prepared.has_value());
    QCOMPARE(prepared->html, passes);
    QCOMPARE(prepared->reversed, reversed);
    QCOMPARE(int(reversed.size()), tables);
    // viewMarkup must give the same result for these bytes, whichever of the two ways it takes.
    QCOMPARE(qunut::pages::viewMarkup(bytes).html, passes);

    // One byte changed in place (same size), one more byte, one fewer: the passes' own result.
    QByteArray changed = bytes;
    const qsizetype body = changed.indexOf("<body");
    QVERIFY(body > 0);
    // Turns "<body" into "<Body", which means the same in HTML. Only the bytes differ, and that
    // alone must keep the prepared markup from being used.
    changed[body + 1] = 'B';
    for (const QByteArray& other : {changed, bytes + '\n', bytes.chopped(1)}) {
        // The prepared markup is refused outright, and viewMarkup then has to agree with the
        // passes on these very bytes, in both the markup and the list of tables.
        QVERIFY(!qunut::pages::preparedMarkup(other).has_value());
        std::vector<bool> otherReversed;
        const qunut::pages::ViewMarkup markup = qunut::pages::viewMarkup(other);
        QCOMPARE(markup.html, qunut::pages::pageMarkup(other, &otherReversed));
        QCOMPARE(markup.reversed, otherReversed);
    }
}

// A stored page looks the same as the same page outside the book (one more line end after its
// end, which the view ignores), which the view passes through the passes itself.
void TestHtmlView::preparedPageLooksAsThePasses_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("page 1") << 1;
    QTest::newRow("page 2") << 2;
    QTest::newRow("page 3") << 3;
}

void TestHtmlView::preparedPageLooksAsThePasses()
{
    QFETCH(int, page);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray bytes = readAll(storedPage(page));
    const QString outside = dir.filePath(QStringLiteral("outside.htm"));
    {
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The added line end changes the bytes but nothing that can be seen, which sends this copy
        // through the passes while both views should look alike.
        file.write(bytes + "\r\n");
    }
    QVERIFY(!qunut::pages::preparedMarkup(readAll(outside)).has_value());

    HtmlView stored;
    HtmlView passed;
    stored.Navigate(storedPage(page));
    passed.Navigate(outside);
    showView(stored);
    showView(passed);
    QCOMPARE(passed.toPlainText(), stored.toPlainText());
    // Both laid out whole, so that both scroll over the whole page.
    for (HtmlView* view : {&stored, &passed})
        (void)view->document()->size();
    // Lets the scroll bars take in the full height; until then their maximum may still reflect a
    // partial layout.
    QCoreApplication::processEvents();
    QCOMPARE(passed.verticalScrollBar()->maximum(), stored.verticalScrollBar()->maximum());
    // Compared at the top and again at the bottom, so a difference in height or in the last part
    // of the page shows up too.
    for (const bool end : {false, true}) {
        for (HtmlView* view : {&stored, &passed})
            view->verticalScrollBar()->setValue(end ? view->verticalScrollBar()->maximum() : 0);
        const QImage expected = paint(passed);
        const QImage image = paint(stored);
        // Not a blank view on either side: the page's text is drawn in it.
        QVERIFY(expected.pixelColor(expected.rect().center()) != QColor() && expected.colorCount() == 0);
        int ink = 0;
        // Every fourth pixel in both directions, a sixteenth of the image, is enough to find text.
        // A grey value below 128 counts as ink.
        for (int y = 0; y < expected.height(); y += 4)
            for (int x = 0; x < expected.width(); x += 4)
                ink += qGray(expected.pixel(x, y)) < 128 ? 1 : 0;
        QVERIFY2(ink > 20, qPrintable(QString::number(ink)));
        // The images must agree pixel for pixel; no tolerance is needed, since both views have the
        // same size and fonts.
        QCOMPARE(image, expected);
    }
}

// The handler runs once for each page read, with the page already in the document; a file
// that cannot be read calls it not at all.
void TestHtmlView::pageReadHandlerOncePerPage()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString first = writePage(dir, QStringLiteral("a.htm"), QStringLiteral("<p>أول</p>"));
    const QString second = writePage(dir, QStringLiteral("b.htm"), QStringLiteral("<p>ثان</p>"));
    HtmlView view;
    QStringList seen;
    view.setPageReadHandler([&view, &seen] { seen << view.toPlainText().trimmed(); });
    view.Navigate(first);
    view.Navigate(second);
    QVERIFY_THROWS_EXCEPTION(qunut::Error, view.Navigate(dir.filePath(QStringLiteral("missing.htm"))));
    QCOMPARE(seen, (QStringList {QStringLiteral("أول"), QStringLiteral("ثان")}));
}

// Word gives margins, indents and paddings in pt and cm, which Qt's CSS alone would read as 0.
void TestHtmlView::wordSpacingAndHangingLists()
{
    HtmlView view;
    view.resize(706, 481); // the window places its view before directing it to a page
    view.Navigate(storedPage(1));
    showView(view);
    paint(view);
    QTextDocument* doc = view.document();

    // h2: margin-top 12pt, margin-bottom 3pt.
    const QTextBlockFormat heading = doc->find(QStringLiteral("مولده ونشأته")).block().blockFormat();
    QCOMPARE(heading.topMargin(), 16.0);
    QCOMPARE(heading.bottomMargin(), 4.0);
    // A list item: margin-right 36pt, text-indent -18pt, so the bullet hangs to the right.
    const QTextBlock item = doc->find(QStringLiteral("سهولة العبارة")).block();
    QCOMPARE(item.blockFormat().rightMargin(), 48.0);
    QCOMPARE(item.blockFormat().textIndent(), -24.0);

    // Once laid out, the hanging lines must not shift the page sideways: the paragraph above
    // them starts at the right edge.
    // Scrolled to the list as a reader would; the layout reaches it as it is painted.
    const int target = int(doc->documentLayout()->blockBoundingRect(item).top());
    QTRY_VERIFY([&] {
        view.verticalScrollBar()->setValue(target);
        paint(view);
        QCoreApplication::processEvents(); // the view takes the new size into its scroll bars
        return view.verticalScrollBar()->value() == target;
    }());
    QCOMPARE(view.horizontalScrollBar()->isVisible(), false);
    const QTextBlock paragraph = doc->find(QStringLiteral("ومن سمات مؤلفاته")).block();
    const int start = view.cursorRect(QTextCursor(paragraph)).center().x();
    const int width = view.viewport()->width();
    QVERIFY2(start < width && start > width - 12,
             qPrintable(QStringLiteral("paragraph starts at %1 of %2").arg(start).arg(width)));
}

// Page 3's cells ask for 1pt rules ("border:solid #996633 1.0pt"), which a browser draws 1 px
// wide; Qt drew its default medium rule, 3 px, where the width came after the style.
void TestHtmlView::tableRulesAtDeclaredWidth()
{
    HtmlView view;
    view.resize(706, 481);
    view.Navigate(storedPage(3));
    showView(view);
    QTextDocument* doc = view.document();
    QTextCursor cell = doc->find(QStringLiteral("العقيدة"));
    while (!cell.isNull() && !cell.currentTable())
        cell = doc->find(QStringLiteral("العقيدة"), cell);
    QVERIFY(!cell.isNull());
    const QRectF block = doc->documentLayout()->blockBoundingRect(cell.block());
    const int target = int(block.top()) - 40;
    QTRY_VERIFY([&] {
        view.verticalScrollBar()->setValue(target);
        paint(view);
        QCoreApplication::processEvents();
        return view.verticalScrollBar()->value() == target;
    }());
    const QImage image = paint(view);
    // A row through the middle of the cell's line crosses every column rule of the table.
    const int y = int(block.center().y()) - target;
    QVERIFY(y > 0 && y < image.height());
    const QRgb rule = qRgb(0x99, 0x66, 0x33);
    QList<int> widths;
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y) != rule)
            continue;
        int end = x;
        while (end < image.width() && image.pixel(end, y) == rule)
            ++end;
        widths.append(end - x);
        x = end;
    }
    QCOMPARE(widths.size(), 5); // four columns
    for (int width : widths)
        QVERIFY2(width == 1, qPrintable(QStringLiteral("a rule %1 px wide").arg(width)));
}

// Qt's zoom changes the default font alone, so only text without a size of its own (the
// headings of page 1) grew. Every text of the page scales alike, and Ctrl+0 restores it.
void TestHtmlView::zoomScalesEveryText()
{
    HtmlView view;
    view.resize(706, 481);
    view.Navigate(storedPage(3));
    showView(view);
    QTextDocument* doc = view.document();
    // The heading (22pt), the table's header (14pt) and body text (16pt).
    const QStringList texts = {QStringLiteral("مؤلفات الشيخ"), QStringLiteral("اسم الكتاب"),
                               QStringLiteral("الحمد لله رب العالمين")};
    auto sizes = [&] {
        (void)doc->documentLayout()->documentSize();
        QList<qreal> out;
        for (const QString& text : texts) {
            const QTextCursor at = doc->find(text);
            const QTextLayout* layout = at.block().layout();
            const QList<QGlyphRun> runs =
                layout->lineForTextPosition(at.selectionStart() - at.block().position())
                    .glyphRuns(at.selectionStart() - at.block().position(), 1);
            out.append(runs.isEmpty() ? 0 : runs.first().rawFont().pixelSize());
        }
        return out;
    };
    const QList<qreal> built = sizes();
    QVERIFY(built[0] > built[2] && built[2] > built[1] && built[1] > 0);
    auto expectScaled = [&](double factor) {
        const QList<qreal> now = sizes();
        for (int i = 0; i < built.size(); ++i)
            QVERIFY2(qAbs(now[i] - built[i] * factor) <= 1.0,
                     qPrintable(QStringLiteral("%1 at %2 px, about %3 px expected")
                                    .arg(texts[i])
                                    .arg(now[i])
                                    .arg(built[i] * factor)));
    };
    QTest::keyClick(&view, Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_Plus, Qt::ControlModifier);
    expectScaled(1.21);
    const QPointF at = view.viewport()->rect().center();
    QWheelEvent wheel(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    expectScaled(1.4641);
    QTest::keyClick(&view, Qt::Key_Minus, Qt::ControlModifier);
    expectScaled(1.331);
    // Kept for the next page, and given back whole by Ctrl+0.
    view.Navigate(storedPage(3));
    expectScaled(1.331);
    QTest::keyClick(&view, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(sizes(), built);
}

void TestHtmlView::cellWidthIsItsContents_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<qreal>("content");
    QTest::newRow("Word's cell, padding each side")
        << QStringLiteral("width:112.0pt;padding:0cm 5.4pt 0cm 5.4pt") << 149.33;
    QTest::newRow("padding on one side") << QStringLiteral("width:100px;padding-right:20px") << 100.0;
    QTest::newRow("no padding") << QStringLiteral("width:120px") << 120.0;
}

// A cell's width is that of its content, as a browser takes it; Qt takes a cell's width for
// its whole column, padding included, which left Word's 112pt cells 14 px short.
void TestHtmlView::cellWidthIsItsContents()
{
    QFETCH(QString, style);
    QFETCH(qreal, content);
    QTemporaryDir dir;
    const QString path = writePage(
        dir, QStringLiteral("cell.htm"),
        QStringLiteral(
            "<table border=1 cellspacing=0 cellpadding=0><tr><td width=149 style='%1'><p>خلية</p></td>"
            "<td><p>أخرى</p></td></tr></table>")
            .arg(style));
    HtmlView view;
    view.resize(706, 481);
    view.Navigate(path);
    showView(view);
    paint(view);
    const QTextBlock block = view.document()->find(QStringLiteral("خلية")).block();
    QVERIFY(block.isValid());
    const qreal width = view.document()->documentLayout()->blockBoundingRect(block).width();
    QVERIFY2(qAbs(width - content) < 1.0,
             qPrintable(QStringLiteral("%1 px for %2 px").arg(width).arg(content)));
}

void TestHtmlView::pageSizesDrawnExactly_data()
{
    QTest::addColumn<qreal>("points");
    QTest::newRow("12 pt, 16 px") << 12.0;
    QTest::newRow("14 pt, 18.67 px") << 14.0;
    QTest::newRow("16 pt, 21.33 px") << 16.0;
    QTest::newRow("22 pt, 29.33 px") << 22.0;
}

// A line of a page is as wide as its text at the size the page gives, as a browser sets it,
// not at the whole number of pixels Qt draws a font at (16 pt is 21.33 px at 96 dpi, and
// drawn at 21 px every line came out 1.6 % short, breaking elsewhere than in a browser).
void TestHtmlView::pageSizesDrawnExactly()
{
    QFETCH(qreal, points);
    const QString text = QStringLiteral("الحمد لله الذي علم بالقلم، علم الإنسان ما لم يعلم");
    QTemporaryDir dir;
    const QString path =
        writePage(dir, QStringLiteral("sizes.htm"),
                  QStringLiteral("<p dir=RTL style='font-family:\"Simplified Arabic\"'><span "
                                 "style='font-size:%1pt'>%2</span></p>")
                      .arg(points)
                      .arg(text));
    HtmlView view;
    view.resize(706, 481);
    view.Navigate(path);
    showView(view);
    paint(view);
    const QTextBlock block = view.document()->find(text).block();
    QVERIFY(block.isValid() && block.layout()->lineCount() == 1);
    const QTextLine line = block.layout()->lineAt(0);
    const QList<QGlyphRun> runs = line.glyphRuns();
    QVERIFY(!runs.isEmpty());
    // The same text in the same face at a large size, where whole pixels cost nothing, scaled
    // down to the exact size.
    QFont large(runs.first().rawFont().familyName());
    large.setPixelSize(640);
    QTextLayout sample(text, large);
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    sample.setTextOption(option);
    sample.beginLayout();
    QTextLine sampleLine = sample.createLine();
    sampleLine.setLineWidth(1e6);
    sample.endLayout();
    const qreal exact = sampleLine.naturalTextWidth() * points * qunut::ScreenTextDpi() / 72 / 640;
    QVERIFY2(qAbs(line.naturalTextWidth() - exact) < exact * 0.004,
             qPrintable(QStringLiteral("%1 px for %2 px").arg(line.naturalTextWidth()).arg(exact)));
}

namespace {

// How far apart the glyphs of each word of a line stand, from the first glyph's place to the
// last's, by the word's first character.
QHash<int, qreal> wordSpans(const QTextLine& line, const QString& text)
{
    QHash<int, qreal> spans;
    const int end = line.textStart() + line.textLength();
    for (int at = line.textStart(); at < end;) {
        if (text.at(at).isSpace()) {
            ++at;
            continue;
        }
        int to = at;
        while (to < end && !text.at(to).isSpace())
            ++to;
        qreal left = qInf();
        qreal right = -qInf();
        for (const QGlyphRun& run : line.glyphRuns(at, to - at))
            for (const QPointF& position : run.positions()) {
                left = qMin(left, position.x());
                right = qMax(right, position.x());
            }
        if (right >= left)
            spans.insert(at, right - left);
        at = to;
    }
    return spans;
}

// The room Qt's justification of a block's lines gives the letters of their words: each line
// set again, with the same characters, unjustified, and every word's span compared. Qt's
// justification in Arabic text can hand a loose line's room to every letter, not the spaces.
QStringList wordsSpacedOut(const QTextBlock& block)
{
    const QTextLayout* justified = block.layout();
    QTextLayout natural(block.text(), block.document()->defaultFont());
    QList<QTextLayout::FormatRange> formats;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        formats.append({it.fragment().position() - block.position(), it.fragment().length(),
                        it.fragment().charFormat()});
    natural.setFormats(formats);
    QTextOption option = justified->textOption();
    option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    natural.setTextOption(option);
    natural.beginLayout();
    for (int i = 0; i < justified->lineCount(); ++i) {
        QTextLine line = natural.createLine();
        if (!line.isValid())
            break;
        line.setNumColumns(justified->lineAt(i).textLength(), justified->lineAt(i).width());
    }
    natural.endLayout();
    QStringList spaced;
    const QString text = block.text();
    for (int i = 0; i + 1 < justified->lineCount() && i < natural.lineCount(); ++i) {
        const QHash<int, qreal> set = wordSpans(justified->lineAt(i), text);
        const QHash<int, qreal> own = wordSpans(natural.lineAt(i), text);
        for (auto it = set.cbegin(); it != set.cend(); ++it) {
            int to = it.key();
            while (to < text.size() && !text.at(to).isSpace())
                ++to;
            // What a line's fixed-point rounding leaves its letters is a few hundredths of a
            // pixel each; the fault gave each several pixels.
            const qreal added = it.value() - own.value(it.key(), it.value());
            if (added > 0.5 && added > 0.1 * (to - it.key() - 1)) {
                spaced << QStringLiteral("%1 px in %2 (block %3, line %4)")
                              .arg(added, 0, 'f', 1)
                              .arg(text.mid(it.key(), to - it.key()))
                              .arg(block.blockNumber())
                              .arg(i + 1);
            }
        }
    }
    return spaced;
}

} // namespace

void TestHtmlView::justifiedLinesSpacedBetweenWords_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("width");
    for (const int page : {1, 2, 3})
        for (const int width : {480, 706})
            QTest::addRow("page %d at %d", page, width) << page << width;
}

// A justified line takes its room between words: the letters of a word stay joined.
void TestHtmlView::justifiedLinesSpacedBetweenWords()
{
    QFETCH(int, page);
    QFETCH(int, width);
    HtmlView view;
    view.resize(width, 481);
    view.Navigate(storedPage(page));
    showView(view);
    view.resize(width, 481);
    QTextDocument* doc = view.document();
    // Read to its end a screen at a time, each painted as it comes into sight.
    QScrollBar* bar = view.verticalScrollBar();
    for (int top = 0;; top += view.viewport()->height()) {
        bar->setValue(top);
        paint(view);
        QCoreApplication::processEvents(); // the scroll bar takes the page's height as laid out
        if (top >= bar->maximum())
            break;
    }
    int justified = 0;
    QStringList spaced;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout || (layout->textOption().alignment() & Qt::AlignHorizontal_Mask) != Qt::AlignJustify)
            continue;
        justified += layout->lineCount() - 1;
        spaced << wordsSpacedOut(block);
    }
    QVERIFY(justified > 10);
    QVERIFY2(spaced.isEmpty(), qPrintable(spaced.join(QStringLiteral("; "))));
}

void TestHtmlView::preparedSizesLeaveNothingToMeasure_data()
{
    QTest::addColumn<int>("page"); // 0 for a small page of sizes no other case gives
    QTest::newRow("heading, span and face of their own") << 0;
    QTest::newRow("page 1") << 1;
    QTest::newRow("page 2") << 2;
    QTest::newRow("page 3") << 3;
}

// The sizes measured ahead are those the page's opening measures: the same faces, sizes and
// resolution (the view's font for text that names no face, a heading's size as the page gives
// it), so that the opening finds every one measured.
void TestHtmlView::preparedSizesLeaveNothingToMeasure()
{
    QFETCH(int, page);
    QTemporaryDir dir;
    const QString path =
        page > 0 ? storedPage(page)
                 : writePage(dir, QStringLiteral("sizes.htm"),
                             QStringLiteral("<h2 dir=RTL style='font-size:17.25pt'>باب الدعاء</h2>"
                                            "<p dir=RTL><span style='font-size:11.25pt'>الحمد لله</span> "
                                            "<span style='font-family:\"Simplified Arabic\";"
                                            "font-size:15.75pt'>رب العالمين</span></p>"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    HtmlView view;
    const qsizetype before = qunut::MeasuredExactSizes();
    view.prepareExactSizes(bytes);
    const qsizetype prepared = qunut::MeasuredExactSizes();
    if (page == 0)
        QCOMPARE(prepared, before + 3);
    view.Navigate(path);
    QCOMPARE(qunut::MeasuredExactSizes(), prepared);
}

QTEST_MAIN(TestHtmlView)
#include "tst_htmlview.moc"
