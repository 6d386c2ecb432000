#include "core/Error.h"
#include "toolkit/Application.h"
#include "toolkit/Form.h"
#include "toolkit/Hotspot.h"
#include "toolkit/KeyboardCues.h"
#include "toolkit/ListBox.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QtTest>

using namespace qunut;

namespace {

std::unique_ptr<Form> makeForm(const QString& name, int w = 200, int h = 100)
{
    auto f = std::make_unique<Form>(name);
    f->SetWidth(w);
    f->SetHeight(h);
    return f;
}

// Calls back when the watched widget becomes enabled again.
class EnabledWatch : public QObject {
public:
    EnabledWatch(QWidget* w, std::function<void()> onEnabled) : w_(w), onEnabled_(std::move(onEnabled))
    {
        w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == w_ && e->type() == QEvent::EnabledChange && w_->isEnabled())
            onEnabled_();
        return false;
    }

private:
    QWidget* w_;
    std::function<void()> onEnabled_;
};

// Runs body inside the next modal loop, once it is running.
void inModalRun(std::function<void()> body)
{
    QTimer::singleShot(0, qApp, std::move(body));
}

} // namespace

class TestForm : public QObject {
    Q_OBJECT

private slots:
    void init() { Application::Initialize(); }

    void storedProperties_data();
    void storedProperties();
    void showRunsOnShowOnlyWhenHidden();
    void centredOnFirstShowing_data();
    void centredOnFirstShowing();
    void largerThanTheScreenKeepsTopRightOnIt();
    void firstPlace_data();
    void firstPlace();
    void showModalDisablesExactlyTheVisibleEnabledWindows();
    void showModalRefusesVisibleForm();
    void closeOnModalRunsOnCloseBeforeShowModalReturns();
    void closeActionNoneKeepsModalRunGoing();
    void throwingOnShowLeavesWindowsEnabled();
    void previousActiveWindowComesBack();
    void terminateEndsNestedModalRunsWithoutOnClose();
    void closeRequests_data();
    void closeRequests();
    void keyPreview_data();
    void keyPreview();
    void keyPreviewSwallowsWhenKeyCleared();
    void keyPreviewSeesAPressOnceWhoseReleaseCameDuringTheHandler();
    void virtualKeyCodes_data();
    void virtualKeyCodes();
    void windowKeysWhereverTheFocusIs_data();
    void windowKeysWhereverTheFocusIs();
    void hotspotsFollowTheControlsInReadingOrder();
    void activeControlHasTheFocusAtEveryShowing();
    void keyboardCuesComeOnWithNavigationKeysOnly();
    void keyboardCuesComeOnWithAKeyAControlWorksBy_data();
    void keyboardCuesComeOnWithAKeyAControlWorksBy();
    void focusStartsInTheFirstControlNotAHotspot();
    void focusComesBackAfterAModalRun();
    void windowClosedToInputTakesNoKey_data();
    void windowClosedToInputTakesNoKey();
    void showOverClosesTheWindowBelowUntilHidden();
};

void TestForm::storedProperties_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("onTop");
    QTest::newRow("normal") << int(fsNormal) << false;
    QTest::newRow("stay on top") << int(fsStayOnTop) << true;
}

