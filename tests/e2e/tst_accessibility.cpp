// Every hotspot of the five windows can be announced by a screen reader: it is reachable from its
// window in the accessibility tree, is a push button that says what the button under it says,
// can be pressed, and covers its rectangle. The windows, boxes and lists are announced by the
// captions their pictures draw.

#include "pages/html.h"
#include "shell/Program.h"
#include "tests/common/TextQueries.h"
#include "toolkit/Application.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Form.h"
#include "toolkit/Hotspot.h"

#include <QAccessible>
#include <QApplication>
#include <QTimer>
#include <QtTest>

using namespace qunut;

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void hotspotNames_data();
    void hotspotNames();
    void everyHotspotIsListed();
    void windowsAndControlsNamed_data();
    void windowsAndControlsNamed();
    void messagesAreAlerts();
    void pagesNamedByTheirTitles_data();
    void pagesNamedByTheirTitles();
    void arabicWhateverTheDesktop();
    void everyTextObjectAnswersEveryQuery();

private:
    Form* form(const QString& name) const;
};

Form* TestAccessibility::form(const QString& name) const
{
    for (Form* f : Form::allForms()) {
        if (f->Caption() == name)
            return f;
    }
    return nullptr;
}

void TestAccessibility::initTestCase()
{
    shell::startProgram();
    QCOMPARE(Form::allForms().size(), 5);
}

void TestAccessibility::cleanupTestCase()
{
    shell::endProgram();
}

void TestAccessibility::hotspotNames_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("hotspot");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QString>("name");

    auto row = [](const char* window, const char* hotspot, QRect rect, const char16_t* name) {
        QTest::addRow("%s.%s", window, hotspot) << QString::fromLatin1(window) << QString::fromLatin1(hotspot)
                                                << rect << QString::fromUtf16(name);
    };
    row("mainf", "Label4", {496, 56, 129, 49}, u"الفهرس");
    row("mainf", "Label5", {496, 136, 129, 49}, u"بحث");
    row("mainf", "Label6", {496, 216, 129, 49}, u"نبذة عن حياة الشيخ");
    row("mainf", "Label7", {496, 296, 129, 49}, u"التعريف بالمؤسسة");
    row("mainf", "Label8", {496, 376, 129, 49}, u"بيان بمؤلفات الشيخ");
    row("mainf", "Label9", {604, 5, 33, 25}, u"إغلاق");
    row("mainf", "Label10", {570, 6, 33, 25}, u"تصغير");
    row("mainf", "Label11", {553, 456, 73, 25}, u"خروج");
    row("bookf", "Label4", {720, 192, 73, 33}, u"ابحث");
    row("bookf", "Label1", {761, 4, 33, 28}, u"إغلاق");
    row("bookf", "Label2", {727, 4, 33, 28}, u"تصغير");
    row("bookf", "Label3", {710, 565, 65, 28}, u"عودة");
    row("bookf", "Label5", {32, 555, 80, 28}, u"طباعة");
    row("searchf", "Label4", {360, 24, 65, 33}, u"بحث");
    row("searchf", "Label1", {610, 7, 25, 20}, u"إغلاق");
    row("searchf", "Label2", {583, 6, 29, 25}, u"تصغير");
    row("htmlf", "Label1", {761, 4, 33, 29}, u"إغلاق");
    row("htmlf", "Label2", {727, 4, 33, 28}, u"تصغير");
    row("htmlf", "Label3", {700, 565, 57, 28}, u"عودة");
}

