/*
 * Tests where a word may be drawn out with a tatweel, how positions in the plain text and the
 * drawn text map to each other, and how justified right-to-left paragraphs are set. kashidaPlace
 * is tried on single words. The other tests build a document with proseDocument, which also lays
 * it out, then change it with Kashidas::justify or alignJustifiedRightToLeftLines and compare
 * text, line breaks or edges. A Kashidas object describes the one document it has changed, and
 * takeOut undoes that change.
 */
#include "content/fonts/EmbeddedFonts.h"
#include "textlayout/JustifiedLines.h"
#include "textlayout/Kashida.h"

#include <QAbstractTextDocumentLayout>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

using namespace qunut;

namespace {

// Words marked with | where the tatweel goes, or without one where none may.
struct Marked {
    // The word without its bar, and the index at which the tatweel would be inserted, or -1.
    QString word;
    int place;
};

// The bar's index in the marked text is also the place in the bare word, since only the characters
// before it count: "ab|c" gives "abc" and 2. Without a bar indexOf gives -1, which is what
// kashidaPlace has to return for such a word.
Marked unmark(const QString& marked)
{
    QString word = marked;
    const int place = int(word.indexOf(QLatin1Char('|')));
    word.remove(QLatin1Char('|'));
    return {word, place};
}

// A paragraph of the book's prose, long enough for a few justified lines at 300 px.
const QString Prose =
    QStringLiteral("وكان أهل العلم يقرؤون هذا الدعاء في صلاتهم ويعلمونه أبناءهم، ويشرحون معانيه للناس في "
                   "مجالسهم، فإذا فرغوا من الشرح ذكروا ما فيه من الأدب مع الله والثناء عليه وسؤاله الهداية "
                   "والعافية، ثم ختموا بالدعاء لمن حضر ولمن غاب من إخوانهم، وسألوا ربهم السداد والرشاد.");

std::unique_ptr<QTextDocument> proseDocument(const QString& text, qreal width)
{
    auto document = std::make_unique<QTextDocument>();
    // Without a margin the lines start at 0 and may use the whole width, so the tests can compare
    // with the width itself.
    document->setDocumentMargin(0);
    QFont font(QStringLiteral("Noto Naskh Arabic"));
    // Pixels, not points, so the breaks do not vary with the screen's resolution.
    font.setPixelSize(20);
    document->setDefaultFont(font);
    QTextCursor cursor(document.get());
    QTextBlockFormat format;
    format.setLayoutDirection(Qt::RightToLeft);
    format.setAlignment(Qt::AlignJustify);
    // Set while the document is still empty: the blocks that insertText makes at a paragraph
    // separator take over this format.
    cursor.setBlockFormat(format);
    cursor.insertText(text);
    // The width comes first; asking for the document size then forces the whole layout, so that
    // callers can read the lines at once.
    document->setTextWidth(width);
    (void)document->documentLayout()->documentSize();
    return document;
}

// Counted in characters of the plain text, without added tatweels, so that lines from before and
// after justify can be compared.
struct Line {
    int start;
    int length;
};

// A line's start is relative to its block, so the block's position is added before mapping. Both
// ends are mapped and then subtracted: a drawn line of 32 characters with 2 added tatweels has
// length 30. With an empty Kashidas the mapping changes nothing.
std::vector<Line> linesOf(const QTextDocument& document, const Kashidas& kashidas)
{
    std::vector<Line> lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int start = kashidas.toPlain(block.position() + line.textStart());
            const int end = kashidas.toPlain(block.position() + line.textStart() + line.textLength());
            lines.push_back({start, end - start});
        }
    }
    return lines;
}

// Where the line's glyphs start and end, as drawn.
std::pair<qreal, qreal> glyphSpan(const QTextLine& line)
{
    // Any glyph replaces these limits. A line without glyphs keeps them and so fails both margin
    // checks.
    qreal left = qInf();
    qreal right = -qInf();
    for (const QGlyphRun& run : line.glyphRuns()) {
        const QList<QPointF> positions = run.positions();
        // A position is a glyph's origin, so the right edge needs its advance added.
        const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(run.glyphIndexes());
        for (qsizetype i = 0; i < positions.size() && i < advances.size(); ++i) {
            left = qMin(left, positions[i].x());
            right = qMax(right, positions[i].x() + advances[i].x());
        }
    }
    return {left, right};
}

} // namespace