void TestForm::storedProperties()
{
    QFETCH(int, style);
    QFETCH(bool, onTop);
    auto f = makeForm(QStringLiteral("bookf"));
    f->SetFormStyle(FormStyle(style));
    QCOMPARE(f->Caption(), QStringLiteral("bookf"));
    QCOMPARE(f->objectName(), QStringLiteral("bookf"));
    QVERIFY(f->isWindow());
    QVERIFY(f->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(f->windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
    QCOMPARE(f->palette().color(QPalette::Window), QColor(Qt::black));
    QVERIFY(f->autoFillBackground());
    QVERIFY(!f->Visible());
    f->Show();
    QVERIFY(QTest::qWaitForWindowExposed(f.get()));
    // The picture's uncovered margin shows black.
    const QImage shot = f->grab().toImage();
    QCOMPARE(shot.pixelColor(f->width() - 1, f->height() - 1), QColor(Qt::black));
    QCOMPARE(f->windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
}

void TestForm::showRunsOnShowOnlyWhenHidden()
{
    auto f = makeForm(QStringLiteral("a"));
    int shows = 0;
    bool visibleInOnShow = true;
    f->OnShow = [&] {
        ++shows;
        visibleInOnShow = f->Visible();
    };
    f->Show();
    QCOMPARE(shows, 1);
    QVERIFY(!visibleInOnShow);
    QVERIFY(f->Visible());
    f->Show();
    QCOMPARE(shows, 1);
    f->Hide();
    QVERIFY(!f->Visible());
    QCOMPARE(shows, 1);
    f->Show();
    QCOMPARE(shows, 2);
}

void TestForm::centredOnFirstShowing_data()
{
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<QSize>("setInOnShow");
    QTest::newRow("stored size") << QSize(552, 316) << QSize();
    QTest::newRow("size set by OnShow") << QSize(792, 566) << QSize(400, 300);
}

void TestForm::centredOnFirstShowing()
{
    QFETCH(QSize, stored);
    QFETCH(QSize, setInOnShow);
    auto f = makeForm(QStringLiteral("a"), stored.width(), stored.height());
    if (setInOnShow.isValid()) {
        f->OnShow = [&] {
            f->SetWidth(setInOnShow.width());
            f->SetHeight(setInOnShow.height());
        };
    }
    f->Show();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize size = setInOnShow.isValid() ? setInOnShow : stored;
    const QPoint expected(screen.x() + std::max(0, (screen.width() - size.width()) / 2),
                          screen.y() + std::max(0, (screen.height() - size.height()) / 2));
    QCOMPARE(f->pos(), expected);
    // Later showings keep the place, whatever the size is then.
    f->Hide();
    f->SetWidth(100);
    f->Show();
    QCOMPARE(f->pos(), expected);
}

void TestForm::largerThanTheScreenKeepsTopRightOnIt()
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    auto f = makeForm(QStringLiteral("a"), screen.width() + 40, screen.height() + 30);
    f->Show();
    QCOMPARE(f->geometry().topRight(), screen.topRight());
}

void TestForm::firstPlace_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("place");
    const QRect vga(0, 0, 1024, 768);
    const QRect sxga(0, 0, 1280, 1024);
    QTest::newRow("centred") << sxga << sxga << QSize(800, 600) << QPoint(240, 212);
    QTest::newRow("centred, odd margins round down") << vga << vga << QSize(551, 315) << QPoint(236, 226);
    QTest::newRow("exactly the screen") << vga << vga << QSize(1024, 768) << QPoint(0, 0);
    // The second screen to the right of the first.
    QTest::newRow("screen not at the origin")
        << QRect(1280, 0, 1024, 768) << QRect(1280, 0, 1024, 768) << QSize(640, 480) << QPoint(1472, 144);
    // A panel's strip is left alone only when the centred place would lie under it.
    QTest::newRow("fits beside a top panel")
        << vga << QRect(0, 30, 1024, 738) << QSize(640, 480) << QPoint(192, 144);
    QTest::newRow("pushed below a top panel")
        << vga << QRect(0, 30, 1024, 738) << QSize(800, 720) << QPoint(112, 30);
    QTest::newRow("pushed left of a right panel")
        << vga << QRect(0, 0, 964, 768) << QSize(940, 600) << QPoint(24, 84);
    // Too large: the top right corner (close, minimise) stays inside the available area.
    QTest::newRow("reader at scale 2 on 1280x1024")
        << QRect(0, 0, 640, 512) << QRect(0, 0, 640, 512) << QSize(800, 600) << QPoint(-160, 0);
    QTest::newRow("too wide, fits in height") << vga << vga << QSize(1100, 600) << QPoint(-76, 84);
    QTest::newRow("too high, fits in width") << vga << vga << QSize(800, 900) << QPoint(112, 0);
    QTest::newRow("too large, under a top panel")
        << vga << QRect(0, 30, 1024, 738) << QSize(1100, 900) << QPoint(-76, 30);
    QTest::newRow("too large, beside a right panel")
        << vga << QRect(0, 0, 964, 768) << QSize(1100, 900) << QPoint(-136, 0);
    QTest::newRow("no available area known") << vga << QRect() << QSize(1100, 600) << QPoint(-76, 84);
}

void TestForm::firstPlace()
{
    QFETCH(QRect, screen);
    QFETCH(QRect, available);
    QFETCH(QSize, size);
    QFETCH(QPoint, place);
    QCOMPARE(qunut::firstPlace(screen, available, size), place);
}

void TestForm::showModalDisablesExactlyTheVisibleEnabledWindows()
{
    auto enabledShown = makeForm(QStringLiteral("enabledShown"));
    auto disabledShown = makeForm(QStringLiteral("disabledShown"));
    auto hidden = makeForm(QStringLiteral("hidden"));
    auto shownAgain = makeForm(QStringLiteral("shownAgain"));
    auto firstShownDuring = makeForm(QStringLiteral("firstShownDuring"));
    auto modal = makeForm(QStringLiteral("modal"));
    enabledShown->Show();
    disabledShown->Show();
    disabledShown->setEnabled(false);
    shownAgain->Show();

    bool enabledShownDuring = true, hiddenDuring = false, shownAgainDuring = true;
    bool firstShownDuringEnabled = false, modalEnabledDuring = false;
    // The end of the run hides the modal window, then enables the others again.
    bool modalVisibleAtEnable = true;
    EnabledWatch watch(enabledShown.get(), [&] { modalVisibleAtEnable = modal->Visible(); });
    inModalRun([&] {
        enabledShownDuring = enabledShown->isEnabled();
        hiddenDuring = hidden->isEnabled();
        modalEnabledDuring = modal->isEnabled();
        shownAgain->Hide();
        shownAgain->Show();
        shownAgainDuring = shownAgain->isEnabled();
        firstShownDuring->Show();
        firstShownDuringEnabled = firstShownDuring->isEnabled();
        modal->Close();
    });
    modal->ShowModal();

    QVERIFY(!enabledShownDuring);
    QVERIFY(hiddenDuring);
    QVERIFY(modalEnabledDuring);
    QVERIFY(!shownAgainDuring);
    QVERIFY(firstShownDuringEnabled);
    QVERIFY(enabledShown->isEnabled());
    QVERIFY(!disabledShown->isEnabled());
    QVERIFY(hidden->isEnabled());
    QVERIFY(shownAgain->isEnabled());
    QVERIFY(firstShownDuring->isEnabled());
    QVERIFY(!modal->Visible());
    QVERIFY(!modal->Modal());
    QVERIFY(!modalVisibleAtEnable);
}

void TestForm::showModalRefusesVisibleForm()
{
    auto other = makeForm(QStringLiteral("other"));
    auto f = makeForm(QStringLiteral("mainf"));
    other->Show();
    f->Show();
    int shows = 0;
    f->OnShow = [&] { ++shows; };
    QString text;
    try {
        f->ShowModal();
    } catch (const Error& e) {
        text = e.text();
    }
    QCOMPARE(text, QStringLiteral("Cannot make a visible window modal"));
    QCOMPARE(shows, 0);
    QVERIFY(other->isEnabled());
    QVERIFY(f->Visible());
    QVERIFY(!f->Modal());
}

void TestForm::closeOnModalRunsOnCloseBeforeShowModalReturns()
{
    auto f = makeForm(QStringLiteral("mainf"));
    QStringList log;
    bool visibleInOnClose = false;
    f->OnClose = [&](CloseAction& action) {
        QCOMPARE(action, caHide);
        visibleInOnClose = f->Visible();
        log << QStringLiteral("OnClose");
    };
    inModalRun([&] {
        f->Close();
        log << QStringLiteral("Close returned");
    });
    const int result = f->ShowModal();
    log << QStringLiteral("ShowModal returned");
    QCOMPARE(log, (QStringList {QStringLiteral("Close returned"), QStringLiteral("OnClose"),
                                QStringLiteral("ShowModal returned")}));
    QVERIFY(visibleInOnClose);
    QCOMPARE(result, int(mrCancel));
    QVERIFY(!f->Visible());
}

void TestForm::closeActionNoneKeepsModalRunGoing()
{
    auto f = makeForm(QStringLiteral("a"));
    int closes = 0;
    f->OnClose = [&](CloseAction& action) {
        if (++closes == 1)
            action = caNone;
    };
    bool visibleAfterRefusal = false;
    inModalRun([&] {
        f->Close();
        QTimer::singleShot(0, qApp, [&] {
            visibleAfterRefusal = f->Visible();
            f->Close();
        });
    });
    f->ShowModal();
    QCOMPARE(closes, 2);
    QVERIFY(visibleAfterRefusal);
    QVERIFY(!f->Visible());
}

void TestForm::throwingOnShowLeavesWindowsEnabled()
{
    auto other = makeForm(QStringLiteral("other"));
    auto f = makeForm(QStringLiteral("a"));
    other->Show();
    f->OnShow = [] { throw Error(QStringLiteral("Resource trial3 not found")); };
    QVERIFY_THROWS_EXCEPTION(Error, f->ShowModal());
    QVERIFY(other->isEnabled());
    QVERIFY(!f->Visible());
    QVERIFY(!f->Modal());
}

void TestForm::previousActiveWindowComesBack()
{
    auto back = makeForm(QStringLiteral("back"));
    auto modal = makeForm(QStringLiteral("modal"));
    back->Show();
    QVERIFY(QTest::qWaitForWindowActive(back.get()));
    bool modalWasActive = false;
    inModalRun([&] {
        modalWasActive = QTest::qWaitForWindowActive(modal.get());
        modal->Close();
    });
    modal->ShowModal();
    QVERIFY(modalWasActive);
    QTRY_COMPARE(QApplication::activeWindow(), back.get());
}

void TestForm::terminateEndsNestedModalRunsWithoutOnClose()
{
    auto outer = makeForm(QStringLiteral("mainf"));
    auto inner = makeForm(QStringLiteral("bookf"));
    QStringList log;
    outer->OnClose = [&](CloseAction&) { log << QStringLiteral("outer OnClose"); };
    inner->OnClose = [&](CloseAction&) { log << QStringLiteral("inner OnClose"); };
    inModalRun([&] {
        QTimer::singleShot(0, qApp, [&] {
            log << QStringLiteral("handler begins");
            Application::Terminate();
            log << QStringLiteral("handler ends");
        });
        inner->ShowModal();
        log << QStringLiteral("inner returned");
    });
    const int result = outer->ShowModal();
    log << QStringLiteral("outer returned");
    QCOMPARE(log, (QStringList {QStringLiteral("handler begins"), QStringLiteral("handler ends"),
                                QStringLiteral("inner returned"), QStringLiteral("outer returned")}));
    QCOMPARE(result, int(mrCancel));
    QVERIFY(Application::Terminated());
    QVERIFY(!outer->Visible());
    QVERIFY(!inner->Visible());
    // Once the application is ending, no new modal run starts.
    QCOMPARE(inner->ShowModal(), int(mrCancel));
    QVERIFY(!inner->Visible());
}

void TestForm::closeRequests_data()
{
    QTest::addColumn<bool>("modal");
    QTest::addColumn<bool>("altF4");
    QTest::newRow("window manager, modeless") << false << false;
    QTest::newRow("window manager, modal") << true << false;
    QTest::newRow("Alt+F4, modeless") << false << true;
    QTest::newRow("Alt+F4, modal") << true << true;
}

void TestForm::closeRequests()
{
    QFETCH(bool, modal);
    QFETCH(bool, altF4);
    auto f = makeForm(QStringLiteral("searchf"));
    auto* edit = new QLineEdit(f.get());
    int closes = 0;
    f->OnClose = [&](CloseAction&) { ++closes; };
    auto request = [&] {
        if (altF4)
            QTest::keyClick(edit, Qt::Key_F4, Qt::AltModifier);
        else
            f->close();
    };
    if (modal) {
        inModalRun(request);
        f->ShowModal();
    } else {
        f->Show();
        request();
    }
    QCOMPARE(closes, 1);
    QVERIFY(!f->Visible());
    QVERIFY(edit->text().isEmpty());
}

void TestForm::keyPreview_data()
{
    QTest::addColumn<bool>("preview");
    QTest::addColumn<bool>("toEdit");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("calls");
    QTest::addColumn<int>("code");
    QTest::newRow("Enter in edit") << true << true << int(Qt::Key_Return) << 0 << 1 << 13;
    QTest::newRow("keypad Enter") << true << true << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1 << 13;
    QTest::newRow("Shift+Enter") << true << true << int(Qt::Key_Return) << int(Qt::ShiftModifier) << 1 << 13;
    QTest::newRow("Ctrl+Alt+Enter") << true << true << int(Qt::Key_Return)
                                    << int(Qt::ControlModifier | Qt::AltModifier) << 1 << 13;
    // A plain child passes the key on to its parents; the form still sees it once.
    QTest::newRow("Enter in plain child") << true << false << int(Qt::Key_Return) << 0 << 1 << 13;
    QTest::newRow("letter") << true << true << int(Qt::Key_A) << 0 << 1 << 0x41;
    QTest::newRow("preview off") << false << true << int(Qt::Key_Return) << 0 << 0 << 0;
}

void TestForm::keyPreview()
{
    QFETCH(bool, preview);
    QFETCH(bool, toEdit);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, calls);
    QFETCH(int, code);
    auto f = makeForm(QStringLiteral("bookf"));
    f->SetKeyPreview(preview);
    auto* edit = new QLineEdit(f.get());
    auto* container = new QWidget(f.get());
    auto* plain = new QWidget(container);
    // Modifier keys come as presses of their own; only the key under test is counted.
    const int expected = virtualKeyCode(key);
    int seen = 0;
    int seenCode = 0;
    QString textWhenSeen = QStringLiteral("unset");
    f->OnKeyDown = [&](int& k, Qt::KeyboardModifiers) {
        if (k != expected)
            return;
        ++seen;
        seenCode = k;
        textWhenSeen = edit->text();
    };
    f->Show();
    QWidget* target = toEdit ? static_cast<QWidget*>(edit) : plain;
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(seen, calls);
    if (calls) {
        QCOMPARE(seenCode, code);
        // The form sees the key before the edit box does.
        QVERIFY(textWhenSeen.isEmpty());
    }
    if (key == Qt::Key_A) // not consumed
        QCOMPARE(edit->text(), QStringLiteral("a"));
}

