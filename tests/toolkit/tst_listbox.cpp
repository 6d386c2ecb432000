// The list box as the windows use it: the line stays chosen, a double-click or Space opens it,
// the focused line is framed; and the colours of the controls the book colours.

#include "toolkit/Form.h"
#include "toolkit/KeyboardCues.h"
#include "toolkit/ListBox.h"
#include "toolkit/Skin.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyleFactory>
#include <QtTest>

using namespace qunut;

namespace {

struct Window {
    Form form {QStringLiteral("searchf")};
    ListBox* list;
    int clicks = 0;
    int doubleClicks = 0;
    QList<int> openedLines;

    explicit Window(int lines)
    {
        form.SetWidth(300);
        form.SetHeight(200);
        list = new ListBox(&form, 13);
        list->setGeometry(10, 10, 280, 142);
        for (int i = 0; i < lines; ++i)
            list->Add(QStringLiteral("line %1").arg(i));
        list->OnClick = [this] { ++clicks; };
        list->OnDblClick = [this] {
            ++doubleClicks;
            openedLines << list->ItemIndex();
        };
        form.Show();
        QApplication::setActiveWindow(&form);
        list->setFocus();
    }

    QPoint line(int k) const { return list->visualItemRect(list->item(k)).center(); }
    QPoint belowTheLast() const { return QPoint(140, 13 * list->count() + 30); }
};

// A dark desktop palette, as a dark theme gives: light text on dark boxes.
QPalette darkPalette()
{
    QPalette p(QColor(0x35, 0x35, 0x35));
    for (int g = 0; g < QPalette::NColorGroups; ++g) {
        const auto group = QPalette::ColorGroup(g);
        p.setColor(group, QPalette::Base, QColor(0x2d, 0x2d, 0x2d));
        p.setColor(group, QPalette::Text, QColor(0xee, 0xee, 0xec));
        p.setColor(group, QPalette::WindowText, QColor(0xee, 0xee, 0xec));
        p.setColor(group, QPalette::Highlight, QColor(0x15, 0x53, 0x9e));
        p.setColor(group, QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
    }
    return p;
}

double luminance(QColor c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

class TestListBox : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { setKeyboardCues(false); }

    void clickBelowTheLastLineKeepsTheLine();
    void doubleClickOpensTheChosenLine_data();
    void doubleClickOpensTheChosenLine();
    void spaceIsTheDoubleClick();
    void focusFrameOnTheLineTheKeysActOn_data();
    void focusFrameOnTheLineTheKeysActOn();
    void colouredControlsKeepTheirColoursUnderAnyPalette_data();
    void colouredControlsKeepTheirColoursUnderAnyPalette();
    void uncolouredControlsTakeTheDesktops();
};

void TestListBox::clickBelowTheLastLineKeepsTheLine()
{
    Window w(3);
    QTest::mouseClick(w.list->viewport(), Qt::LeftButton, {}, w.line(1));
    QCOMPARE(w.list->ItemIndex(), 1);
    QCOMPARE(w.clicks, 1);
    // Not on a line: nothing is chosen, nothing is lost, no click runs.
    QTest::mouseClick(w.list->viewport(), Qt::LeftButton, {}, w.belowTheLast());
    QCOMPARE(w.list->ItemIndex(), 1);
    QCOMPARE(w.clicks, 1);
    QTest::mouseClick(w.list->viewport(), Qt::LeftButton, Qt::ControlModifier, w.line(1));
    QCOMPARE(w.list->ItemIndex(), 1);
}

void TestListBox::doubleClickOpensTheChosenLine_data()
{
    QTest::addColumn<int>("chosen");
    QTest::addColumn<bool>("onTheLine");
    QTest::addColumn<int>("opened");
    QTest::newRow("on the line") << 2 << true << 2;
    QTest::newRow("below the last line, a line chosen") << 2 << false << 2;
    QTest::newRow("below the last line, none chosen") << -1 << false << -1;
}

void TestListBox::doubleClickOpensTheChosenLine()
{
    QFETCH(int, chosen);
    QFETCH(bool, onTheLine);
    QFETCH(int, opened);
    Window w(3);
    w.list->SetItemIndex(chosen);
    const QPoint at = onTheLine ? w.line(chosen) : w.belowTheLast();
    // What a double-click delivers: a click, then the double-click.
    QTest::mouseClick(w.list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(w.list->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(w.doubleClicks, 1);
    QCOMPARE(w.openedLines, QList<int> {opened});
}

void TestListBox::spaceIsTheDoubleClick()
{
    Window w(3);
    QTest::keyClick(w.list, Qt::Key_Down);
    QCOMPARE(w.list->ItemIndex(), 0);
    QCOMPARE(w.clicks, 1);
    QTest::keyClick(w.list, Qt::Key_Down);
    QTest::keyClick(w.list, Qt::Key_Space);
    QCOMPARE(w.openedLines, QList<int> {1});
    // The line stays as it was.
    QCOMPARE(w.list->ItemIndex(), 1);

    // A list without a double-click keeps Space as the view has it.
    w.list->OnDblClick = nullptr;
    QTest::keyClick(w.list, Qt::Key_Space);
    QCOMPARE(w.doubleClicks, 1);
    QCOMPARE(w.list->ItemIndex(), 1);
}

void TestListBox::focusFrameOnTheLineTheKeysActOn_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("framedTop");
    QTest::newRow("a chosen line") << 5 << 3 << 39;
    QTest::newRow("no line chosen: the first") << 5 << -1 << 0;
    QTest::newRow("no line at all: where the first would be") << 0 << -1 << 0;
}

void TestListBox::focusFrameOnTheLineTheKeysActOn()
{
    QFETCH(int, lines);
    QFETCH(int, chosen);
    QFETCH(int, framedTop);
    Window w(lines);
    w.list->SetItemIndex(chosen);
    QTRY_VERIFY(w.list->hasFocus());
    const QRect frame = w.list->focusLineRect();
    QCOMPARE(frame.top(), framedTop);
    QCOMPARE(frame.height(), 13);

    // Drawn only once the keyboard is in use; then dotted along the line's edge.
    auto edge = [&] {
        const QImage shot = w.list->viewport()->grab().toImage();
        QSet<QRgb> colours;
        for (int x = frame.left() + 4; x < frame.left() + 40; ++x)
            colours.insert(shot.pixel(x, frame.top()));
        return int(colours.size());
    };
    const int before = edge();
    setKeyboardCues(true);
    w.list->viewport()->update();
    QCOMPARE(before, 1);
    QCOMPARE(edge(), 2);
    w.list->clearFocus();
    QVERIFY(w.list->focusLineRect().isEmpty());
}

void TestListBox::colouredControlsKeepTheirColoursUnderAnyPalette_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("dark");
    // The desktop's palette and style changed while the window shows, as a theme daemon does.
    QTest::addColumn<bool>("whileShown");
    QTest::newRow("Fusion") << QStringLiteral("Fusion") << false << false;
    QTest::newRow("Fusion, dark palette") << QStringLiteral("Fusion") << true << false;
    QTest::newRow("Windows, dark palette") << QStringLiteral("Windows") << true << false;
    QTest::newRow("Fusion, dark palette while shown") << QStringLiteral("Fusion") << true << true;
    QTest::newRow("Windows, dark palette while shown") << QStringLiteral("Windows") << true << true;
}

void TestListBox::colouredControlsKeepTheirColoursUnderAnyPalette()
{
    QFETCH(QString, style);
    QFETCH(bool, dark);
    QFETCH(bool, whileShown);
    const QPalette before = QApplication::palette();
    const auto changeDesktop = [&] {
        QApplication::setStyle(QStyleFactory::create(style));
        if (dark)
            QApplication::setPalette(darkPalette());
    };
    if (!whileShown)
        changeDesktop();

    Form form(QStringLiteral("bookf"));
    form.SetWidth(300);
    form.SetHeight(100);
    auto* box = new QLineEdit(&form);
    box->setGeometry(10, 10, 200, 30);
    setControlColor(box, cream());
    if (whileShown) {
        form.Show();
        changeDesktop();
        QCoreApplication::processEvents();
    }
    const QPalette p = box->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QCOMPARE(p.color(group, QPalette::Base), cream());
        // Every role the box draws with is readable on the cream, in every state.
        for (auto role : {QPalette::Text, QPalette::PlaceholderText, QPalette::WindowText})
            QVERIFY2(contrast(p.color(group, role), cream()) >= (group == QPalette::Disabled ? 1.5 : 3.0),
                     qPrintable(QStringLiteral("group %1 role %2").arg(group).arg(role)));
        QVERIFY(contrast(p.color(group, QPalette::HighlightedText), p.color(group, QPalette::Highlight))
                >= 3.0);
    }
    QCOMPARE(p.color(QPalette::Active, QPalette::Text), QColor(Qt::black));

    // What reaches the screen: dark letters on the cream.
    box->setText(QStringLiteral("نص ظاهر"));
    form.Show();
    const QImage shot = box->grab().toImage();
    double darkest = 1.0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            darkest = std::min(darkest, luminance(shot.pixelColor(x, y)));
    QVERIFY2(contrast(QColor::fromRgbF(darkest, darkest, darkest), cream()) > 7.0,
             qPrintable(QString::number(darkest)));
    form.Hide();

    QApplication::setPalette(before);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

void TestListBox::uncolouredControlsTakeTheDesktops()
{
    const QPalette before = QApplication::palette();
    QApplication::setPalette(darkPalette());
    Form form(QStringLiteral("searchf"));
    auto* box = new QLineEdit(&form);
    auto* list = new ListBox(&form, 13);
    for (QWidget* w : {static_cast<QWidget*>(box), static_cast<QWidget*>(list)}) {
        QCOMPARE(w->palette().color(QPalette::Base), QColor(0x2d, 0x2d, 0x2d));
        QCOMPARE(w->palette().color(QPalette::Text), QColor(0xee, 0xee, 0xec));
    }
    QApplication::setPalette(before);
}

QTEST_MAIN(TestListBox)
#include "tst_listbox.moc"
