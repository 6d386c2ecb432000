// The page view as assistive technology and the keyboard meet it: a right-to-left table, stored
// with each row's cells reversed so that it shows from the right, reads from its first cell,
// and every offset, caret, selection and rectangle of that reading names what is drawn there.

#include "pages/HtmlView.h"
#include "pages/PageAccessible.h"
#include "pages/ReadingOrder.h"
#include "tests/common/AnnouncementSpy.h"
#include "tests/common/TextQueries.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

using qunut::HtmlView;

namespace {

QString fixture()
{
    return QStringLiteral(QUNUT_PAGES_FIXTURES "/rtltable.htm");
}

// Returns null both when the view has no accessible interface and when that interface offers no
// text, so callers check the result first. Qt's accessibility cache owns the interface; callers
// must not delete it.
QAccessibleTextInterface* textOf(HtmlView& view)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&view);
    return iface ? iface->textInterface() : nullptr;
}

// The caret of a document position on screen, as the view itself places it.
QRect caretOnScreen(HtmlView& view, int position)
{
    QTextCursor cursor(view.document());
    cursor.setPosition(position);
    // cursorRect answers in viewport coordinates, so the point is mapped through the viewport and
    // not the view, whose frame would shift it. characterRect uses screen coordinates, and the two
    // can then be compared directly.
    const QRect caret = view.cursorRect(cursor);
    return {view.viewport()->mapToGlobal(caret.topLeft()), caret.size()};
}

// The cells of the fixture's table as the page has them, the paragraphs around it included.
const QStringList& readingSequence()
{
    // textInReadingOrder takes the first occurrence of each entry and wants strictly rising
    // offsets, so an entry must not also occur earlier in the page's text.
    static const QStringList cells {
        QStringLiteral("قبل الجدول"), QStringLiteral("الأول"),      QStringLiteral("رابط أ"),
        QStringLiteral("الثالث"),     QStringLiteral("خلية ممتدة"), QStringLiteral("قبل المتداخل"),
        QStringLiteral("داخل أ"),     QStringLiteral("داخل ب"),     QStringLiteral("رابط ب"),
        QStringLiteral("رابط ج"),     QStringLiteral("بعد الجدول")};
    return cells;
}

} // namespace

class TestPageAccessible : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void textInReadingOrder();
    void offsetsRoundTrip();
    void everyQueryAnswers();
    void caretKeysWalkInReadingOrder();
    void wordKeysStopAtWordStarts();
    void cellsSaidWithTheirPlace();
    void zoomSaid();
    void linesWordsAndRectangles_data();
    void linesWordsAndRectangles();
    void selectionThroughInterface_data();
    void selectionThroughInterface();
    void tabFollowsReadingOrder();

private:
    // Owns the layout and the widgets in it, view_ included, so deleting the window is the whole
    // teardown.
    QWidget* window_ = nullptr;
    HtmlView* view_ = nullptr;
    QList<QUrl> opened_;
};

void TestPageAccessible::init()
{
    qunut::installPageAccessible();
    window_ = new QWidget;
    auto* layout = new QVBoxLayout(window_);
    layout->addWidget(new QLineEdit(window_));
    view_ = new HtmlView(window_);
    layout->addWidget(view_);
    layout->addWidget(new QLineEdit(window_));
    view_->setUrlOpener([this](const QUrl& url) { opened_.append(url); });
    view_->Navigate(fixture());
    window_->resize(706, 600);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    view_->viewport()->grab(); // laid out and painted, as first shown
}

void TestPageAccessible::cleanup()
{
    delete window_;
    window_ = nullptr;
    view_ = nullptr;
    opened_.clear();
}