void TestAccessibility::hotspotNames()
{
    QFETCH(QString, window);
    QFETCH(QString, hotspot);
    QFETCH(QRect, rect);
    QFETCH(QString, name);

    Form* owner = form(window);
    QVERIFY2(owner, qPrintable(window));
    auto* spot = owner->findChild<Hotspot*>(hotspot, Qt::FindDirectChildrenOnly);
    QVERIFY2(spot, qPrintable(hotspot));
    QCOMPARE(spot->geometry(), rect);

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(spot);
    QVERIFY(iface && iface->isValid());
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(iface->role(), QAccessible::PushButton);
    QVERIFY(iface->state().focusable);
    QVERIFY(iface->actionInterface());
    QCOMPARE(iface->actionInterface()->actionNames().first(), QAccessibleActionInterface::pressAction());
    QCOMPARE(iface->object(), spot);
    QVERIFY(iface->state().invisible); // its window is hidden

    // Shown, it is announced where the pointer finds it: its own rectangle on screen.
    owner->Show();
    QVERIFY(QTest::qWaitForWindowExposed(owner));
    QVERIFY(!iface->state().invisible);
    QCOMPARE(iface->rect(), QRect(spot->mapToGlobal(QPoint(0, 0)), rect.size()));
    owner->Hide();

    // Reachable from the window: a screen reader walks the tree from the window downwards.
    QAccessibleInterface* top = QAccessible::queryAccessibleInterface(owner);
    QVERIFY(top);
    QAccessibleInterface* up = iface->parent();
    QVERIFY(up);
    QCOMPARE(up->object(), owner);
    const int index = top->indexOfChild(iface);
    QVERIFY(index >= 0);
    QCOMPARE(top->child(index)->object(), spot);
}

void TestAccessibility::everyHotspotIsListed()
{
    // A hotspot added to a window without a name would be silent for a screen reader.
    int count = 0;
    for (Form* f : Form::allForms()) {
        for (Hotspot* spot : f->findChildren<Hotspot*>()) {
            ++count;
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(spot);
            QVERIFY(iface);
            QVERIFY2(!iface->text(QAccessible::Name).trimmed().isEmpty(),
                     qPrintable(f->Caption() + QLatin1Char('.') + spot->objectName()));
        }
    }
    // The splash has none; the other four windows have eight, five, three and three.
    QCOMPARE(count, 19);
}

void TestAccessibility::windowsAndControlsNamed_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control"); // empty: the window itself
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");
    auto row = [](const char* window, const char* control, const char16_t* name, QAccessible::Role role) {
        QTest::addRow("%s%s%s", window, *control ? "." : "", control)
            << QString::fromLatin1(window) << QString::fromLatin1(control) << QString::fromUtf16(name)
            << int(role);
    };
    row("splashf", "", u"شرح دعاء القنوت", QAccessible::Window);
    row("mainf", "", u"القائمة الرئيسية", QAccessible::Window);
    row("bookf", "", u"الفهرس", QAccessible::Window);
    row("searchf", "", u"البحث في الكتاب", QAccessible::Window);
    row("bookf", "ListBox1", u"الفهرس", QAccessible::List);
    row("bookf", "RichEdit1", u"النص", QAccessible::EditableText);
    row("bookf", "Edit1", u"البحث في هذا الفصل", QAccessible::EditableText);
    row("searchf", "Edit1", u"اكتب كلمة أو عبارة", QAccessible::EditableText);
    row("searchf", "ListBox1", u"نتائج البحث", QAccessible::List);
}

void TestAccessibility::windowsAndControlsNamed()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(int, role);
    Form* owner = form(window);
    QVERIFY(owner);
    QObject* target = owner;
    if (!control.isEmpty())
        target = owner->findChild<QWidget*>(control, Qt::FindDirectChildrenOnly);
    QVERIFY(target);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(target);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(int(iface->role()), role);
}

void TestAccessibility::messagesAreAlerts()
{
    // The message box is an alert, with its text inside (the AT-SPI run sees it announced;
    // offscreen no assistive technology listens).
    QString role;
    QString text;
    QString name;
    QString caption;
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        QVERIFY(box);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
        role = iface->role() == QAccessible::AlertMessage ? QStringLiteral("alert")
                                                          : QString::number(iface->role());
        name = iface->text(QAccessible::Name);
        caption = box->windowTitle();
        for (int i = 0; i < iface->childCount(); ++i)
            text += iface->child(i)->text(QAccessible::Name);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    ShowMessage(QStringLiteral("ليس هناك نتائج للبحث"));
    QCOMPARE(role, QStringLiteral("alert"));
    QVERIFY2(text.contains(QStringLiteral("ليس هناك نتائج للبحث")), qPrintable(text));
    // Its caption is the book's title, as the splash's name is; its own name is no window's.
    QCOMPARE(caption, Application::Title());
    QCOMPARE(name, QStringLiteral("رسالة"));
    for (Form* f : Form::allForms())
        QVERIFY2(QAccessible::queryAccessibleInterface(f)->text(QAccessible::Name) != name,
                 qPrintable(f->Caption()));
}

