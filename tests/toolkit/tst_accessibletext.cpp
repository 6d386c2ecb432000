// The accessible text interfaces of the boxes and of rich text views: every query answers at
// once (a watchdog fails a query that hangs, as Qt's own interface of a box does for a word
// query at an end), whole items and whole attribute runs, each with the language, and the box's
// caret, selection, characters and editing through the interface.

#include "tests/common/TextQueries.h"
#include "toolkit/AccessibleText.h"
#include "toolkit/BoxAccessible.h"
#include "toolkit/DocumentAccessible.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

using namespace qunut;

// QtTest calls initTestCase() once, then init() and cleanup() around each test function, and
// around each row of one that has a _data() table. So every row starts with a new window, box and
// document, and no text, caret or read-only flag is carried from one row to the next.
class TestAccessibleText : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void boxAnswersEveryQuery_data();
    void boxAnswersEveryQuery();
    void boxItems_data();
    void boxItems();
    void boxIsAnEditableText();
    void boxEditedThroughInterface_data();
    void boxEditedThroughInterface();
    void boxCaretAndSelection();
    void boxCharacterRects();
    void documentAnswersEveryQuery_data();
    void documentAnswersEveryQuery();
    void documentItems();

private:
    // Gives the box's text interface, or null if Qt has no interface for the box or the interface
    // has no text part. It is asked for anew in each test because cleanup() deletes the box it
    // belongs to.
    QAccessibleTextInterface* boxText() const;

    // Owns the box and the document as child widgets. The two pointers below are valid only from
    // init() to cleanup(), which resets this one alone.
    QWidget* window_ = nullptr;
    QLineEdit* box_ = nullptr;
    QTextEdit* document_ = nullptr;
};

void TestAccessibleText::initTestCase()
{
    // Both are installed before any widget is queried: Qt keeps the interface it first makes for
    // an object, so one made earlier would stay in use.
    installBoxAccessible();
    installDocumentAccessible("QTextEdit", QAccessible::EditableText);
}

void TestAccessibleText::init()
{
    window_ = new QWidget;
    auto* layout = new QVBoxLayout(window_);
    box_ = new QLineEdit(window_);
    // Set on the box itself, so that the direction does not follow the application's, which
    // depends on how the test is run.
    box_->setLayoutDirection(Qt::RightToLeft);
    layout->addWidget(box_);
    document_ = new QTextEdit(window_);
    layout->addWidget(document_);
    window_->resize(300, 300);
    window_->show();
    // The window has to be on the screen before character rectangles and points can be compared in
    // screen coordinates. A failure here skips the test function.
    QVERIFY(QTest::qWaitForWindowExposed(window_));
}

void TestAccessibleText::cleanup()
{
    // The child widgets go with the window, so they are not deleted on their own.
    delete window_;
    window_ = nullptr;
}

QAccessibleTextInterface* TestAccessibleText::boxText() const
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box_);
    return iface ? iface->textInterface() : nullptr;
}

void TestAccessibleText::boxAnswersEveryQuery_data()
{
    QTest::addColumn<QString>("text");
    // Offset 0 is the start and the end at once here, and no item exists to be found.
    QTest::newRow("empty") << QString();
    QTest::newRow("one letter") << QStringLiteral("ك");
    QTest::newRow("two words") << QStringLiteral("كلمة أخرى");
    // The end lies after a space, so no word touches the last offset.
    QTest::newRow("trailing space") << QStringLiteral("الله ");
    // Digits run left to right inside right to left text, and the stop splits the text into two
    // sentences.
    QTest::newRow("digits and a stop") << QStringLiteral("ابحث 12 مرة. ثم عد");
    // Each mark is a character of its own in the string, so there are more offsets than letters.
    QTest::newRow("vowel marks") << QStringLiteral("بِسْمِ اللَّهِ");
    QTest::newRow("latin") << QStringLiteral("a word");
}

void TestAccessibleText::boxAnswersEveryQuery()
{
    QFETCH(QString, text);
    box_->setText(text);
    test::checkEveryQuery(boxText(), text);
}

