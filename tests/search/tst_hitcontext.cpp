/*
 * Checks the text shown around a search hit: up to eight words on each side, flags telling whether
 * the chapter goes on beyond them, and the one-line, tooltip and description forms built from that
 * result. The inputs are mostly numbered words, so an expected side can be written as a range of
 * numbers. A separate table checks the wording of the hit count. The functions under test work on
 * plain strings, so no search is run here.
 */
#include "search/HitContext.h"
#include "search/SearchAllChapters.h"

#include <QTextDocument>
#include <QtTest>

using namespace qunut;

namespace {

// "ك0 ك1 ... ك<n-1>": words that tell where they stand.
QString words(int from, int to)
{
    // The range is half open: words(2, 4) gives ك2 and ك3 with one space between them, and equal
    // bounds give an empty string.
    QStringList out;
    for (int i = from; i < to; ++i)
        out << QStringLiteral("ك%1").arg(i);
    return out.join(u' ');
}

} // namespace

class TestHitContext : public QObject {
    Q_OBJECT

private slots:
    void context_data();
    void context();
    void toolTipAndDescription();
    void countText_data();
    void countText();
};

void TestHitContext::context_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hit");
    QTest::addColumn<int>("occurrence"); // which place of hit in text, from 0
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("moreBefore");
    QTest::addColumn<bool>("moreAfter");

    const QString twenty = words(0, 20);
    QTest::newRow("start of the chapter") << twenty << QStringLiteral("ك0") << 0 << QString()
                                          << QStringLiteral(" ") + words(1, 9) << false << true;
    // Eight words on each side: 2 to 9 before and 11 to 18 after. Words 0, 1 and 19 are left out,
    // hence both flags.
    QTest::newRow("middle") << twenty << QStringLiteral("ك10") << 0 << words(2, 10) + QStringLiteral(" ")
                            << QStringLiteral(" ") + words(11, 19) << true << true;
    QTest::newRow("end of the chapter") << twenty << QStringLiteral("ك19") << 0
                                        << words(11, 19) + QStringLiteral(" ") << QString() << true << false;
    // Two words stand on each side, so the whole chapter is shown and neither flag is set.
    QTest::newRow("fewer than eight words on each side")
        << words(0, 5) << QStringLiteral("ك2") << 0 << QStringLiteral("ك0 ك1 ") << QStringLiteral(" ك3 ك4")
        << false << false;
    // The break counts as the space between two words and shows as one.
    QTest::newRow("across a paragraph break, before")
        << words(0, 3) + QStringLiteral("\r\n") + words(3, 20) << QStringLiteral("ك3") << 0
        << QStringLiteral("ك0 ك1 ك2 ") << QStringLiteral(" ") + words(4, 12) << false << true;
    QTest::newRow("across a paragraph break, after")
        << words(0, 12) + QStringLiteral("\r\n\r\n") + words(12, 14) << QStringLiteral("ك11") << 0
        << words(3, 11) + QStringLiteral(" ") << QStringLiteral(" ك12 ك13") << true << false;
    // Double spaces, a vertical tab, a tab and a paragraph break each come out as one space.
    QTest::newRow("line breaks, tabs and runs of spaces")
        << QStringLiteral("ا  ب\u000Bج\tد   ") + QStringLiteral("هدف") + QStringLiteral(" \r\n  و")
        << QStringLiteral("هدف") << 0 << QStringLiteral("ا ب ج د ") << QStringLiteral(" و") << false << false;
    // A hit inside a word keeps the rest of that word beside it, and that word is not counted.
    QTest::newRow("hit inside a word")
        << words(0, 10) + QStringLiteral(" النورين ") + words(10, 20) << QStringLiteral("نور") << 0
        << words(2, 10) + QStringLiteral(" ال") << QStringLiteral("ين ") + words(10, 18) << true << true;
    QTest::newRow("the second of two places") << QStringLiteral("نور على نور") << QStringLiteral("نور") << 1
                                              << QStringLiteral("نور على ") << QString() << false << false;
    QTest::newRow("the chapter is the hit")
        << QStringLiteral("نور") << QStringLiteral("نور") << 0 << QString() << QString() << false << false;
}