void TestForm::keyPreviewSwallowsWhenKeyCleared()
{
    auto f = makeForm(QStringLiteral("searchf"));
    f->SetKeyPreview(true);
    auto* edit = new QLineEdit(f.get());
    f->OnKeyDown = [](int& k, Qt::KeyboardModifiers) {
        if (k == 'B')
            k = 0;
    };
    f->Show();
    QTest::keyClicks(edit, QStringLiteral("abc"));
    QCOMPARE(edit->text(), QStringLiteral("ac"));
}

void TestForm::keyPreviewSeesAPressOnceWhoseReleaseCameDuringTheHandler()
{
    // The handler shows a box; the user lets go of Enter while it is up. The edit box passes
    // Enter on to the form afterwards, which is still the same press.
    auto f = makeForm(QStringLiteral("bookf"));
    f->SetKeyPreview(true);
    auto* edit = new QLineEdit(f.get());
    auto box = makeForm(QStringLiteral("box"));
    int seen = 0;
    f->OnKeyDown = [&](int& k, Qt::KeyboardModifiers) {
        if (k != VK_RETURN)
            return;
        ++seen;
        QTimer::singleShot(0, box.get(), [&] {
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(box.get(), &release);
            box->Close();
        });
        box->ShowModal();
    };
    f->Show();
    QTest::keyPress(edit, Qt::Key_Return);
    QCOMPARE(seen, 1);
    QTest::keyRelease(edit, Qt::Key_Return);
    // The next press is a new one.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(seen, 2);
}