void TestAccessibleText::boxItems_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    // The boundary type travels as an int, which needs no metatype registration, and is cast back
    // in boxItems().
    QTest::addColumn<int>("boundary");
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("start");
    // Offsets: the first word is 0 to 3, the space 4, the second word 5 to 8, and 9 is the end,
    // after the last letter.
    const QString two = QStringLiteral("كلمة أخرى");
    // A screen reader asks for the word at the caret after Ctrl+Right, at the end too.
    QTest::newRow("word at the end") << two << 9 << int(QAccessible::WordBoundary) << QStringLiteral("أخرى")
                                     << 5;
    // An offset on a word's first letter belongs to that word, not to the space before it.
    QTest::newRow("word at its start")
        << two << 5 << int(QAccessible::WordBoundary) << QStringLiteral("أخرى") << 5;
    QTest::newRow("first word") << two << 2 << int(QAccessible::WordBoundary) << QStringLiteral("كلمة") << 0;
    // The space between two words is an item of its own, from 4 to 5, and is not joined to either
    // word.
    QTest::newRow("the space") << two << 4 << int(QAccessible::WordBoundary) << QStringLiteral(" ") << 4;
    QTest::newRow("letter") << two << 1 << int(QAccessible::CharBoundary) << QStringLiteral("ل") << 1;
    // The item is a whole letter, not one QChar: the letter at 0 and its mark at 1 come back
    // together, so the end is 2.
    QTest::newRow("letter with its mark")
        << QStringLiteral("بِس") << 0 << int(QAccessible::CharBoundary) << QStringLiteral("بِ") << 0;
    // The box has a single line, so the line at any offset is the whole text, the end included.
    QTest::newRow("line at the end") << two << 9 << int(QAccessible::LineBoundary) << two << 0;
    // The stop is at 3 and the space after it at 4 belongs to the first sentence, so the second
    // one starts at 5 and runs to the end, 8.
    QTest::newRow("sentence") << QStringLiteral("أ ب. ج د") << 6 << int(QAccessible::SentenceBoundary)
                              << QStringLiteral("ج د") << 5;
}

void TestAccessibleText::boxItems()
{
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(int, boundary);
    QFETCH(QString, item);
    QFETCH(int, start);
    box_->setText(text);
    // No right answer is -5, so an offset the interface forgets to write makes the comparison
    // below fail.
    int from = -5;
    int to = -5;
    QCOMPARE(boxText()->textAtOffset(offset, QAccessible::TextBoundaryType(boundary), &from, &to), item);
    QCOMPARE(from, start);
    // The end is exclusive: the word at the end starts at 5, has 4 letters and must end at 9.
    QCOMPARE(to, start + int(item.size()));
}

void TestAccessibleText::boxIsAnEditableText()
{
    // Name and text are set to different strings, so a query answering one in place of the other
    // is caught.
    box_->setAccessibleName(QStringLiteral("اكتب كلمة أو عبارة"));
    box_->setText(QStringLiteral("كلمة"));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box_);
    QCOMPARE(iface->role(), QAccessible::EditableText);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("اكتب كلمة أو عبارة"));
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("كلمة"));
    QVERIFY(iface->state().editable);
    QVERIFY(iface->state().focusable);
    QVERIFY(iface->editableTextInterface());
    // The whole text is one run; the last letter is in it, whichever end is asked.
    QAccessibleTextInterface* text = iface->textInterface();
    QVERIFY(text);
    int start = -5;
    int end = -5;
    // Offset 4 is one past the last of the four letters, yet it must give the same run, 0 to 4, as
    // an offset inside the text.
    text->attributes(4, &start, &end);
    QCOMPARE(std::make_pair(start, end), std::make_pair(0, 4));
    // The same interface is asked again after the change, so its state must follow the box and not
    // be remembered from before.
    box_->setReadOnly(true);
    QVERIFY(!iface->state().editable);
    QVERIFY(iface->state().readOnly);
    // A read-only box still hands out its editing interface, but an insert through it must leave
    // the text as it was.
    iface->editableTextInterface()->insertText(0, QStringLiteral("لا"));
    QCOMPARE(box_->text(), QStringLiteral("كلمة"));
}