class TestKashida : public QObject {
    Q_OBJECT

private slots:
    // Runs before the first test, since breaks and widths depend on the fonts that are found.
    void initTestCase() { content::registerEmbeddedFonts(); }
    void placeInWord_data();
    void placeInWord();
    void positionsMapBothWays();
    void justifiedLinesKeepTheirBreaks_data();
    void justifiedLinesKeepTheirBreaks();
    void takeOutRestoresTheText();
    void otherBlocksKeepTheirAlignment();
    void justifiedLinesReachBothMargins_data();
    void justifiedLinesReachBothMargins();
};

void TestKashida::placeInWord_data()
{
    QTest::addColumn<QString>("marked");
    // After seen and sad first, wherever else the word could be drawn out.
    QTest::newRow("after seen") << QStringLiteral("مس|لم");
    QTest::newRow("after sad, not before final alef") << QStringLiteral("ص|لاة");
    QTest::newRow("after a tatweel written") << QStringLiteral("كبـ|ير");
    QTest::newRow("before final teh marbuta") << QStringLiteral("رحم|ة");
    QTest::newRow("before final heh") << QStringLiteral("علي|ه");
    QTest::newRow("before final dal") << QStringLiteral("محم|د");
    QTest::newRow("before final alef") << QStringLiteral("علم|ا");
    QTest::newRow("before final lam") << QStringLiteral("فع|ل");
    QTest::newRow("before a medial beh of final yeh") << QStringLiteral("ع|بي");
    QTest::newRow("before final waw") << QStringLiteral("دع|و");
    QTest::newRow("before any final letter") << QStringLiteral("قل|ب");
    QTest::newRow("the final of the first joined group") << QStringLiteral("يق|رؤون");
    QTest::newRow("the last of two alike") << QStringLiteral("سس|ل");
    // After the marks of the letter drawn out, never between a letter and its mark.
    QTest::newRow("after shadda and fatha") << QStringLiteral("محمّ|د");
    // The hidden character is the third of the word, and the place, 3, comes after it.
    QTest::newRow("after a hidden mark") << (QStringLiteral("عل") + QChar(0xFEFF) + QStringLiteral("|م"));
    // The bar goes in at 1, so the place is after the first letter and not inside the lam-alef
    // that follows.
    QTest::newRow("lam-alef is one sign") << QStringLiteral("سلام").insert(1, u'|');
    // From here on no row has a bar: -1 is expected.
    QTest::newRow("lam-alef alone") << QStringLiteral("لا");
    QTest::newRow("no join after non-joining letters") << QStringLiteral("دار");
    QTest::newRow("waw and reh") << QStringLiteral("ورد");
    QTest::newRow("the name of God") << QStringLiteral("الله");
    QTest::newRow("the name of God, vowelled") << QStringLiteral("لِلَّهِ");
    QTest::newRow("one letter") << QStringLiteral("و");
    QTest::newRow("digits") << QStringLiteral("١٢٣");
    QTest::newRow("latin") << QStringLiteral("word");
}

void TestKashida::placeInWord()
{
    QFETCH(QString, marked);
    const Marked m = unmark(marked);
    QCOMPARE(kashidaPlace(m.word), m.place);
}

void TestKashida::positionsMapBothWays()
{
    Kashidas kashidas;
    QVERIFY(kashidas.isEmpty());
    // With nothing added both mappings return the position they are given.
    for (int p = 0; p <= 8; ++p) {
        QCOMPARE(kashidas.toDrawn(p), p);
        QCOMPARE(kashidas.toPlain(p), p);
    }
    // Through justify, on prose whose words have places.
    auto prose = proseDocument(Prose, 300);
    // The rectangle covers the whole document, so all its lines come into question.
    kashidas.justify(*prose, QRectF(0, 0, 300, prose->size().height()));
    QVERIFY(kashidas.count() > 0);
    const QString drawn = prose->toPlainText();
    QCOMPARE(drawn.size(), Prose.size() + kashidas.count());
    QString plain;
    // Walks the drawn text and rebuilds the plain one, whose size so far is the index of the next
    // plain character. If the first tatweel is at drawn position 5, then drawn 6 belongs to plain
    // 5.
    for (int d = 0; d < drawn.size(); ++d) {
        if (kashidas.isAdded(d)) {
            QCOMPARE(drawn[d], QChar(Tatweel));
            continue;
        }
        // Each character of the text is drawn where toDrawn says, and maps back.
        QCOMPARE(kashidas.toDrawn(int(plain.size())), d);
        QCOMPARE(kashidas.toPlain(d), int(plain.size()));
        plain += drawn[d];
    }
    QCOMPARE(plain, Prose);
    // The position after the last character has to map too; linesOf uses such ends.
    QCOMPARE(kashidas.toPlain(int(drawn.size())), int(Prose.size()));
}