void TestForm::virtualKeyCodes_data()
{
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<int>("code");
    QTest::newRow("Return") << int(Qt::Key_Return) << 13;
    QTest::newRow("Enter") << int(Qt::Key_Enter) << 13;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << 27;
    QTest::newRow("Z") << int(Qt::Key_Z) << 0x5A;
    QTest::newRow("7") << int(Qt::Key_7) << 0x37;
    QTest::newRow("F4") << int(Qt::Key_F4) << 0x73;
    QTest::newRow("Down") << int(Qt::Key_Down) << 0x28;
    QTest::newRow("no code") << int(Qt::Key_VolumeUp) << 0;
}

void TestForm::virtualKeyCodes()
{
    QFETCH(int, qtKey);
    QFETCH(int, code);
    QCOMPARE(virtualKeyCode(qtKey), code);
}

void TestForm::windowKeysWhereverTheFocusIs_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("preview");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("escapes");
    QTest::addColumn<bool>("inSearchBox");
    for (const char* focus : {"edit", "list", "hotspot", "none"}) {
        for (bool preview : {false, true}) {
            const QByteArray at = QByteArray(focus) + (preview ? ", previewing" : "");
            QTest::addRow("Esc in %s", at.constData())
                << QString::fromLatin1(focus) << preview << int(Qt::Key_Escape) << 0 << 1 << false;
            QTest::addRow("Ctrl+F in %s", at.constData())
                << QString::fromLatin1(focus) << preview << int(Qt::Key_F) << int(Qt::ControlModifier) << 0
                << true;
        }
    }
    QTest::newRow("Shift+Esc") << QStringLiteral("edit") << false << int(Qt::Key_Escape)
                               << int(Qt::ShiftModifier) << 0 << false;
    QTest::newRow("F alone types") << QStringLiteral("list") << false << int(Qt::Key_F) << 0 << 0 << false;
}

