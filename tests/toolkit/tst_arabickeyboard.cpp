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
    ArabicKeyboard::instance()->Activate();
}

void TestArabicKeyboard::cleanup()
{
    ArabicKeyboard::instance()->Deactivate();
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
        u"ذ"_qs, u"ض"_qs, u"ص"_qs, u"ث"_qs, u"ق"_qs, u"ف"_qs, u"غ"_qs, u"ع"_qs, u"ه"_qs,
        u"خ"_qs, u"ح"_qs, u"ج"_qs, u"د"_qs, u"ش"_qs, u"س"_qs, u"ي"_qs, u"ب"_qs, u"ل"_qs,
        u"ا"_qs, u"ت"_qs, u"ن"_qs, u"م"_qs, u"ك"_qs, u"ط"_qs, u"ئ"_qs, u"ء"_qs, u"ؤ"_qs,
        u"ر"_qs, u"لا"_qs, u"ى"_qs, u"ة"_qs, u"و"_qs, u"ز"_qs, u"ظ"_qs};
    QCOMPARE(plain.size(), latin.size());
    for (qsizetype i = 0; i < latin.size(); ++i)
        QTest::addRow("%c", latin.at(i).toLatin1()) << QString(latin.at(i)) << false << plain.at(i);
    // The shifted layer, by the US shifted character.
    const QString shiftedLatin = QStringLiteral("~QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<>?()");
    const QStringList shifted = {
        u"\u0651"_qs, u"\u064E"_qs, u"\u064B"_qs, u"\u064F"_qs, u"\u064C"_qs, u"لإ"_qs,
        u"إ"_qs, u"\u2018"_qs, u"÷"_qs, u"×"_qs, u"؛"_qs, u"<"_qs, u">"_qs, u"\u0650"_qs,
        u"\u064D"_qs, u"]"_qs, u"["_qs, u"لأ"_qs, u"أ"_qs, u"ـ"_qs, u"،"_qs, u"/"_qs,
        u":"_qs, u"\""_qs, u"~"_qs, u"\u0652"_qs, u"}"_qs, u"{"_qs, u"لآ"_qs, u"آ"_qs,
        u"\u2019"_qs, u","_qs, u"."_qs, u"؟"_qs, u")"_qs, u"("_qs};
    QCOMPARE(shifted.size(), shiftedLatin.size());
    for (qsizetype i = 0; i < shiftedLatin.size(); ++i)
        QTest::addRow("Shift %c", shiftedLatin.at(i).toLatin1())
            << QString(shiftedLatin.at(i)) << true << shifted.at(i);
    // Caps Lock: upper case without Shift still gives the unshifted letter.
    QTest::newRow("Caps Lock Q") << u"Q"_qs << false << u"ض"_qs;
    QTest::newRow("Caps Lock and Shift q") << u"q"_qs << true << u"\u064E"_qs;
    QTest::newRow("digit") << u"7"_qs << false << u"7"_qs;
    QTest::newRow("Shift 1") << u"!"_qs << true << u"!"_qs;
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
    QTest::newRow("already Arabic") << true << true << u"ض"_qs << u"ض"_qs << 0;
    QTest::newRow("space") << true << true << u" "_qs << u" "_qs << 0;
    QTest::newRow("switched off") << false << true << u"q"_qs << u"q"_qs << 0;
    QTest::newRow("not an edit box") << true << false << u"q"_qs << u"q"_qs << 0;
    // The main keyboard's '/' and '.' give ظ and ز; the keypad's stay themselves.
    QTest::newRow("keypad slash") << true << true << u"/"_qs << u"/"_qs << int(Qt::KeypadModifier);
    QTest::newRow("keypad point") << true << true << u"."_qs << u"."_qs << int(Qt::KeypadModifier);
}

void TestArabicKeyboard::passThrough()
{
    QFETCH(bool, active);
    QFETCH(bool, inEditBox);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QFETCH(int, modifiers);
    if (!active)
        ArabicKeyboard::instance()->Deactivate();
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
    QVERIFY(!keyboard->Active());
    type(edit_, u'q');
    QTest::keyClick(edit_, Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(keyboard->Active());
    type(edit_, u'q');
    // The toggle key itself types nothing.
    QCOMPARE(edit_->text(), u"ضqض"_qs);
}

void TestArabicKeyboard::keyPreviewSeesMappedPressOnce()
{
    form_->SetKeyPreview(true);
    QList<int> keys;
    form_->OnKeyDown = [&](int& k, Qt::KeyboardModifiers) { keys << k; };
    type(edit_, u'h');
    QCOMPARE(keys, QList<int>{'H'});
    QCOMPARE(edit_->text(), u"ا"_qs);
}

QTEST_MAIN(TestArabicKeyboard)
#include "tst_arabickeyboard.moc"