void TestAccessibleText::boxEditedThroughInterface_data()
{
    // Selects the call made in boxEditedThroughInterface(). "value" goes through the general
    // setText(), where the two offsets are not used.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("caret");
    const QString t = QStringLiteral("كلمة");
    // Two letters stay before the new character, so the caret ends after it: 2 + 1 = 3.
    QTest::newRow("insert inside") << QStringLiteral("insert") << 2 << 2 << QStringLiteral("ـ")
                                   << QStringLiteral("كلـمة") << 3;
    // The offset 99 is brought back to the end, 4, and three characters are added, which puts the
    // caret at 7.
    QTest::newRow("insert past the end")
        << QStringLiteral("insert") << 99 << 99 << QStringLiteral(" ثم") << QStringLiteral("كلمة ثم") << 7;
    // The end is exclusive: letters 1 and 2 go, 0 and 3 stay, and the caret is left where the gap
    // closed.
    QTest::newRow("delete") << QStringLiteral("delete") << 1 << 3 << QString() << QStringLiteral("كة") << 1;
    // The offsets are put in order and cut to the text, so 10 and -3 become 0 to 4 and everything
    // is deleted.
    QTest::newRow("delete reversed, out of range")
        << QStringLiteral("delete") << 10 << -3 << QString() << QString() << 0;
    // The caret goes after the new text, not back to the start of the replaced range.
    QTest::newRow("replace") << QStringLiteral("replace") << 0 << 4 << QStringLiteral("الله")
                             << QStringLiteral("الله") << 4;
    QTest::newRow("set the value") << QStringLiteral("value") << 0 << 0 << QStringLiteral("نص")
                                   << QStringLiteral("نص") << 2;
}

void TestAccessibleText::boxEditedThroughInterface()
{
    QFETCH(QString, operation);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, text);
    QFETCH(QString, result);
    QFETCH(int, caret);
    // This leaves the caret at the end, 4, so each row with another caret also shows that the edit
    // placed it.
    box_->setText(QStringLiteral("كلمة"));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box_);
    QAccessibleEditableTextInterface* edit = iface->editableTextInterface();
    if (operation == u"insert")
        edit->insertText(from, text);
    else if (operation == u"delete")
        edit->deleteText(from, to);
    else if (operation == u"replace")
        edit->replaceText(from, to, text);
    else
        iface->setText(QAccessible::Value, text);
    // The text is read from the box itself, the caret below through the interface, so both sides
    // of the edit are checked.
    QCOMPARE(box_->text(), result);
    QAccessibleTextInterface* shown = iface->textInterface();
    QVERIFY(shown);
    QCOMPARE(shown->cursorPosition(), caret);
}

void TestAccessibleText::boxCaretAndSelection()
{
    box_->setText(QStringLiteral("كلمة أخرى"));
    QAccessibleTextInterface* text = boxText();
    text->setCursorPosition(3);
    QCOMPARE(box_->cursorPosition(), 3);
    // An offset past the end is cut to the length, 9, rather than ignored, which would leave the
    // caret at 3.
    text->setCursorPosition(99);
    QCOMPARE(text->cursorPosition(), 9);
    QCOMPARE(text->selectionCount(), 0);
    // A reversed range selects the same characters as 2 to 7: the last two letters of the first
    // word, the space and two letters of the second.
    text->setSelection(0, 7, 2);
    QCOMPARE(box_->selectedText(), QStringLiteral("مة أخ"));
    int start = 0;
    int end = 0;
    text->selection(0, &start, &end);
    QCOMPARE(std::make_pair(start, end), std::make_pair(2, 7));
    // A box has one selection at most, so index 1 does not exist. Both offsets must still be
    // written, as 0, not left at the 2 and 7 from the call above.
    text->selection(1, &start, &end);
    QCOMPARE(std::make_pair(start, end), std::make_pair(0, 0));
    // Both ends lie outside the text and are cut to 0 and 9, which selects all of it.
    text->setSelection(0, -4, 40);
    QCOMPARE(box_->selectedText(), box_->text());
    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);
}