void TestHitContext::context()
{
    QFETCH(QString, text);
    QFETCH(QString, hit);
    QFETCH(int, occurrence);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, moreBefore);
    QFETCH(bool, moreAfter);
    // Starting from -1 makes the first lookup begin at 0. For occurrence 1 of نور in "نور على نور"
    // the loop finds 0, then 8.
    qsizetype at = -1;
    for (int i = 0; i <= occurrence; ++i)
        at = text.indexOf(hit, at + 1);
    QVERIFY(at >= 0);

    const search::HitContext c = search::hitContext(text, int(at), int(hit.size()));
    QCOMPARE(c.before, before);
    QCOMPARE(c.hit, hit);
    QCOMPARE(c.after, after);
    QCOMPARE(c.moreBefore, moreBefore);
    QCOMPARE(c.moreAfter, moreAfter);

    // The one-line form: an ellipsis where the chapter goes on, the words as they stand.
    const QString line = search::hitContextText(c);
    // The ellipsis is tied to the flag in both directions: it must be there when the flag is set
    // and missing when it is not.
    QCOMPARE(line.startsWith(QStringLiteral("… ")), moreBefore);
    QCOMPARE(line.endsWith(QStringLiteral(" …")), moreAfter);
    QVERIFY(line.contains(before + hit + after));
    // Raw breaks or doubled spaces from the chapter would show up here, including one at the joint
    // between the hit and its sides.
    QVERIFY(!line.contains(u'\r') && !line.contains(u'\n') && !line.contains(QStringLiteral("  ")));
}

void TestHitContext::toolTipAndDescription()
{
    // The hit follows the markup characters directly within one word, so escaping and the bold tag
    // meet at the same spot.
    const QString text = words(0, 3) + QStringLiteral(" <b>&نور ") + words(3, 20);
    const int at = int(text.indexOf(QStringLiteral("نور")));
    const search::HitContext c = search::hitContext(text, at, 3);
    const QString title = QStringLiteral("الشرح");

    const QString tip = search::hitContextToolTip(c, title);
    // Qt widgets use this test to decide whether a tooltip is rendered as HTML or shown as plain
    // text.
    QVERIFY(Qt::mightBeRichText(tip));
    QVERIFY(tip.contains(QStringLiteral("dir=\"rtl\"")));
    // The hit alone is bold; the text's own angle brackets are text, not markup.
    QVERIFY(tip.contains(QStringLiteral("&lt;b&gt;&amp;<b>نور</b>")));
    QCOMPARE(tip.count(QStringLiteral("<b>")), 1);
    // Rendering the HTML and reading it back as plain text proves that escaping lost nothing and
    // that the title stands on a line of its own.
    QTextDocument shown;
    shown.setHtml(tip);
    QCOMPARE(shown.toPlainText(), search::hitContextText(c) + u'\n' + title);

    QCOMPARE(search::hitContextDescription(c, title), search::hitContextText(c) + u'\n' + title);
}

void TestHitContext::countText_data()
{
    QTest::addColumn<int>("hits");
    QTest::addColumn<bool>("truncated");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << false << QStringLiteral("0 نتيجة");
    QTest::newRow("one") << 1 << false << QStringLiteral("1 نتيجة");
    QTest::newRow("99") << 99 << false << QStringLiteral("99 نتيجة");
    // The same count appears in the next row with other wording, so the flag decides, not the
    // number.
    QTest::newRow("1000 exactly") << 1000 << false << QStringLiteral("1000 نتيجة");
    QTest::newRow("more than 1000") << 1000 << true
                                    << QStringLiteral("النتائج أكثر من 1000، وهذه أول 1000 نتيجة");
}

void TestHitContext::countText()
{
    QFETCH(int, hits);
    QFETCH(bool, truncated);
    QFETCH(QString, text);
    QCOMPARE(search::hitCountText(hits, truncated), text);
}

// QTextDocument needs a GUI application object, which this macro creates when Qt Gui is linked,
// unlike the guiless variant.
QTEST_MAIN(TestHitContext)
#include "tst_hitcontext.moc"
