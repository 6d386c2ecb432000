#include "search/HitContext.h"
#include "search/SearchAllChapters.h"

#include <QTextDocument>
#include <QtTest>

using namespace qunut;
using namespace Qt::Literals::StringLiterals;

namespace {

// "ك0 ك1 ... ك<n-1>": words that tell where they stand.
QString words(int from, int to)
{
    QStringList out;
    for (int i = from; i < to; ++i)
        out << u"ك%1"_s.arg(i);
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
    QTest::addColumn<int>("occurrence");   // which place of hit in text, from 0
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("moreBefore");
    QTest::addColumn<bool>("moreAfter");

    const QString twenty = words(0, 20);
    QTest::newRow("start of the chapter") << twenty << u"ك0"_s << 0 << QString() << u" "_s + words(1, 9)
                                          << false << true;
    QTest::newRow("middle") << twenty << u"ك10"_s << 0 << words(2, 10) + u" "_s << u" "_s + words(11, 19)
                            << true << true;
    QTest::newRow("end of the chapter") << twenty << u"ك19"_s << 0 << words(11, 19) + u" "_s << QString()
                                        << true << false;
    QTest::newRow("fewer than eight words on each side")
        << words(0, 5) << u"ك2"_s << 0 << u"ك0 ك1 "_s << u" ك3 ك4"_s << false << false;
    // The break counts as the space between two words and shows as one.
    QTest::newRow("across a paragraph break, before")
        << words(0, 3) + u"\r\n"_s + words(3, 20) << u"ك3"_s << 0 << u"ك0 ك1 ك2 "_s
        << u" "_s + words(4, 12) << false << true;
    QTest::newRow("across a paragraph break, after")
        << words(0, 12) + u"\r\n\r\n"_s + words(12, 14) << u"ك11"_s << 0 << words(3, 11) + u" "_s
        << u" ك12 ك13"_s << true << false;
    QTest::newRow("line breaks, tabs and runs of spaces")
        << u"ا  ب\u000Bج\tد   "_s + u"هدف"_s + u" \r\n  و"_s << u"هدف"_s << 0 << u"ا ب ج د "_s << u" و"_s
        << false << false;
    // A hit inside a word keeps the rest of that word beside it, and that word is not counted.
    QTest::newRow("hit inside a word")
        << words(0, 10) + u" النورين "_s + words(10, 20) << u"نور"_s << 0 << words(2, 10) + u" ال"_s
        << u"ين "_s + words(10, 18) << true << true;
    QTest::newRow("the second of two places")
        << u"نور على نور"_s << u"نور"_s << 1 << u"نور على "_s << QString() << false << false;
    QTest::newRow("the chapter is the hit") << u"نور"_s << u"نور"_s << 0 << QString() << QString() << false
                                             << false;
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
    QCOMPARE(line.startsWith(u"… "_s), moreBefore);
    QCOMPARE(line.endsWith(u" …"_s), moreAfter);
    QVERIFY(line.contains(before + hit + after));
    QVERIFY(!line.contains(u'\r') && !line.contains(u'\n') && !line.contains(u"  "_s));
}

void TestHitContext::toolTipAndDescription()
{
    const QString text = words(0, 3) + u" <b>&نور "_s + words(3, 20);
    const int at = int(text.indexOf(u"نور"_s));
    const search::HitContext c = search::hitContext(text, at, 3);
    const QString title = u"الشرح"_s;

    const QString tip = search::hitContextToolTip(c, title);
    QVERIFY(Qt::mightBeRichText(tip));
    QVERIFY(tip.contains(u"dir=\"rtl\""_s));
    // The hit alone is bold; the text's own angle brackets are text, not markup.
    QVERIFY(tip.contains(u"&lt;b&gt;&amp;<b>نور</b>"_s));
    QCOMPARE(tip.count(u"<b>"_s), 1);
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
    QTest::newRow("none") << 0 << false << u"0 نتيجة"_s;
    QTest::newRow("one") << 1 << false << u"1 نتيجة"_s;
    QTest::newRow("99") << 99 << false << u"99 نتيجة"_s;
    QTest::newRow("1000 exactly") << 1000 << false << u"1000 نتيجة"_s;
    QTest::newRow("more than 1000") << 1000 << true << search::TooManyResultsMessage.toString();
}

void TestHitContext::countText()
{
    QFETCH(int, hits);
    QFETCH(bool, truncated);
    QFETCH(QString, text);
    QCOMPARE(search::hitCountText(hits, truncated), text);
}

QTEST_MAIN(TestHitContext)
#include "tst_hitcontext.moc"