void TestForm::windowKeysWhereverTheFocusIs()
{
    QFETCH(QString, focus);
    QFETCH(bool, preview);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, escapes);
    QFETCH(bool, inSearchBox);
    auto f = makeForm(QStringLiteral("bookf"), 300, 200);
    f->SetKeyPreview(preview);
    f->OnKeyDown = [](int&, Qt::KeyboardModifiers) {};
    auto* list = new ListBox(f.get(), 13);
    list->setGeometry(10, 10, 100, 60);
    list->Add(QStringLiteral("one"));
    auto* box = new QLineEdit(f.get());
    box->setGeometry(10, 100, 100, 20);
    box->setText(QStringLiteral("earlier"));
    auto* spot = new Hotspot(f.get(), QRect(200, 10, 30, 20), QStringLiteral("Close"));
    int escaped = 0;
    f->OnEscape = [&] { ++escaped; };
    f->setSearchBox(box);
    f->Show();
    QApplication::setActiveWindow(f.get());
    QWidget* target = f.get();
    if (focus == u"edit")
        target = box;
    else if (focus == u"list")
        target = list;
    else if (focus == u"hotspot")
        target = spot;
    if (target != f.get()) {
        target->setFocus();
        QCOMPARE(QApplication::focusWidget(), target);
    }
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(escaped, escapes);
    QCOMPARE(QApplication::focusWidget() == box, inSearchBox || target == box);
    if (inSearchBox) // ready to be typed over
        QCOMPARE(box->selectedText(), QStringLiteral("earlier"));
}

