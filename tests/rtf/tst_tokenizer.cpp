/*
 * Runs the RTF tokenizer over short inputs and compares what it reports with expected token lists.
 * tokenize connects a Recorder to a Tokenizer, and the Recorder turns callbacks into strings that
 * the tests join with spaces. The same inputs go through byte mode and run mode, whose text must
 * agree. Further tests cover the limits on words and parameters, and skipping a group from inside
 * a callback.
 */
#include "core/Error.h"
#include "reader/rtf/Tokenizer.h"

#include <QRegularExpression>
#include <QTest>

using qunut::rtf::ControlWord;
using qunut::rtf::TextRun;
using qunut::rtf::Tokenizer;

namespace {

// Writes each token as the test reads it: { } \word \word=N \sym 'hh 'none text:x.
class Recorder {
public:
    explicit Recorder(bool runs) : runs_(runs) {}

    QStringList tokens;
    // Has to be set before run when skipAfterOpen is on, because controlWord calls through it.
    Tokenizer* tokenizer = nullptr;
    bool skipAfterOpen = false; // skip every group that starts with \skip

    void openGroup() { tokens << QStringLiteral("{"); }
    void closeGroup() { tokens << QStringLiteral("}"); }
    void controlWord(const ControlWord& w)
    {
        QString t = QLatin1Char('\\') + QLatin1String(w.word.data(), qsizetype(w.word.size()));
        // Without this test a bare \b and an explicit \b0 would be recorded alike.
        if (w.hasParam)
            t += QLatin1Char('=') + QString::number(w.param);
        tokens << t;
        // skipGroup is called while run is still delivering this word, so it moves the position
        // from which run continues. The skipped group's closing brace is therefore not recorded.
        // The argument 8 is the nesting depth allowed.
        if (skipAfterOpen && w.word == "skip")
            tokens << (tokenizer->skipGroup(8) ? QStringLiteral("skipped") : QStringLiteral("ran out"));
    }
    void controlSymbol(unsigned char c) { tokens << QStringLiteral("\\") + QLatin1Char(char(c)); }
    void hexByte(int value)
    {
        // A negative value means that no hex digit followed. Otherwise two digits are written, so
        // 12 becomes '0c.
        tokens << (value < 0 ? QStringLiteral("'none")
                             : QStringLiteral("'%1").arg(value, 2, 16, QLatin1Char('0')));
    }
    void textByte(unsigned char c) { text(c); }
    bool takesTextRun() const { return runs_; }
    void textRun(TextRun& run)
    {
        run.forEach([this](unsigned char c) { text(c); });
    }

private:
    // Adjacent characters join the last text token, and any other token in between starts a new
    // one. Expected strings thus do not depend on how many callbacks delivered the text.
    void text(unsigned char c)
    {
        if (!tokens.isEmpty() && tokens.back().startsWith(u"text:"))
            tokens.back() += QLatin1Char(char(c));
        else
            tokens << QStringLiteral("text:") + QLatin1Char(char(c));
    }
    bool runs_;
};

QStringList tokenize(const QByteArray& rtf, bool runs, bool skip = false)
{
    Recorder r(runs);
    Tokenizer t(rtf);
    r.tokenizer = &t;
    r.skipAfterOpen = skip;
    t.run(r);
    return r.tokens;
}

} // namespace

class TestTokenizer : public QObject {
    Q_OBJECT

private slots:
    void tokens_data();
    void tokens();
    void limits_data();
    void limits();
    void skipGroup_data();
    void skipGroup();
};