void TestKashida::justifiedLinesKeepTheirBreaks_data()
{
    QTest::addColumn<qreal>("width");
    QTest::newRow("narrow") << qreal(220);
    QTest::newRow("a measure") << qreal(400);
    QTest::newRow("wide") << qreal(700);
}

void TestKashida::justifiedLinesKeepTheirBreaks()
{
    QFETCH(qreal, width);
    // The prose twice, so that even the widest row has more than two lines.
    auto document = proseDocument(Prose + Prose, width);
    Kashidas kashidas;
    const std::vector<Line> before = linesOf(*document, kashidas);
    QVERIFY(before.size() > 2);
    kashidas.justify(*document, QRectF(0, 0, width, document->size().height()));
    QVERIFY(kashidas.count() > 0);
    const std::vector<Line> after = linesOf(*document, kashidas);
    // A line drawn out too far would push its last word down and change the breaks.
    QCOMPARE(after.size(), before.size());
    const QTextLayout* layout = document->begin().layout();
    for (size_t i = 0; i < before.size(); ++i) {
        QCOMPARE(after[i].start, before[i].start);
        QCOMPARE(after[i].length, before[i].length);
        const QTextLine line = layout->lineAt(int(i));
        // Lengthened, not past the measure.
        QVERIFY2(line.naturalTextWidth() <= width + 0.5, qPrintable(QString::number(i)));
    }
    // The paragraph's last line is set as written: no tatweel of ours in it.
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    // isAdded takes positions in the document, while textStart counts from the block.
    const int block = document->begin().position();
    for (int p = last.textStart(); p < last.textStart() + last.textLength(); ++p)
        QVERIFY(!kashidas.isAdded(block + p));
    // The joins took most of the slack: the justified lines' words stand nearer together.
    qreal slackBefore = 0;
    qreal slackAfter = 0;
    // An untouched copy of the same text and width. Its lines can be paired by index, as the
    // breaks were found equal above.
    auto plainDocument = proseDocument(Prose + Prose, width);
    const QTextLayout* plainLayout = plainDocument->begin().layout();
    // Leaves out the last line, which is not justified and would only add its empty rest to both
    // sums.
    for (int i = 0; i + 1 < layout->lineCount(); ++i) {
        slackBefore += width - plainLayout->lineAt(i).naturalTextWidth();
        slackAfter += width - layout->lineAt(i).naturalTextWidth();
    }
    // If the gaps add up to 100 pixels before, less than 50 may remain.
    QVERIFY2(slackAfter < slackBefore / 2,
             qPrintable(QStringLiteral("%1 of %2").arg(slackAfter).arg(slackBefore)));
}

void TestKashida::takeOutRestoresTheText()
{
    auto document = proseDocument(Prose, 300);
    Kashidas kashidas;
    kashidas.justify(*document, QRectF(0, 0, 300, document->size().height()));
    QVERIFY(kashidas.count() > 0);
    QVERIFY(document->toPlainText() != Prose);
    // Set once: a second pass over the same lines adds nothing.
    const int count = kashidas.count();
    kashidas.justify(*document, QRectF(0, 0, 300, document->size().height()));
    QCOMPARE(kashidas.count(), count);
    kashidas.takeOut(*document);
    QVERIFY(kashidas.isEmpty());
    QCOMPARE(document->toPlainText(), Prose);
    // And set again after.
    (void)document->documentLayout()->documentSize();
    // The same count as before shows that nothing of the removed tatweels lingers in the object.
    kashidas.justify(*document, QRectF(0, 0, 300, document->size().height()));
    QCOMPARE(kashidas.count(), count);
}