void TestForm::hotspotsFollowTheControlsInReadingOrder()
{
    // Made in an order of their own: the tab order is that of the page, rows from the top, each
    // read from the right, after the window's controls in the window's order.
    auto f = makeForm(QStringLiteral("bookf"), 400, 300);
    auto* back = new Hotspot(f.get(), QRect(300, 265, 60, 28), QStringLiteral("back"));
    auto* print = new Hotspot(f.get(), QRect(20, 255, 60, 28), QStringLiteral("print"));
    auto* minimise = new Hotspot(f.get(), QRect(330, 4, 30, 28), QStringLiteral("minimise"));
    auto* find = new Hotspot(f.get(), QRect(320, 100, 60, 30), QStringLiteral("find"));
    auto* close = new Hotspot(f.get(), QRect(365, 5, 30, 28), QStringLiteral("close"));
    auto* second = new QLineEdit(f.get());
    auto* first = new ListBox(f.get(), 13);
    QWidget::setTabOrder(first, second);
    f->Show();

    QList<QWidget*> order;
    QWidget* w = first;
    do {
        if (w->focusPolicy() & Qt::TabFocus)
            order << w;
        w = w->nextInFocusChain();
    } while (w != first);
    const QList<QWidget*> expected {first, second, close, minimise, find, back, print};
    QCOMPARE(order, expected);
}

