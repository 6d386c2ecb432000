#include "toolkit/ArabicKeyboard.h"
#include "toolkit/Form.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

using namespace qunut;

namespace {

// Types one key as a US keyboard gives it: key code, text and modifiers.
void type(QWidget* target, QChar latin, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    Qt::Key key = Qt::Key(latin.toUpper().unicode());
    QTest::sendKeyEvent(QTest::Click, target, key, QString(latin), mods);
}

} // namespace

class TestArabicKeyboard : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void mapping_data();
    void mapping();
    void passThrough_data();
    void passThrough();
    void toggleKeySwitchesOffAndOn();
    void keyPreviewSeesMappedPressOnce();

private:
    std::unique_ptr<Form> form_;
    QLineEdit* edit_ = nullptr;
};

void TestArabicKeyboard::init()
{
    form_ = std::make_unique<Form>(QStringLiteral("searchf"));
    form_->SetWidth(300);
    form_->SetHeight(100);
    edit_ = new QLineEdit(form_.get());
    form_->Show();
    ArabicKeyboard::instance()->activate();
}

void TestArabicKeyboard::cleanup()
{
    ArabicKeyboard::instance()->deactivate();
    form_.reset();
}

void TestArabicKeyboard::mapping_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QString>("arabic");
    // The Arabic (101) layout, unshifted, by the US key's character.
    const QString latin = QStringLiteral("`qwertyuiop[]asdfghjkl;'zxcvbnm,./");
    const QStringList plain = {
        QStringLiteral("ذ"),  QStringLiteral("ض"), QStringLiteral("ص"), QStringLiteral("ث"),
        QStringLiteral("ق"),  QStringLiteral("ف"), QStringLiteral("غ"), QStringLiteral("ع"),
        QStringLiteral("ه"),  QStringLiteral("خ"), QStringLiteral("ح"), QStringLiteral("ج"),
        QStringLiteral("د"),  QStringLiteral("ش"), QStringLiteral("س"), QStringLiteral("ي"),
        QStringLiteral("ب"),  QStringLiteral("ل"), QStringLiteral("ا"), QStringLiteral("ت"),
        QStringLiteral("ن"),  QStringLiteral("م"), QStringLiteral("ك"), QStringLiteral("ط"),
        QStringLiteral("ئ"),  QStringLiteral("ء"), QStringLiteral("ؤ"), QStringLiteral("ر"),
        QStringLiteral("لا"), QStringLiteral("ى"), QStringLiteral("ة"), QStringLiteral("و"),
        QStringLiteral("ز"),  QStringLiteral("ظ")};
    QCOMPARE(plain.size(), latin.size());
    for (qsizetype i = 0; i < latin.size(); ++i)
        QTest::addRow("%c", latin.at(i).toLatin1()) << QString(latin.at(i)) << false << plain.at(i);
    // The shifted layer, by the US shifted character.
    const QString shiftedLatin = QStringLiteral("~QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<>?()");
    const QStringList shifted = {QStringLiteral("\u0651"), QStringLiteral("\u064E"), QStringLiteral("\u064B"),
                                 QStringLiteral("\u064F"), QStringLiteral("\u064C"), QStringLiteral("لإ"),
                                 QStringLiteral("إ"),      QStringLiteral("\u2018"), QStringLiteral("÷"),
                                 QStringLiteral("×"),      QStringLiteral("؛"),      QStringLiteral("<"),
                                 QStringLiteral(">"),      QStringLiteral("\u0650"), QStringLiteral("\u064D"),
                                 QStringLiteral("]"),      QStringLiteral("["),      QStringLiteral("لأ"),
                                 QStringLiteral("أ"),      QStringLiteral("ـ"),      QStringLiteral("،"),
                                 QStringLiteral("/"),      QStringLiteral(":"),      QStringLiteral("\""),
                                 QStringLiteral("~"),      QStringLiteral("\u0652"), QStringLiteral("}"),
                                 QStringLiteral("{"),      QStringLiteral("لآ"),     QStringLiteral("آ"),
                                 QStringLiteral("\u2019"), QStringLiteral(","),      QStringLiteral("."),
                                 QStringLiteral("؟"),      QStringLiteral(")"),      QStringLiteral("(")};
    QCOMPARE(shifted.size(), shiftedLatin.size());
    for (qsizetype i = 0; i < shiftedLatin.size(); ++i)
        QTest::addRow("Shift %c", shiftedLatin.at(i).toLatin1())
            << QString(shiftedLatin.at(i)) << true << shifted.at(i);
    // Caps Lock: upper case without Shift still gives the unshifted letter.
    QTest::newRow("Caps Lock Q") << QStringLiteral("Q") << false << QStringLiteral("ض");
    QTest::newRow("Caps Lock and Shift q") << QStringLiteral("q") << true << QStringLiteral("\u064E");
    QTest::newRow("digit") << QStringLiteral("7") << false << QStringLiteral("7");
    QTest::newRow("Shift 1") << QStringLiteral("!") << true << QStringLiteral("!");
}

