#include "reader/rtf/TextFind.h"

#include <QRandomGenerator>
#include <QTest>

#include <optional>

using qunut::rtf::findText;
using qunut::rtf::Match;

class TestTextFind : public QObject {
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void searchLoopFindsNonOverlappingHits_data();
    void searchLoopFindsNonOverlappingHits();
    void sameHitsAsTryingEveryPlace_data();
    void sameHitsAsTryingEveryPlace();
};

void TestTextFind::rule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to"); // -1: the text's length
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    auto row = [](const char* name, const QString& text, const QString& needle, int from, int to, int start,
                  int length) { QTest::newRow(name) << text << needle << from << to << start << length; };
    const QString kitab = QStringLiteral("كتاب");
    // Latin text
    row("plain hit", QStringLiteral("Hello World"), QStringLiteral("World"), 0, -1, 6, 5);
    row("case-sensitive", QStringLiteral("Hello World"), QStringLiteral("world"), 0, -1, -1, 0);
    row("inside a word", QStringLiteral("unbelievable"), QStringLiteral("lie"), 0, -1, 4, 3);
    row("spaces are part of the needle", QStringLiteral("ab cab"), QStringLiteral(" ca"), 0, -1, 2, 3);
    row("across a paragraph break", QStringLiteral("a\r\nb"), QStringLiteral("a\r\nb"), 0, -1, 0, 4);
    row("first of two", QStringLiteral("xabxab"), QStringLiteral("ab"), 0, -1, 1, 2);
    row("from skips earlier hits", QStringLiteral("xabxab"), QStringLiteral("ab"), 2, -1, 4, 2);
    row("needle at the text's end", QStringLiteral("abc"), QStringLiteral("c"), 3, -1, -1, 0);
    row("hit must end inside the range", QStringLiteral("abcabc"), QStringLiteral("abc"), 1, 5, -1, 0);
    row("hit ending at the range end", QStringLiteral("abcabc"), QStringLiteral("abc"), 1, 6, 3, 3);
    row("range beyond the text is clamped", QStringLiteral("abc"), QStringLiteral("bc"), -5, 99, 1, 2);
    row("empty needle", QStringLiteral("abc"), QString(), 0, -1, -1, 0);
    row("needle longer than the text", QStringLiteral("ab"), QStringLiteral("abc"), 0, -1, -1, 0);
    // U+0000 is a letter like any other, not the mark of leading harakat
    row("needle starting with U+0000", QString::fromUtf16(u"ab\u0000cd", 5),
        QString::fromUtf16(u"\u0000cd", 3), 0, -1, 2, 3);
    row("U+0000 alone", QString::fromUtf16(u"ab\u0000cd", 5), QString::fromUtf16(u"\u0000", 1), 0, -1, 2, 1);
    row("U+0000 before a bare alef", QString::fromUtf16(u"x\u0000\u0623", 3),
        QString::fromUtf16(u"\u0000\u0627", 2), 0, -1, 1, 2);
    row("U+0000 absent", QStringLiteral("abcd"), QString::fromUtf16(u"\u0000c", 2), 0, -1, -1, 0);
    // tatweel
    row("tatweel in the text", QStringLiteral("كـتـاب"), kitab, 0, -1, 0, 6);
    row("tatweel in the needle", kitab, QStringLiteral("كـتـاب"), 0, -1, 0, 4);
    row("trailing tatweel is not part of the hit", QStringLiteral("كتابـ و"), kitab, 0, -1, 0, 4);
    row("haraka after a trailing tatweel is", QStringLiteral("كتابـٌـ و"), kitab, 0, -1, 0, 6);
    row("hit does not start on a tatweel", QStringLiteral("ـكتاب"), kitab, 0, -1, 1, 4);
    row("tatweel-only needle", kitab, QStringLiteral("ــ"), 0, -1, -1, 0);
    row("leading tatweel of the needle is not part of the hit", QStringLiteral("كـتاب"),
        QStringLiteral("ـتا"), 0, -1, 2, 2);
    // harakat
    row("harakat of the text passed over", QStringLiteral("كَتَبَ"), QStringLiteral("كتب"), 0, -1, 0, 6);
    row("haraka of the needle must be there", QStringLiteral("كتب"), QStringLiteral("كَتب"), 0, -1, -1, 0);
    row("haraka of the needle found", QStringLiteral("كَتَبَ"), QStringLiteral("كَتب"), 0, -1, 0, 6);
    row("other haraka does not do", QStringLiteral("كُتُب"), QStringLiteral("كَتب"), 0, -1, -1, 0);
    row("haraka at its place only", QStringLiteral("كتَب"), QStringLiteral("كَتب"), 0, -1, -1, 0);
    row("shadda among other harakat", QStringLiteral("ربَّنا"), QStringLiteral("ربّ"), 0, -1, 0, 4);
    row("needle harakat in another order", QStringLiteral("ربَّنا"), QStringLiteral("ربَّ"), 0, -1, 0, 4);
    row("tatweel between letter and haraka", QStringLiteral("بـَ"), QStringLiteral("بَ"), 0, -1, 0, 3);
    row("trailing harakat belong to the hit", QStringLiteral("بِسْمِ الله"), QStringLiteral("بسم"), 0, -1, 0, 6);
    row("hit does not start on a haraka", QStringLiteral("َب"), QStringLiteral("ب"), 0, -1, 1, 1);
    row("harakat-only needle", QStringLiteral("كَتَبَ"), QStringLiteral("َ"), 2, -1, 3, 1);
    row("harakat-only needle absent", QStringLiteral("كتب"), QStringLiteral("ّ"), 0, -1, -1, 0);
    // alef forms
    row("bare alef finds hamza above", QStringLiteral("أحمد"), QStringLiteral("احمد"), 0, -1, 0, 4);
    row("bare alef finds hamza below", QStringLiteral("إسلام"), QStringLiteral("اسلام"), 0, -1, 0, 5);
    row("bare alef finds madda", QStringLiteral("آمن"), QStringLiteral("امن"), 0, -1, 0, 3);
    row("bare alef inside a word", QStringLiteral("سأل"), QStringLiteral("سال"), 0, -1, 0, 3);
    row("hamza above only itself", QStringLiteral("احمد"), QStringLiteral("أحمد"), 0, -1, -1, 0);
    row("hamza above is not below", QStringLiteral("إحمد"), QStringLiteral("أحمد"), 0, -1, -1, 0);
    row("madda only itself", QStringLiteral("امن"), QStringLiteral("آمن"), 0, -1, -1, 0);
    row("hamza above only itself inside a word", QStringLiteral("سال"), QStringLiteral("سأل"), 0, -1, -1, 0);
    row("hamza below is not above inside a word", QStringLiteral("سأل"), QStringLiteral("سإل"), 0, -1, -1, 0);
    row("other letters never match an alef", QStringLiteral("باب"), QStringLiteral("بتب"), 0, -1, -1, 0);
    // U+0000, which a document's \'00 gives, is a letter like any other
    const QString nul(1, QChar(0));
    row("U+0000 inside the needle", QStringLiteral("ab") + nul + QStringLiteral("cd"),
        QStringLiteral("b") + nul + QStringLiteral("c"), 0, -1, 1, 3);
    row("U+0000 alone at the end", QStringLiteral("ab") + nul, nul, 0, -1, 2, 1);
    row("U+0000 is not a haraka", QStringLiteral("كَتب"), nul + QStringLiteral("كتب"), 0, -1, -1, 0);
}