void TestForm::activeControlHasTheFocusAtEveryShowing()
{
    auto f = makeForm(QStringLiteral("mainf"), 300, 200);
    auto* close = new Hotspot(f.get(), QRect(260, 5, 30, 20), QStringLiteral("close"));
    auto* command = new Hotspot(f.get(), QRect(200, 50, 80, 30), QStringLiteral("command"));
    f->SetActiveControl(command);
    for (int showing = 0; showing < 2; ++showing) {
        f->Show();
        QApplication::setActiveWindow(f.get());
        QTRY_COMPARE(QApplication::focusWidget(), command);
        close->setFocus(Qt::TabFocusReason);
        f->Hide();
    }
}

void TestForm::keyboardCuesComeOnWithNavigationKeysOnly()
{
    auto f = makeForm(QStringLiteral("bookf"), 300, 200);
    auto* box = new QLineEdit(f.get());
    auto* spot = new Hotspot(f.get(), QRect(200, 10, 30, 20), QStringLiteral("find"));
    Q_UNUSED(spot);
    f->Show();
    QApplication::setActiveWindow(f.get());
    box->setFocus();
    setKeyboardCues(false);
    // Typing a word and Enter in a box is no sign of a keyboard user.
    QTest::keyClicks(box, QStringLiteral("word"));
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(!keyboardCues());
    QTest::keyClick(box, Qt::Key_Tab);
    QVERIFY(keyboardCues());
    setKeyboardCues(false);
}

void TestForm::keyboardCuesComeOnWithAKeyAControlWorksBy_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("cues");
    QTest::newRow("hotspot, Space") << QStringLiteral("hotspot") << int(Qt::Key_Space) << true;
    QTest::newRow("list, Down") << QStringLiteral("list") << int(Qt::Key_Down) << true;
    QTest::newRow("box worked by keys, a letter") << QStringLiteral("marked box") << int(Qt::Key_A) << true;
    QTest::newRow("box, a letter") << QStringLiteral("box") << int(Qt::Key_A) << false;
}

void TestForm::keyboardCuesComeOnWithAKeyAControlWorksBy()
{
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(bool, cues);
    auto f = makeForm(QStringLiteral("bookf"), 300, 200);
    QWidget* target = nullptr;
    if (control == QLatin1String("hotspot")) {
        target = new Hotspot(f.get(), QRect(200, 10, 30, 20), QStringLiteral("find"));
    } else if (control == QLatin1String("list")) {
        auto* list = new ListBox(f.get(), 20);
        list->addItems({QStringLiteral("one"), QStringLiteral("two")});
        target = list;
    } else {
        target = new QLineEdit(f.get());
        if (control == QLatin1String("marked box"))
            setWorkedByKeys(target);
    }
    f->Show();
    QApplication::setActiveWindow(f.get());
    target->setFocus(Qt::TabFocusReason);
    setKeyboardCues(false);
    QTest::keyClick(target, Qt::Key(key));
    QCOMPARE(keyboardCues(), cues);
    setKeyboardCues(false);
}

void TestForm::focusStartsInTheFirstControlNotAHotspot()
{
    auto f = makeForm(QStringLiteral("searchf"), 300, 200);
    // Hotspots made first, as the windows make them, under the controls.
    new Hotspot(f.get(), QRect(200, 10, 30, 20), QStringLiteral("find"));
    auto* box = new QLineEdit(f.get());
    f->Show();
    QApplication::setActiveWindow(f.get());
    QTRY_COMPARE(QApplication::focusWidget(), box);
}

void TestForm::focusComesBackAfterAModalRun()
{
    auto menu = makeForm(QStringLiteral("mainf"), 300, 200);
    new Hotspot(menu.get(), QRect(260, 5, 30, 20), QStringLiteral("close"));
    auto* command = new Hotspot(menu.get(), QRect(200, 50, 80, 30), QStringLiteral("search"));
    auto reader = makeForm(QStringLiteral("bookf"));
    menu->Show();
    QApplication::setActiveWindow(menu.get());
    command->setFocus(Qt::TabFocusReason);
    QTimer::singleShot(0, reader.get(), [&] { reader->Close(); });
    reader->ShowModal();
    QApplication::setActiveWindow(menu.get());
    QTRY_COMPARE(QApplication::focusWidget(), command);
}