void TestAccessibility::pagesNamedByTheirTitles_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("name");
    QTest::newRow("1") << 1 << QStringLiteral("نبذة عن حياة الشيخ");
    QTest::newRow("2") << 2 << QStringLiteral("التعريف بالمؤسسة");
    QTest::newRow("3") << 3 << QStringLiteral("بيان بمؤلفات الشيخ");
}

void TestAccessibility::pagesNamedByTheirTitles()
{
    QFETCH(int, page);
    QFETCH(QString, name);
    // Each window by a name no other has: the page viewer by the open page's title, its text
    // a document of that name.
    QString window;
    QString text;
    QTimer::singleShot(0, [&] {
        Form* viewer = form(QStringLiteral("htmlf"));
        QVERIFY(viewer && viewer->isVisible());
        window = QAccessible::queryAccessibleInterface(viewer)->text(QAccessible::Name);
        QWidget* view = viewer->findChild<QWidget*>(QStringLiteral("WebBrowser1"));
        QVERIFY(view);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view);
        QCOMPARE(iface->role(), QAccessible::Document);
        text = iface->text(QAccessible::Name);
        viewer->Close();
    });
    OpenPage(page);
    QCOMPARE(window, name);
    QCOMPARE(text, name);
    QStringList others;
    for (Form* f : Form::allForms()) {
        if (f->Caption() != u"htmlf")
            others << QAccessible::queryAccessibleInterface(f)->text(QAccessible::Name);
    }
    QCOMPARE(others.size(), 4);
    QVERIFY2(!others.contains(name), qPrintable(others.join(u", ")));
    others.removeDuplicates();
    QCOMPARE(others.size(), 4);
}

void TestAccessibility::arabicWhateverTheDesktop()
{
    // The locale the accessibility bridge tells for the program (the tests run in C.UTF-8 or
    // the machine's), and the language of every text object's text.
    QCOMPARE(QLocale().language(), QLocale::Arabic);
    QVERIFY2(QLocale().name().startsWith(u"ar"), qPrintable(QLocale().name()));
    int checked = 0;
    for (const char* window : {"bookf", "searchf"}) {
        Form* owner = form(QString::fromLatin1(window));
        QVERIFY(owner);
        for (QWidget* control : owner->findChildren<QWidget*>()) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
            QAccessibleTextInterface* text = iface ? iface->textInterface() : nullptr;
            if (!text)
                continue;
            int start = 0;
            int end = 0;
            QVERIFY2(text->attributes(0, &start, &end).split(u';').contains(u"language:ar"),
                     qPrintable(control->objectName()));
            ++checked;
        }
    }
    // Each window's box and text view.
    QCOMPARE(checked, 4);
}

void TestAccessibility::everyTextObjectAnswersEveryQuery()
{
    // Whatever in the five windows' accessible trees reads as text (boxes, views, the lists'
    // lines) answers every query at every offset.
    int checked = 0;
    QList<QAccessibleInterface*> todo;
    for (Form* f : Form::allForms())
        todo << QAccessible::queryAccessibleInterface(f);
    while (!todo.isEmpty()) {
        QAccessibleInterface* iface = todo.takeFirst();
        QVERIFY(iface);
        for (int i = 0; i < iface->childCount(); ++i)
            todo << iface->child(i);
        QAccessibleTextInterface* text = iface->textInterface();
        if (!text)
            continue;
        const QString whole = text->text(0, text->characterCount());
        qunut::test::checkEveryQuery(text, whole);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(iface->text(QAccessible::Name)));
        ++checked;
    }
    // The two boxes, the two rich text views (the search window's hidden one too) and the
    // chapter list's ten lines.
    QVERIFY2(checked >= 14, QByteArray::number(checked).constData());
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
