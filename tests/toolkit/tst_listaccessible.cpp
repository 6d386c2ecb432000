// The book's lists to assistive technology: Qt's list (roles, names, selection, states, the
// lines' descriptions) with every line readable as Arabic text, every query answered at once.

#include "tests/common/TextQueries.h"
#include "toolkit/ListAccessible.h"
#include "toolkit/ListBox.h"

#include <QAccessible>
#include <QtTest>

using namespace qunut;

// Each test function starts from an empty, shown list that init() builds and cleanup() deletes, so
// no line, selection or line interface carries over from one test to the next.
class TestListAccessible : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void linesAnswerEveryQuery_data();
    void linesAnswerEveryQuery();
    void listShapeAsQtGives();
    void selectionAndStates();
    void selectionThroughTheTable();
    void linesFollowTheList();

private:
    // Qt keeps one interface per widget and owns it: a repeated call gives the same object, and a
    // test must not delete it.
    QAccessibleInterface* list() const { return QAccessible::queryAccessibleInterface(list_); }

    // It has no parent, so cleanup() has to delete it.
    ListBox* list_ = nullptr;
};

void TestListAccessible::initTestCase()
{
    // This runs once, ahead of the first query. Qt keeps the interface it first made for a widget,
    // so a list asked earlier would stay with the other kind.
    installListAccessible();
}

void TestListAccessible::init()
{
    list_ = new ListBox(nullptr, 20);
    list_->setAccessibleName(QStringLiteral("الفهرس"));
    list_->resize(200, 40);
    list_->show();
    // States and screen positions mean something only for a shown window. If this check fails, Qt
    // Test skips the test function.
    QVERIFY(QTest::qWaitForWindowExposed(list_));
}

void TestListAccessible::cleanup()
{
    delete list_;
    list_ = nullptr;
}

void TestListAccessible::linesAnswerEveryQuery_data()
{
    QTest::addColumn<QString>("line");
    // Here every offset is 0 and each answer has to be empty, yet the line itself still exists in
    // the list.
    QTest::newRow("empty") << QString();
    QTest::newRow("one letter") << QStringLiteral("ك");
    QTest::newRow("chapter title") << QStringLiteral("الفصل الأول: في فضل الدعاء");
    QTest::newRow("result line") << QStringLiteral("12 - شرح دعاء القنوت. اهدني فيمن هديت");
    // The vowel marks are characters of their own, so offsets run past the number of visible
    // letters, and the line ends in a space.
    QTest::newRow("vowel marks") << QStringLiteral("بِسْمِ اللَّهِ ");
}

void TestListAccessible::linesAnswerEveryQuery()
{
    QFETCH(QString, line);
    // A line in front puts the tested one at index 1, so an answer taken from the first line shows
    // up as wrong.
    list_->Add(QStringLiteral("قبله"));
    list_->Add(line);
    QAccessibleInterface* iface = list()->child(1);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::ListItem);
    test::checkEveryQuery(iface->textInterface(), line);
}

void TestListAccessible::listShapeAsQtGives()
{
    const QStringList lines {QStringLiteral("المقدمة"), QStringLiteral("الفصل الأول"),
                             QStringLiteral("الخاتمة")};
    for (const QString& line : lines)
        list_->Add(line);
    // A result line's description: the words around the hit.
    list_->item(2)->setData(Qt::AccessibleDescriptionRole, QStringLiteral("… قبل الكلمة وبعدها …"));
    QAccessibleInterface* iface = list();
    // Qt's own list interface could pass many of the checks below. The cast proves that the
    // installed one answers.
    QVERIFY(dynamic_cast<ListAccessible*>(iface));
    QCOMPARE(iface->role(), QAccessible::List);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("الفهرس"));
    QCOMPARE(iface->childCount(), 3);
    // Indexes just outside both ends give null and are not moved to the nearest line.
    QVERIFY(!iface->child(-1));
    QVERIFY(!iface->child(3));
    QVERIFY(iface->tableInterface());
    QCOMPARE(iface->tableInterface()->rowCount(), 3);
    QCOMPARE(iface->tableInterface()->columnCount(), 1);
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* line = iface->child(i);
        QVERIFY(line && line->isValid());
        // The same object each time it is asked for: the bridge knows it by its id.
        QCOMPARE(iface->child(i), line);
        // The way through the table has to lead to the same object as the way through the
        // children.
        QCOMPARE(iface->tableInterface()->cellAt(i, 0), line);
        QCOMPARE(line->role(), QAccessible::ListItem);
        QCOMPARE(line->text(QAccessible::Name), lines.at(i));
        QCOMPARE(line->parent(), iface);
        QCOMPARE(iface->indexOfChild(line), i);
        QCOMPARE(line->tableCellInterface()->rowIndex(), i);
        // 100 lies past the end of each of these lines, so the answer is cut at the line's length.
        QCOMPARE(line->textInterface()->text(0, 100), lines.at(i));
        int start = -1;
        int end = -1;
        // Attributes come as name:value pairs between semicolons. Splitting them makes the
        // language match as a whole entry, not as the beginning of a longer one.
        QVERIFY(line->textInterface()->attributes(0, &start, &end).split(u';').contains(u"language:ar"));
        // One run has to cover the whole line, 7 characters for the first. Had start and end been
        // left at -1, the difference would be 0.
        QCOMPARE(end - start, int(lines.at(i).size()));
        // Where it is drawn, found again from there.
        const QRect rect = line->rect();
        // Only the sizes are compared, since rect() counts from the screen's corner and
        // visualItemRect() from the viewport's.
        QCOMPARE(rect.size(), list_->visualItemRect(list_->item(i)).size());
        QCOMPARE(iface->childAt(rect.center().x(), rect.center().y()), line);
    }
    QCOMPARE(iface->child(0)->text(QAccessible::Description), QString());
    QCOMPARE(iface->child(2)->text(QAccessible::Description), QStringLiteral("… قبل الكلمة وبعدها …"));
    // The third line lies below the list's 40 pixels.
    QVERIFY(!iface->child(0)->state().invisible);
    QVERIFY(iface->child(2)->state().offscreen);
}