void TestForm::windowClosedToInputTakesNoKey_data()
{
    QTest::addColumn<bool>("covered");
    QTest::addColumn<int>("key"); // 0: the window manager's close request
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("ends");
    for (const bool covered : {false, true}) {
        const char* by = covered ? "covered" : "under a modal run";
        QTest::addRow("Esc, %s", by) << covered << int(Qt::Key_Escape) << 0 << false;
        QTest::addRow("Enter, %s", by) << covered << int(Qt::Key_Return) << 0 << false;
        QTest::addRow("letter, %s", by) << covered << int(Qt::Key_A) << 0 << false;
        QTest::addRow("Ctrl+F, %s", by) << covered << int(Qt::Key_F) << int(Qt::ControlModifier) << false;
        // The window system's close requests are the application's close there.
        QTest::addRow("Alt+F4, %s", by) << covered << int(Qt::Key_F4) << int(Qt::AltModifier) << true;
        QTest::addRow("window manager's close, %s", by) << covered << 0 << 0 << true;
    }
}

void TestForm::windowClosedToInputTakesNoKey()
{
    QFETCH(bool, covered);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, ends);
    auto below = makeForm(QStringLiteral("searchf"), 300, 200);
    below->SetKeyPreview(true);
    auto* box = new QLineEdit(below.get());
    below->setSearchBox(box);
    int escapes = 0, keys = 0, closes = 0, aboveCloses = 0;
    below->OnEscape = [&] { ++escapes; };
    below->OnKeyDown = [&](int&, Qt::KeyboardModifiers) { ++keys; };
    below->OnClose = [&](CloseAction&) { ++closes; };
    auto above = makeForm(QStringLiteral("bookf"));
    above->OnClose = [&](CloseAction&) { ++aboveCloses; };
    below->Show();
    QApplication::setActiveWindow(below.get());
    box->setFocus();

    bool closedToInput = false;
    auto request = [&] {
        closedToInput = !below->isEnabled();
        if (key == 0)
            below->close();
        else
            QTest::keyClick(below.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    };
    if (covered) {
        above->ShowOver(below.get());
        request();
        QCoreApplication::processEvents();
        if (!ends)
            above->Close();
    } else {
        inModalRun([&] {
            request();
            if (!ends)
                above->Close();
        });
        above->ShowModal();
    }
    QVERIFY(closedToInput);
    QCOMPARE(escapes, 0);
    QCOMPARE(keys, 0);
    QCOMPARE(closes, 0);
    QVERIFY(box->text().isEmpty());
    QVERIFY(QApplication::focusWidget() != box || box->selectedText().isEmpty());
    QCOMPARE(Application::Terminated(), ends);
    // Ending, the modal run above is not asked either.
    QCOMPARE(aboveCloses, ends ? 0 : 1);
    QVERIFY(below->Visible());
}

void TestForm::showOverClosesTheWindowBelowUntilHidden()
{
    auto below = makeForm(QStringLiteral("searchf"), 300, 200);
    auto* box = new QLineEdit(below.get());
    auto over = makeForm(QStringLiteral("bookf"));
    auto other = makeForm(QStringLiteral("other"));
    below->Show();
    QApplication::setActiveWindow(below.get());
    box->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), box);

    over->ShowOver(below.get());
    QVERIFY(over->Visible());
    QVERIFY(over->isEnabled());
    QVERIFY(below->Visible());
    QVERIFY(!below->isEnabled());
    // Shown over another while it is up already: only brought to the front.
    other->Show();
    over->ShowOver(other.get());
    QVERIFY(other->isEnabled());
    over->Close();
    QVERIFY(!over->Visible());
    QVERIFY(below->isEnabled());
    QApplication::setActiveWindow(below.get());
    QTRY_COMPARE(QApplication::focusWidget(), box);

    // A window a modal run disabled is that run's to enable.
    below->setEnabled(false);
    over->ShowOver(below.get());
    over->Hide();
    QVERIFY(!below->isEnabled());
    below->setEnabled(true);

    // A showing that fails leaves the window below open to input.
    over->OnShow = [] { throw Error(QStringLiteral("no")); };
    bool thrown = false;
    try {
        over->ShowOver(below.get());
    } catch (const Error&) {
        thrown = true;
    }
    QVERIFY(thrown);
    QVERIFY(!over->Visible());
    QVERIFY(below->isEnabled());
}

QTEST_MAIN(TestForm)
#include "tst_form.moc"