void TestKashida::otherBlocksKeepTheirAlignment()
{
    // Two paragraphs, set to both margins; then the first drawn out and set again.
    auto document = proseDocument(Prose + QChar(QChar::ParagraphSeparator) + Prose, 300);
    QCOMPARE(document->blockCount(), 2);
    alignJustifiedRightToLeftLines(*document);
    const QTextLayout* second = document->lastBlock().layout();
    std::vector<qreal> widths;
    widths.reserve(size_t(second->lineCount()));
    for (int i = 0; i < second->lineCount(); ++i)
        widths.push_back(second->lineAt(i).width());
    // Setting a line to both margins leaves it wider than the measure, which is how the test tells
    // such a line from one freshly laid out.
    QVERIFY(widths.front() > 300);
    Kashidas kashidas;
    const QRectF first = document->documentLayout()->blockBoundingRect(document->begin());
    // Only the upper half of the first paragraph, so the rectangle stays clear of the second.
    kashidas.justify(*document, first.adjusted(0, 0, 0, -first.height() / 2));
    QVERIFY(kashidas.count() > 0);
    // The second paragraph starts one past the first, for the separator. All the tatweels lie
    // before it, so it moves by their full count.
    QCOMPARE(kashidas.toDrawn(int(Prose.size()) + 1), int(Prose.size()) + 1 + kashidas.count());
    // The second call meets lines that are already set and must not widen them again.
    alignJustifiedRightToLeftLines(*document);
    // The second paragraph's lines were not laid out again: they stay as they were set.
    QCOMPARE(document->lastBlock().layout(), second);
    for (int i = 0; i < second->lineCount(); ++i)
        QCOMPARE(second->lineAt(i).width(), widths[size_t(i)]);
}

void TestKashida::justifiedLinesReachBothMargins_data()
{
    // The token follows every other word of the prose, so that some lines start with it; those
    // lines are the ones measured (all of them without a token). A line that starts with a
    // letter has its right edge where its first cursor is; one that starts with a number does
    // not.
    QTest::addColumn<QString>("token");
    QTest::newRow("Arabic words only") << QString();
    QTest::newRow("numbers") << QStringLiteral("1436");
    QTest::newRow("Latin words") << QStringLiteral("Qunut");
    QTest::newRow("brackets") << QStringLiteral("(\u0642\u0627\u0644)");
}

void TestKashida::justifiedLinesReachBothMargins()
{
    QFETCH(QString, token);
    constexpr qreal Width = 300;
    QStringList words = Prose.split(QLatin1Char(' '));
    if (!token.isEmpty()) {
        // Goes from the back, so that an insertion does not shift the indexes still to come, and
        // stops before 0, so that the text starts with a word. With six words i is 5, 3 and 1, and
        // the token lands before each of those words.
        for (qsizetype i = words.size() - 1; i > 0; i -= 2)
            words.insert(i, token);
    }
    const QString text = words.join(QLatin1Char(' '));
    auto document = proseDocument(text, Width);
    alignJustifiedRightToLeftLines(*document);
    const QTextLayout* layout = document->begin().layout();
    QVERIFY(layout->lineCount() > 3);
    int measured = 0;
    // The last line is left out, as it does not fill the measure.
    for (int i = 0; i + 1 < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        // The document is a single block starting at 0, so a line's start is also an index into
        // text.
        if (!token.isEmpty() && !text.mid(line.textStart()).startsWith(token))
            continue;
        ++measured;
        const auto [left, right] = glyphSpan(line);
        const QString where = QStringLiteral("line %1 from %2 to %3: %4")
                                  .arg(i)
                                  .arg(left)
                                  .arg(right)
                                  .arg(text.mid(line.textStart(), line.textLength()));
        // Half a pixel is allowed for rounding at either edge.
        QVERIFY2(qAbs(left) < 0.5, qPrintable(where));
        QVERIFY2(qAbs(right - Width) < 0.5, qPrintable(where));
    }
    // Without this a text in which no line starts with the token would pass unmeasured.
    QVERIFY(measured > 0);
}

QTEST_MAIN(TestKashida)
#include "tst_kashida.moc"