void TestTextFind::rule()
{
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, start);
    QFETCH(int, length);
    const Match m = findText(text, needle, from, to < 0 ? int(text.size()) : to);
    QCOMPARE(m.start, start);
    QCOMPARE(m.length, length);
}

void TestTextFind::searchLoopFindsNonOverlappingHits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<QList<int>>("starts");
    QTest::newRow("run of four") << QStringLiteral("xaaaax") << QStringLiteral("aa") << QList<int> {1, 3};
    QTest::newRow("run of three") << QStringLiteral("xaaax") << QStringLiteral("aa") << QList<int> {1};
    QTest::newRow("harakat between hits")
        << QStringLiteral("مَنْ مِنْ") << QStringLiteral("من") << QList<int> {0, 5};
    QTest::newRow("none") << QStringLiteral("abc") << QStringLiteral("d") << QList<int> {};
}

void TestTextFind::searchLoopFindsNonOverlappingHits()
{
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(QList<int>, starts);
    // As the search runs it: each find starts where the previous hit ends.
    QList<int> found;
    int from = 0;
    for (;;) {
        const Match m = findText(text, needle, from, int(text.size()));
        if (m.start < 0)
            break;
        QVERIFY(m.length > 0);
        found << m.start;
        from = m.start + m.length;
    }
    QCOMPARE(found, starts);
}