void TestTokenizer::tokens_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected"); // the tokens, one space apart
    // The input is a C string, so a row cannot contain a zero byte.
    auto row = [](const char* name, const char* rtf, const char* expected) {
        QTest::newRow(name) << QByteArray(rtf) << QString::fromLatin1(expected);
    };
    row("groups and a word", "{\\b x}", "{ \\b text:x }");
    row("parameter, the space after it eaten", "\\fs24 a", "\\fs=24 text:a");
    row("negative parameter", "\\li-720x", "\\li=-720 text:x");
    // The minus counts as a sign only with a digit after it. Otherwise it stays in the text.
    row("a lone minus is no parameter", "\\li-x", "\\li text:-x");
    // Ten digits are still accepted and clamped to the largest int. An eleventh digit is an error,
    // as the limits test shows.
    row("parameter clamped to 32 bits", "\\fs9999999999 ", "\\fs=2147483647");
    row("symbols", "\\{\\}\\\\\\~\\*", "\\{ \\} \\\\ \\~ \\*");
    row("hex escape", "\\'c7", "'c7");
    row("hex escape with one digit", "\\'c", "'0c");
    row("hex escape without digits", "\\'zz", "'none text:zz");
    row("raw line ends mean nothing", "a\r\nb\rc\nd", "text:abcd");
    row("control bytes come as text bytes", "a\tb", "text:a\tb");
    row("bin payload stepped over, braces and all", "\\bin4 {}\\{x}", "\\bin=4 text:x }");
    row("bin longer than the input", "\\bin99 abc", "\\bin=99");
    row("backslash at the end", "a\\", "text:a");
}

// Byte by byte and in runs, the tokens are the same but for how text is cut: runs join what
// bytes, escapes and line ends split, and keep only the characters that are text.
void TestTokenizer::tokens()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QCOMPARE(tokenize(rtf, false).join(QLatin1Char(' ')), expected);

    QStringList runs = tokenize(rtf, true);
    QString runText;
    for (const QString& t : std::as_const(runs))
        runText += t.startsWith(u"text:") ? t.mid(5) : QString();
    // Rebuilds from byte mode the text that runs should give: hex escapes become characters, while
    // 'none adds nothing because it carries no byte.
    QString byteText;
    for (const QString& t : tokenize(rtf, false)) {
        if (t.startsWith(u"text:"))
            byteText += t.mid(5);
        else if (t.startsWith(u"'") && t != u"'none")
            byteText += QChar(t.mid(1).toInt(nullptr, 16));
    }
    // Escaped control characters other than the tab are not text.
    const QRegularExpression control(QStringLiteral("[\\x00-\\x08\\x0a-\\x1f]"));
    // Both sides are filtered alike. For example, \'c yields 0x0c in byte mode, which runs may
    // leave out, so it must not count as a difference.
    QCOMPARE(runText.remove(control), byteText.remove(control));
}

void TestTokenizer::limits_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<bool>("fails");
    QTest::newRow("word of 32 letters") << "\\" + QByteArray(32, 'a') << false;
    QTest::newRow("word of 33 letters") << "\\" + QByteArray(33, 'a') << true;
    QTest::newRow("parameter of ten digits") << QByteArray("\\fs1234567890") << false;
    QTest::newRow("parameter of eleven digits") << QByteArray("\\fs12345678901") << true;
}

void TestTokenizer::limits()
{
    QFETCH(QByteArray, rtf);
    QFETCH(bool, fails);
    // Both outcomes are checked: returning normally is wrong for a row that should fail, and
    // throwing is wrong for one that should not. An exception of another type is not caught here.
    try {
        tokenize(rtf, false);
        QVERIFY(!fails);
    } catch (const qunut::Error& e) {
        QVERIFY(fails);
        QCOMPARE(e.text(), QStringLiteral("Failed to Load Stream"));
    }
}

void TestTokenizer::skipGroup_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");
    // The escaped brace does not close the group. The skip ends at the brace after c, leaving only
    // d.
    QTest::newRow("nested groups") << QByteArray("{\\skip {a{b}}\\}c}d")
                                   << QStringLiteral("{ \\skip skipped text:d");
    // The two payload braces are stepped over by count, so the group ends at the brace after x.
    QTest::newRow("braces in a bin payload")
        << QByteArray("{\\skip \\bin2 }}x}y") << QStringLiteral("{ \\skip skipped text:y");
    // Input that ends inside the group makes skipGroup return false rather than throw.
    QTest::newRow("unterminated") << QByteArray("{\\skip {a") << QStringLiteral("{ \\skip ran out");
}

void TestTokenizer::skipGroup()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QCOMPARE(tokenize(rtf, false, true).join(QLatin1Char(' ')), expected);
    // Nesting past the depth the caller allows fails.
    QVERIFY_THROWS_EXCEPTION(qunut::Error, tokenize("{\\skip " + QByteArray(8, '{'), false, true));
}

// No application object is created, as the tests use only plain Qt value classes and the
// tokenizer.
QTEST_APPLESS_MAIN(TestTokenizer)
#include "tst_tokenizer.moc"