void TestArabicKeyboard::mapping()
{
    QFETCH(QString, typed);
    QFETCH(bool, shift);
    QFETCH(QString, arabic);
    QCOMPARE(ArabicKeyboard::map(typed.at(0), shift), arabic);
    type(edit_, typed.at(0), shift ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(edit_->text(), arabic);
}

void TestArabicKeyboard::passThrough_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("inEditBox");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("already Arabic") << true << true << QStringLiteral("ض") << QStringLiteral("ض") << 0;
    QTest::newRow("space") << true << true << QStringLiteral(" ") << QStringLiteral(" ") << 0;
    QTest::newRow("switched off") << false << true << QStringLiteral("q") << QStringLiteral("q") << 0;
    QTest::newRow("not an edit box") << true << false << QStringLiteral("q") << QStringLiteral("q") << 0;
    // The main keyboard's '/' and '.' give ظ and ز; the keypad's stay themselves.
    QTest::newRow("keypad slash") << true << true << QStringLiteral("/") << QStringLiteral("/")
                                  << int(Qt::KeypadModifier);
    QTest::newRow("keypad point") << true << true << QStringLiteral(".") << QStringLiteral(".")
                                  << int(Qt::KeypadModifier);
}

void TestArabicKeyboard::passThrough()
{
    QFETCH(bool, active);
    QFETCH(bool, inEditBox);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QFETCH(int, modifiers);
    if (!active)
        ArabicKeyboard::instance()->deactivate();
    auto* other = new QPlainTextEdit(form_.get());
    QWidget* target = inEditBox ? static_cast<QWidget*>(edit_) : other;
    const QChar c = typed.at(0);
    const Qt::Key key = c.unicode() < 0x80 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
    QTest::sendKeyEvent(QTest::Click, target, key, typed, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(inEditBox ? edit_->text() : other->toPlainText(), expected);
}

void TestArabicKeyboard::toggleKeySwitchesOffAndOn()
{
    ArabicKeyboard* keyboard = ArabicKeyboard::instance();
    type(edit_, u'q');
    QTest::keyClick(edit_, Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(!keyboard->active());
    type(edit_, u'q');
    QTest::keyClick(edit_, Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(keyboard->active());
    type(edit_, u'q');
    // The toggle key itself types nothing.
    QCOMPARE(edit_->text(), QStringLiteral("ضqض"));
}

void TestArabicKeyboard::keyPreviewSeesMappedPressOnce()
{
    form_->SetKeyPreview(true);
    QList<int> keys;
    form_->OnKeyDown = [&](int& k, Qt::KeyboardModifiers) { keys << k; };
    type(edit_, u'h');
    QCOMPARE(keys, QList<int> {'H'});
    QCOMPARE(edit_->text(), QStringLiteral("ا"));
}

QTEST_MAIN(TestArabicKeyboard)
#include "tst_arabickeyboard.moc"