void TestPageAccessible::textInReadingOrder()
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view_);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Document);
    QVERIFY(iface->state().readOnly);
    QVERIFY(iface->state().selectableText);
    QAccessibleTextInterface* text = textOf(*view_);
    QVERIFY(text);
    const QString read = text->text(0, text->characterCount());
    QCOMPARE(text->characterCount(), view_->document()->characterCount() - 1);
    QCOMPARE(iface->text(QAccessible::Value), read);

    int last = -1;
    for (const QString& cell : readingSequence()) {
        const int at = int(read.indexOf(cell));
        QVERIFY2(at > last, qPrintable(cell + QStringLiteral(" in ") + read));
        last = at;
    }
    // The document keeps the row the other way round, so that it shows from the right.
    const QString stored = view_->document()->toPlainText();
    QVERIFY(stored.indexOf(QStringLiteral("الثالث")) < stored.indexOf(QStringLiteral("الأول")));
    const QRect first = text->characterRect(int(read.indexOf(QStringLiteral("الأول"))));
    const QRect second = text->characterRect(int(read.indexOf(QStringLiteral("رابط أ"))));
    QVERIFY2(first.left() > second.right(), "the first cell read is the rightmost drawn");
}

void TestPageAccessible::offsetsRoundTrip()
{
    QAccessibleTextInterface* text = textOf(*view_);
    QVERIFY(text);
    const qunut::ReadingOrder& order = view_->readingOrder();
    const QString read = order.text();
    const QTextDocument* doc = view_->document();
    QList<int> seen;
    // The loop includes offset size(), the place after the last character, where a caret can stand
    // too; n characters give n + 1 offsets.
    for (int offset = 0; offset <= order.size(); ++offset) {
        const int position = order.toPosition(offset);
        QCOMPARE(order.toOffset(position), offset);
        seen << position;
        // Only letters are compared. At the ends of cells and paragraphs the two texts need not
        // agree, since a QTextDocument stores separators and table markers of its own there.
        if (offset < order.size() && read.at(offset).isLetter())
            QCOMPARE(doc->characterAt(position), read.at(offset));
        text->setCursorPosition(offset);
        QCOMPARE(view_->textCursor().position(), position);
        QCOMPARE(text->cursorPosition(), offset);
    }
    // After sorting, two offsets that share a position would stand side by side, so adjacent_find
    // reaching the end shows that no two offsets fall on one position.
    std::sort(seen.begin(), seen.end());
    QCOMPARE(seen.size(), order.size() + 1);
    QCOMPARE(seen.front(), 0);
    QVERIFY(std::adjacent_find(seen.begin(), seen.end()) == seen.end());

    // And from the view's side: a caret put in a cell reads as that cell's place.
    const QTextCursor found = doc->find(QStringLiteral("الثالث"));
    QTextCursor caret(view_->document());
    // find returns a cursor with the match selected; only its start is taken, so the view gets a
    // bare caret. This tries the mapping the opposite way to setCursorPosition above.
    caret.setPosition(found.selectionStart());
    view_->setTextCursor(caret);
    QCOMPARE(text->cursorPosition(), int(read.indexOf(QStringLiteral("الثالث"))));
}

void TestPageAccessible::everyQueryAnswers()
{
    // The page in reading order, its table's cells from the right, at every offset.
    qunut::test::checkEveryQuery(textOf(*view_), view_->readingOrder().text());
}

void TestPageAccessible::caretKeysWalkInReadingOrder()
{
    // A right-to-left page: Left goes on, Right back, a character at a time as read, through
    // the reversed table's cells from the right; neither goes past an end.
    QAccessibleTextInterface* text = textOf(*view_);
    QVERIFY(text);
    view_->setFocus();
    text->setCursorPosition(0);
    const int n = text->characterCount();
    for (int k = 1; k <= n + 1; ++k) {
        QTest::keyClick(view_, Qt::Key_Left);
        QCOMPARE(text->cursorPosition(), std::min(k, n));
    }
    for (int k = n - 1; k >= -1; --k) {
        QTest::keyClick(view_, Qt::Key_Right);
        QCOMPARE(text->cursorPosition(), std::max(k, 0));
    }
}