void TestListAccessible::selectionAndStates()
{
    for (const char16_t* line : {u"أ", u"ب", u"ج"})
        list_->Add(QString::fromUtf16(line));
    QAccessibleInterface* iface = list();
    for (int i = 0; i < 3; ++i) {
        const QAccessible::State state = iface->child(i)->state();
        // Adding lines chooses none of them, and a list that allows one choice must not announce
        // multiple selection.
        QVERIFY(state.selectable && state.focusable && !state.selected && !state.multiSelectable);
    }
    QCOMPARE(iface->tableInterface()->selectedCellCount(), 0);
    list_->SetItemIndex(1);
    QVERIFY(iface->child(1)->state().selected);
    QVERIFY(iface->child(1)->state().focused);
    QVERIFY(iface->child(1)->tableCellInterface()->isSelected());
    QVERIFY(!iface->child(0)->state().selected);
    QVERIFY(!iface->child(2)->state().focused);
    QCOMPARE(iface->tableInterface()->selectedRows(), QList<int> {1});
    QCOMPARE(iface->tableInterface()->selectedCells(), QList<QAccessibleInterface*> {iface->child(1)});
    QVERIFY(iface->tableInterface()->isRowSelected(1));
    // A column counts as selected only when all its rows are, and here it is one of three.
    QVERIFY(!iface->tableInterface()->isColumnSelected(0));
}

void TestListAccessible::selectionThroughTheTable()
{
    for (const char16_t* line : {u"أ", u"ب", u"ج"})
        list_->Add(QString::fromUtf16(line));
    QAccessibleTableInterface* table = list()->tableInterface();
    // One line at most, as the list box allows.
    QVERIFY(table->selectRow(0));
    // The second choice replaces the first: the rows are then {2}, not {0, 2}.
    QVERIFY(table->selectRow(2));
    QCOMPARE(list_->ItemIndex(), 2);
    QCOMPARE(table->selectedRows(), QList<int> {2});
    // 3 is one past the last line. A refused row must also leave the choice alone, so the index is
    // checked again afterwards.
    QVERIFY(!table->selectRow(3));
    QVERIFY(!table->selectRow(-1));
    QCOMPARE(list_->ItemIndex(), 2);
}

void TestListAccessible::linesFollowTheList()
{
    for (const char16_t* line : {u"أ", u"ب", u"ج", u"د"})
        list_->Add(QString::fromUtf16(line));
    QAccessibleInterface* iface = list();
    // The id is kept instead of the pointer, because the interface may be deleted together with
    // its line.
    const QAccessible::Id last = QAccessible::uniqueId(iface->child(3));
    QCOMPARE(iface->child(3)->text(QAccessible::Name), QStringLiteral("د"));
    // The search window fills its list again for each search.
    list_->Clear();
    list_->Add(QStringLiteral("هـ"));
    list_->Add(QStringLiteral("و"));
    QCOMPARE(iface->childCount(), 2);
    QVERIFY(!iface->child(3));
    // Index 1 held another line before Clear(), so an interface kept from then would answer with
    // the old text.
    QCOMPARE(iface->child(1)->text(QAccessible::Name), QStringLiteral("و"));
    QCOMPARE(iface->child(1)->textInterface()->text(0, 5), QStringLiteral("و"));
    // The line that went answers nothing, whether or not it is still known by its id.
    if (QAccessibleInterface* gone = QAccessible::accessibleInterface(last)) {
        QVERIFY(!gone->isValid());
        QCOMPARE(gone->text(QAccessible::Name), QString());
        QCOMPARE(gone->textInterface()->characterCount(), 0);
    }
}

QTEST_MAIN(TestListAccessible)
#include "tst_listaccessible.moc"