void TestAccessibleText::boxCharacterRects()
{
    box_->setText(QStringLiteral("ابحث في الكتاب"));
    QAccessibleTextInterface* text = boxText();
    // The interface speaks in screen coordinates, so the box's own rectangle is mapped there
    // before the two are compared.
    const QRect onScreen(box_->mapToGlobal(QPoint(0, 0)), box_->size());
    // Collects the different left edges, to catch an interface that gives the same rectangle for
    // every offset.
    QSet<int> lefts;
    for (int offset = 0; offset < text->characterCount(); ++offset) {
        const QRect r = text->characterRect(offset);
        QVERIFY2(!r.isEmpty() && onScreen.contains(r), (QByteArray::number(offset)).constData());
        lefts.insert(r.left());
        // The caret place nearest to a character's middle is before it or after it.
        const int hit = text->offsetAtPoint(r.center());
        QVERIFY2(hit == offset || hit == offset + 1,
                 (QByteArray::number(offset) + " -> " + QByteArray::number(hit)).constData());
    }
    // Right to left: the first letter is the rightmost.
    QVERIFY(text->characterRect(0).left() > text->characterRect(5).left());
    // More than half is asked, not all, which leaves room for characters that share an edge. With
    // 14 characters, at least 8 edges must differ.
    QVERIFY(lefts.size() > text->characterCount() / 2);
    // Offsets outside 0 to count - 1 give a null rectangle. The count itself is a valid caret
    // place but has no character.
    QCOMPARE(text->characterRect(-1), QRect());
    QCOMPARE(text->characterRect(text->characterCount()), QRect());
    // A point outside the box is answered with -1, not with the nearest character.
    QCOMPARE(text->offsetAtPoint(onScreen.bottomRight() + QPoint(50, 50)), -1);
}

void TestAccessibleText::documentAnswersEveryQuery_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("one paragraph") << QStringLiteral("بسم الله الرحمن الرحيم");
    // The two breaks in a row make an empty paragraph, whose only character is its mark.
    QTest::newRow("paragraphs") << QStringLiteral("الحمد لله.\nوالصلاة والسلام.\n\nآخر");
    // 400 characters do not fit on one line of a window 300 wide, so here lines and paragraphs
    // have different bounds.
    QTest::newRow("wrapped") << QStringLiteral("كلمة ").repeated(80);
}

void TestAccessibleText::documentAnswersEveryQuery()
{
    QFETCH(QString, text);
    document_->setPlainText(text);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(document_);
    test::checkEveryQuery(iface->textInterface(), text);
}

void TestAccessibleText::documentItems()
{
    // The first paragraph is 0 to 9 with its mark at 10. The second is 11 to 17, and 18 is the end
    // of the text.
    document_->setPlainText(QStringLiteral("الحمد لله.\nوالصلاة"));
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(document_)->textInterface();
    QVERIFY(text);
    int start = 0;
    int end = 0;
    // A paragraph with its mark, the last without one.
    QCOMPARE(text->textAtOffset(3, QAccessible::ParagraphBoundary, &start, &end),
             QStringLiteral("الحمد لله.\n"));
    QCOMPARE(text->textAfterOffset(3, QAccessible::ParagraphBoundary, &start, &end),
             QStringLiteral("والصلاة"));
    QCOMPARE(std::make_pair(start, end), std::make_pair(11, 18));
    // The end offset answers with the last word, as it does in the box.
    QCOMPARE(text->textAtOffset(18, QAccessible::WordBoundary, &start, &end), QStringLiteral("والصلاة"));
    // The line before the second one is the whole first line with its mark, since the text is
    // short enough not to wrap.
    QCOMPARE(text->textBeforeOffset(11, QAccessible::LineBoundary, &start, &end),
             QStringLiteral("الحمد لله.\n"));
    // At the end the run is the one that stops there. An empty run from 18 to 18 would fail the
    // check on the start.
    text->attributes(18, &start, &end);
    QVERIFY(start < 18 && end == 18);
}

QTEST_MAIN(TestAccessibleText)
#include "tst_accessibletext.moc"