namespace {

bool isHaraka(QChar c)
{
    return c.unicode() >= 0x064B && c.unicode() <= 0x0652;
}
bool isTatweel(QChar c)
{
    return c.unicode() == 0x0640;
}
bool isAlefForm(QChar c)
{
    return c == QChar(0x0627) || c == QChar(0x0622) || c == QChar(0x0623) || c == QChar(0x0625);
}

// The rule tried at every place in turn, the slow and obvious way: the oracle for the finder,
// which jumps between the places where a match can start.
std::optional<int> matchEnd(const QString& text, const QString& needle, int s, int to)
{
    QString n = needle;
    n.remove(QChar(0x0640));
    int t = s;
    int i = 0;
    if (isHaraka(n[0])) {
        // Leading harakat: the hit starts at one of them in the text.
        QString leading;
        for (int j = 0; j < n.size() && isHaraka(n[j]); ++j)
            leading += n[j];
        if (t >= to || !leading.contains(text[t]))
            return std::nullopt;
    } else {
        if (t >= to || isHaraka(text[t]) || isTatweel(text[t]))
            return std::nullopt;
    }
    while (i < n.size()) {
        if (!isHaraka(n[i])) {
            if (t >= to || isHaraka(text[t]) || isTatweel(text[t]))
                return std::nullopt;
            const bool same = n[i] == text[t] || (n[i] == QChar(0x0627) && isAlefForm(text[t]));
            if (!same)
                return std::nullopt;
            ++t;
            ++i;
        }
        // The needle's harakat after this letter, all among the text's marks here.
        QString marks;
        while (t < to && (isHaraka(text[t]) || isTatweel(text[t])))
            marks += text[t++];
        while (i < n.size() && isHaraka(n[i])) {
            if (!marks.contains(n[i]))
                return std::nullopt;
            ++i;
        }
    }
    while (t > s && isTatweel(text[t - 1]))
        --t;
    return t;
}

Match slowFind(const QString& text, const QString& needle, int from, int to)
{
    QString n = needle;
    n.remove(QChar(0x0640));
    if (n.isEmpty())
        return {};
    for (int s = from; s < to; ++s) {
        if (const std::optional<int> end = matchEnd(text, n, s, to))
            return Match {s, *end - s};
    }
    return {};
}

} // namespace

void TestTextFind::sameHitsAsTryingEveryPlace_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 8; ++seed)
        QTest::addRow("seed %u", seed) << seed;
}

// Random texts over a few letters, every alef form, tatweel and harakat, with needles cut from
// them and changed: every hit of the search loop, and hits inside narrower ranges, as the oracle.
void TestTextFind::sameHitsAsTryingEveryPlace()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    const QString alphabet =
        QStringLiteral("\u0627\u0623\u0625\u0622\u0644\u062F\u0639\u0621\u0640\u064E\u0651\u064F\u0650 ");
    auto pick = [&]() { return alphabet[int(random.bounded(quint32(alphabet.size())))]; };
    for (int round = 0; round < 300; ++round) {
        QString text;
        const int length = 20 + int(random.bounded(180u));
        for (int i = 0; i < length; ++i)
            text += pick();
        const int at = int(random.bounded(quint32(length)));
        QString needle = text.mid(at, 1 + int(random.bounded(6u)));
        switch (random.bounded(4u)) {
        case 0: needle.remove(QChar(0x064E)); break; // fewer harakat
        case 1: needle.insert(int(random.bounded(quint32(needle.size() + 1))), pick()); break;
        case 2: needle.replace(QChar(0x0623), QChar(0x0627)); break; // bare alef
        default: break;
        }
        int from = 0;
        for (;;) {
            const Match expected = slowFind(text, needle, from, int(text.size()));
            const Match m = findText(text, needle, from, int(text.size()));
            if (m.start != expected.start || m.length != expected.length)
                QFAIL(qPrintable(QStringLiteral("text %1, needle %2, from %3: %4+%5, expected %6+%7")
                                     .arg(text, needle)
                                     .arg(from)
                                     .arg(m.start)
                                     .arg(m.length)
                                     .arg(expected.start)
                                     .arg(expected.length)));
            if (m.start < 0 || m.length <= 0)
                break;
            from = m.start + m.length;
        }
        const int a = int(random.bounded(quint32(length)));
        const int b = a + int(random.bounded(quint32(length - a + 1)));
        const Match expected = slowFind(text, needle, a, b);
        const Match m = findText(text, needle, a, b);
        QCOMPARE(m.start, expected.start);
        QCOMPARE(m.length, expected.length);
    }
}

QTEST_GUILESS_MAIN(TestTextFind)
#include "tst_textfind.moc"