void TestPageAccessible::wordKeysStopAtWordStarts()
{
    QAccessibleTextInterface* text = textOf(*view_);
    QVERIFY(text);
    const QString read = text->text(0, text->characterCount());
    const auto letter = [&](int at) { return read.at(at).isLetterOrNumber() || read.at(at).isMark(); };
    QList<int> starts;
    for (int at = 1; at < read.size(); ++at) {
        if (letter(at) && !letter(at - 1))
            starts << at;
    }
    starts << int(read.size());
    view_->setFocus();
    text->setCursorPosition(0);
    QList<int> stops;
    for (int k = 0; k < starts.size(); ++k) {
        QTest::keyClick(view_, Qt::Key_Left, Qt::ControlModifier);
        stops << text->cursorPosition();
    }
    QCOMPARE(stops, starts);
    QTest::keyClick(view_, Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(text->cursorPosition(), starts.at(starts.size() - 2));
}

void TestPageAccessible::cellsSaidWithTheirPlace()
{
    // Each cell the caret comes into is said with its row and its column as read (from the
    // right), the cell's text after them; the caret within a cell says nothing more.
    QAccessibleTextInterface* text = textOf(*view_);
    QVERIFY(text);
    view_->setFocus();
    text->setCursorPosition(0);
    qunut::test::AnnouncementSpy spy;
    for (int k = 0; k < text->characterCount(); ++k)
        QTest::keyClick(view_, Qt::Key_Left);
    const QStringList expected {
        QStringLiteral("الصف 1، العمود 1: الأول"), QStringLiteral("الصف 1، العمود 2: رابط أ"),
        QStringLiteral("الصف 1، العمود 3: الثالث"), QStringLiteral("الصف 2، العمود 1: خلية ممتدة"),
        QStringLiteral("الصف 3، العمود 1: قبل المتداخل داخل أ داخل ب"),
        // The nested table's cells, then its outer cell again after it.
        QStringLiteral("الصف 1، العمود 1: داخل أ"), QStringLiteral("الصف 1، العمود 2: داخل ب"),
        QStringLiteral("الصف 3، العمود 1: قبل المتداخل داخل أ داخل ب"),
        QStringLiteral("الصف 3، العمود 2: رابط ب"), QStringLiteral("الصف 3، العمود 3: رابط ج")};
    QCOMPARE(spy.said, expected);
    // Back over the paragraph after the table: out of the cells, nothing is said.
    spy.said.clear();
    QTest::keyClick(view_, Qt::Key_Right);
    QCOMPARE(spy.said, QStringList());
}

void TestPageAccessible::zoomSaid()
{
    view_->setFocus();
    qunut::test::AnnouncementSpy spy;
    QTest::keyClick(view_, Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(view_, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(spy.said, (QStringList {QStringLiteral("التكبير 110٪"), QStringLiteral("التكبير 100٪")}));
    QCOMPARE(view_->zoom(), 1.0);
}

void TestPageAccessible::linesWordsAndRectangles_data()
{
    // line is looked up by its first occurrence in the reading text, and word inside line. before
    // and after are the neighbouring lines once trimmed, so an empty string means no visible text
    // there.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("first cell") << QStringLiteral("الأول") << QStringLiteral("الأول")
                                << QStringLiteral("قبل الجدول") << QStringLiteral("رابط أ");
    QTest::newRow("link cell") << QStringLiteral("رابط أ") << QStringLiteral("رابط")
                               << QStringLiteral("الأول") << QStringLiteral("الثالث");
    QTest::newRow("cell spanning rows") << QStringLiteral("الثالث") << QStringLiteral("الثالث")
                                        << QStringLiteral("رابط أ") << QStringLiteral("خلية ممتدة");
    QTest::newRow("cell spanning columns") << QStringLiteral("خلية ممتدة") << QStringLiteral("ممتدة")
                                           << QStringLiteral("الثالث") << QStringLiteral("قبل المتداخل");
    QTest::newRow("into the nested table") << QStringLiteral("قبل المتداخل") << QStringLiteral("المتداخل")
                                           << QStringLiteral("خلية ممتدة") << QStringLiteral("داخل أ");
    QTest::newRow("nested cell") << QStringLiteral("داخل أ") << QStringLiteral("داخل")
                                 << QStringLiteral("قبل المتداخل") << QStringLiteral("داخل ب");
    // Qt keeps an empty paragraph after every table.
    QTest::newRow("last link of a row")
        << QStringLiteral("رابط ج") << QStringLiteral("ج") << QStringLiteral("رابط ب") << QString();
    QTest::newRow("after the table") << QStringLiteral("بعد الجدول رابط د") << QStringLiteral("بعد")
                                     << QString() << QString();
}

// Lines and words found through reading offsets are the cells' own, in reading order; each of
// their characters has the box the view draws it in.
void TestPageAccessible::linesWordsAndRectangles()
{
    QFETCH(QString, line);
    QFETCH(QString, word);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QAccessibleTextInterface* text = textOf(*view_);
    QVERIFY(text);
    const qunut::ReadingOrder& order = view_->readingOrder();
    const int at = int(order.text().indexOf(line));
    QVERIFY(at >= 0);

    int start = -1;
    int end = -1;
    // at + 1 lies inside the line and not on its edge. The text is trimmed because a line can come
    // with its newline, but start must match exactly.
    QCOMPARE(text->textAtOffset(at + 1, QAccessible::LineBoundary, &start, &end).trimmed(), line);
    QCOMPARE(start, at);
    QCOMPARE(text->textBeforeOffset(at + 1, QAccessible::LineBoundary, &start, &end).trimmed(), before);
    const QString next = text->textAfterOffset(at + 1, QAccessible::LineBoundary, &start, &end);
    QCOMPARE(next.trimmed(), after);
    QVERIFY(after.isEmpty() || next.endsWith(u'\n'));
    // In the line خلية ممتدة the word ممتدة has index 5, so it must run from at + 5 to at + 10,
    // the end being one past its last letter.
    const int wordAt = at + int(line.indexOf(word));
    QCOMPARE(text->textAtOffset(wordAt, QAccessible::WordBoundary, &start, &end), word);
    QCOMPARE(start, wordAt);
    QCOMPARE(end, wordAt + word.size());

    for (int offset = at; offset < at + line.size(); ++offset) {
        const QRect box = text->characterRect(offset);
        const QRect caret = caretOnScreen(*view_, order.toPosition(offset));
        QCOMPARE(box.top(), caret.top());
        QCOMPARE(box.height(), caret.height());
        // The caret before a character stands on one of its sides (its right in Arabic).
        const bool onSide = qAbs(caret.x() - (box.x() + box.width())) <= 1 || qAbs(caret.x() - box.x()) <= 1;
        QVERIFY2(onSide, qPrintable(QStringLiteral("%1: box %2..%3, caret %4")
                                        .arg(offset)
                                        .arg(box.left())
                                        .arg(box.right())
                                        .arg(caret.x())));
        // Spaces have only the caret check to pass. For a letter the way back is tried too: the
        // middle of its box must lead to the offset the box came from.
        if (order.text().at(offset).isLetter()) {
            QVERIFY(box.width() > 0);
            QCOMPARE(text->offsetAtPoint(box.center()), offset);
        }
    }
}

void TestPageAccessible::selectionThroughInterface_data()
{
    QTest::addColumn<QString>("from"); // the selection reads from this cell's start ...
    QTest::addColumn<QString>("to");   // ... to this cell's end
    QTest::addColumn<QString>("left"); // a cell that must stay unselected
    QTest::newRow("one link") << QStringLiteral("رابط أ") << QStringLiteral("رابط أ")
                              << QStringLiteral("الأول");
    QTest::newRow("two cells of a reversed row")
        << QStringLiteral("الأول") << QStringLiteral("رابط أ") << QStringLiteral("الثالث");
    QTest::newRow("the nested table's row")
        << QStringLiteral("داخل أ") << QStringLiteral("داخل ب") << QStringLiteral("قبل المتداخل");
    QTest::newRow("one word of a paragraph")
        << QStringLiteral("الجدول") << QStringLiteral("الجدول") << QStringLiteral("قبل");
}

void TestPageAccessible::selectionThroughInterface()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, left);
    QAccessibleTextInterface* text = textOf(*view_);
    QVERIFY(text);
    const QString read = view_->readingOrder().text();
    const int start = int(read.indexOf(from));
    // The search begins at start, so when both names are the same it finds the same place: رابط أ
    // gives start + 6. The end is exclusive.
    const int end = int(read.indexOf(to, start)) + int(to.size());
    QVERIFY(start >= 0 && end > start);

    text->setSelection(0, start, end);
    QCOMPARE(text->selectionCount(), 1);
    const QString selected = view_->textCursor().selection().toPlainText();
    QVERIFY2(selected.contains(from) && selected.contains(to), qPrintable(selected));
    QVERIFY2(!selected.contains(left), qPrintable(selected));
    if (from == to)
        QCOMPARE(view_->textCursor().selectedText(), from);

    // Read back, it covers what was asked and nothing of the cell left out.
    int readStart = -1;
    int readEnd = -1;
    text->selection(0, &readStart, &readEnd);
    // The bounds are loose because a text cursor that crosses table cells takes whole cells and
    // may read back wider than asked. They must be exact only when from and to are the same text,
    // as checked below.
    QVERIFY2(readStart <= start && readEnd >= end,
             qPrintable(QStringLiteral("%1..%2").arg(readStart).arg(readEnd)));
    const int outside = int(read.indexOf(left));
    // The range read back is half open, so the excluded cell may end at readStart or begin at
    // readEnd without being touched.
    QVERIFY(outside + left.size() <= readStart || outside >= readEnd);
    if (from == to)
        QCOMPARE(std::make_pair(readStart, readEnd), std::make_pair(start, end));

    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);
    QVERIFY(!view_->textCursor().hasSelection());
}

// Tab reaches the links as they are read, from the right of each row, and then leaves the view;
// Shift+Tab goes back the same way. Enter follows the link Tab is on.
void TestPageAccessible::tabFollowsReadingOrder()
{
    // Keyboard focus needs an active window; without one focusWidget() stays null, and the first
    // key click below is sent to what it returns.
    QApplication::setActiveWindow(window_);
    QVERIFY(QTest::qWaitForWindowActive(window_));
    auto* before = qobject_cast<QLineEdit*>(window_->layout()->itemAt(0)->widget());
    auto* after = qobject_cast<QLineEdit*>(window_->layout()->itemAt(2)->widget());
    before->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), before);

    const QStringList links {QStringLiteral("رابط أ"), QStringLiteral("رابط ب"), QStringLiteral("رابط ج"),
                             QStringLiteral("رابط د")};
    // The first Tab only moves focus from the line edit into the view. The next four visit the
    // links, and one more leaves the view.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), view_);
    QStringList visited;
    for (int i = 0; i < links.size(); ++i) {
        QTest::keyClick(view_, Qt::Key_Tab);
        visited << view_->textCursor().selectedText();
    }
    QCOMPARE(visited, links);
    QTest::keyClick(view_, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), after);

    QTest::keyClick(after, Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), view_);
    visited.clear();
    for (int i = 0; i < links.size(); ++i) {
        QTest::keyClick(view_, Qt::Key_Tab, Qt::ShiftModifier);
        // Going backwards the links arrive last first; prepending restores reading order, so one
        // list serves both directions. With four links, i == 2 is the second in reading order.
        visited.prepend(view_->textCursor().selectedText());
        if (i == 2)
            QTest::keyClick(view_, Qt::Key_Return); // on رابط ب
    }
    QCOMPARE(visited, links);
    QCOMPARE(opened_, QList<QUrl> {QUrl(QStringLiteral("http://example.org/b"))});
    QTest::keyClick(view_, Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), before);
}

// The main defined here creates a QApplication, which widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestPageAccessible)
#include "tst_pageaccessible.moc"
