#include "core/Error.h"
#include "reader/rtf/CodePages.h"
#include "reader/rtf/RtfReader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

using namespace qunut::rtf;

namespace {

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QString corpus(const QString& relative)
{
    return QStringLiteral(QUNUT_CORPUS_DIR "/") + relative;
}

// The real-world corpus lives outside the repository and is optional; the project's own
// robustness fixtures are always there.
bool haveCorpus()
{
    return QDir(QStringLiteral(QUNUT_CORPUS_DIR)).exists();
}

QString robustness(const QString& name)
{
    return QStringLiteral(QUNUT_FIXTURES_DIR "/robustness/") + name;
}

// What every document the reader produces must satisfy, whatever its source: paragraphs joined
// by CR LF give the text, and runs cover each paragraph in order without gaps.
void checkInvariants(const RichDocument& doc)
{
    QVERIFY(doc.paragraphCount() >= 1);
    QString joined;
    for (int i = 0; i < doc.paragraphCount(); ++i) {
        const Paragraph p = doc.paragraph(i);
        if (i > 0)
            joined += QStringLiteral("\r\n");
        joined += p.text;
        QVERIFY(!p.runs.empty());
        QVERIFY(int(p.runs.size()) <= MaxRunsPerParagraph);
        int at = 0;
        for (size_t k = 0; k < p.runs.size(); ++k) {
            const Run& r = p.runs[k];
            QCOMPARE(r.start, at);
            QVERIFY(r.length > 0 || p.runs.size() == 1);
            // Neighbouring runs of one format are one run.
            QVERIFY(k == 0 || !(p.runs[k - 1].format == r.format));
            at += r.length;
        }
        QCOMPARE(at, int(p.text.size()));
        QVERIFY(!p.text.contains(QLatin1Char('\r')) && !p.text.contains(QLatin1Char('\n')));
    }
    QCOMPARE(doc.text(), joined);
}

} // namespace

class TestRtfReader : public QObject {
    Q_OBJECT

private slots:
    void chapters_data();
    void chapters();
    void filesLoadOrFailCleanly_data();
    void filesLoadOrFailCleanly();
    void filesKnownText_data();
    void filesKnownText();
    void rightToLeftParagraphFromCorpus();
    void text_data();
    void text();
    void characterFormats();
    void paragraphAndPageProperties();
    void hostile_data();
    void hostile();
    void smallFaults_data();
    void smallFaults();
    void lengthsHeldInRange();
    void runsPerParagraphBounded_data();
    void runsPerParagraphBounded();
    void manyParagraphs();
    void appendedParagraphs();
    void notRtfFallsBackToPlainText_data();
    void notRtfFallsBackToPlainText();
    void codePageTablesMatchSystemDecoder_data();
    void codePageTablesMatchSystemDecoder();
};

void TestRtfReader::chapters_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QList<int>>("margins"); // left, right, top, bottom
    for (int n = 1; n <= 10; ++n) {
        // Chapter 10 alone sets its margins; the others keep RTF's defaults.
        const QList<int> margins =
            n == 10 ? QList<int> {1152, 1152, 899, 1079} : QList<int> {1800, 1800, 1440, 1440};
        QTest::newRow(qPrintable(QStringLiteral("trial%1").arg(n)))
            << QStringLiteral(QUNUT_CHAPTERS_DIR "/trial%1.rtf").arg(n) << margins;
    }
}

void TestRtfReader::chapters()
{
    QFETCH(QString, path);
    QFETCH(QList<int>, margins);
    const QByteArray data = readBytes(path);
    QVERIFY2(!data.isEmpty(), qPrintable(path));
    const RichDocument doc = readRtf(data);
    checkInvariants(doc);

    QCOMPARE(doc.page.paperWidth, 11906);
    QCOMPARE(doc.page.paperHeight, 16838);
    QVERIFY(doc.page.rtlSection);
    QCOMPARE(
        (QList<int> {doc.page.marginLeft, doc.page.marginRight, doc.page.marginTop, doc.page.marginBottom}),
        margins);

    // Every chapter opens with a centred right-to-left paragraph, and all its paragraphs with
    // text are right-to-left.
    QVERIFY(doc.paragraphCount() > 2);
    QCOMPARE(doc.paragraphs().front().align, Align::Center);
    QVERIFY(!doc.paragraphs().front().text.isEmpty());
    int bold = 0;
    for (const Paragraph& p : doc.paragraphs()) {
        if (p.text.isEmpty())
            continue;
        QVERIFY(p.rtl);
        QVERIFY(p.align != Align::Left);
        for (const Run& r : p.runs) {
            // Font 28 is "Simplified Arabic", charset 178; text is at 14 or 11 points.
            QCOMPARE(r.format.fontName, QStringLiteral("Simplified Arabic"));
            QCOMPARE(r.format.fontCharset, 178);
            QVERIFY2(r.format.halfPoints == 28 || r.format.halfPoints == 22,
                     qPrintable(QString::number(r.format.halfPoints)));
            if (r.format.hasColor)
                QCOMPARE(r.format.color, Rgb(0xFF000080)); // colour 9
            bold += r.format.bold ? 1 : 0;
        }
    }
    QVERIFY(bold > 0);

    // All text came from code page 1256 escapes: every character maps back into it, and no
    // piece of RTF syntax leaked into the text.
    QStringEncoder encoder("windows-1256");
    QVERIFY(encoder.isValid());
    const QByteArray bytes = encoder.encode(doc.text());
    QVERIFY(!encoder.hasError());
    QVERIFY(!doc.text().contains(QLatin1Char('\\')));
    QVERIFY(!doc.text().contains(QLatin1Char('{')));
    QVERIFY(!doc.text().contains(QChar(0xFFFD)));
    Q_UNUSED(bytes);
}

void TestRtfReader::filesLoadOrFailCleanly_data()
{
    QTest::addColumn<QString>("path");
    const QDir own(robustness(QString()));
    const QStringList ownFiles = own.entryList({QStringLiteral("*.rtf")}, QDir::Files);
    QVERIFY(!ownFiles.isEmpty());
    for (const QString& name : ownFiles)
        QTest::newRow(qPrintable(QStringLiteral("own/") + name)) << own.filePath(name);
    if (!haveCorpus())
        return;
    const QString dir = QStringLiteral(QUNUT_CORPUS_DIR);
    QDirIterator it(dir, {QStringLiteral("*.rtf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QTest::newRow(qPrintable(QDir(dir).relativeFilePath(path))) << path;
    }
}

void TestRtfReader::filesLoadOrFailCleanly()
{
    QFETCH(QString, path);
    const QByteArray data = readBytes(path);
    QVERIFY(!data.isEmpty());
    try {
        checkInvariants(readRtf(data));
    } catch (const qunut::Error& e) {
        QCOMPARE(e.text(), QStringLiteral("Failed to Load Stream"));
    }
    // The load itself never fails on these: what is not RTF is read as text.
    checkInvariants(readDocument(data));
}

void TestRtfReader::filesKnownText_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    auto own = [](const char* name, const char* file, const QString& expected) {
        QTest::newRow(name) << robustness(QString::fromLatin1(file)) << expected;
    };
    own("six code pages by font charset", "code-pages.rtf",
        QStringLiteral("\u00E9 \u0627\u0644\u0633\u0644\u0627\u0645 \u05E9\u05DC\u05D5\u05DD \u03B1 "
                       "\u0414\u0430 \u3042\r\n"));
    own("surrogates and uc skips", "unicode-surrogates.rtf",
        QStringLiteral("pair\U0001F4A9 lone\uFFFDxlow\uFFFDyskip\u0627d\r\n"));
    own("font 2999 of 3000, then a charset-178 font", "many-fonts.rtf", QStringLiteral("after\u0627\r\n"));
    own("nesting near the limit", "nesting-near-limit.rtf", QStringLiteral("deep end"));
    own("huge parameters are clamped", "huge-parameters.rtf", QStringLiteral("bigwide\uFFFD\r\n"));
    own("bin payloads stepped over", "bin-payload.rtf", QStringLiteral("abc\r\n"));
    own("bin longer than the input", "bin-longer-than-input.rtf", QStringLiteral("before"));
    own("truncated in a hex escape", "truncated.rtf", QStringLiteral("\u0627\u0644\u0644\u0647 \u0627"));
    if (!haveCorpus())
        return;
    auto row = [](const char* name, const char* file, const QString& expected) {
        QTest::newRow(name) << corpus(QString::fromLatin1(file)) << expected;
    };
    row("cp1250 Polish", "apache-tika/testRTFWindowsCodepage1250.rtf",
        QStringLiteral("zażółć gęślą jaźń\r\nZAŻÓŁĆ GĘŚLĄ JAŹŃ"));
    row("cp1250 Czech, Word 2010", "apache-tika/testRTFWord2010CzechCharacters.rtf",
        QStringLiteral("Článek týdne\r\nČást svitku s textem Knihy Izajáš"));
    row("cp1250 Czech, WordPad", "apache-tika/testRTFWordPadCzechCharacters.rtf",
        QStringLiteral("Svitky od Mrtvého moře jsou starověké židovské náboženské texty"));
    row("cp1251 bytes", "joshy-striprtf/bytes.rtf", QStringLiteral("УХВАЛА\r\n"));
    row("cp1251 spaced", "erdomke-RtfPipe/Issue34.rtf", QStringLiteral("У Х В А Л А"));
    row("cp1251 braces", "apache-tika/testRTFWithCurlyBraces.rtf",
        QStringLiteral("{ some text inside curly brackets }"));
    row("cp1253 font next to cp1252", "joniles-rtfparserkit/testGreekEncoding.rtf",
        QStringLiteral("Unicode €Ω"));
    row("cp932 ansicpg", "apache-tika/testRTF-ms932.rtf",
        QStringLiteral("Hello\r\nこんにちは\r\nTest\r\nテスト"));
    row("cp932 font charset", "apache-tika/testRTFJapanese.rtf", QStringLiteral("ゾルゲと尾崎、淡々と最期"));
    row("cp932 single and double byte", "tbluemel-rtf.js/japanese-single-double-byte/source.rtf",
        QStringLiteral("Single-byte Katakana input mode （半角カタカナ）"));
    row("cp936", "joshy-striprtf/issue_11.rtf", QStringLiteral("测试"));
    row("surrogate pair", "tbluemel-rtf.js/pile-of-poo/source.rtf",
        QStringLiteral("Iñtërnâtiônàlizætiøn☃\U0001F4A9"));
    row("astral Gothic", "apache-tika/testRTFUnicodeGothic.rtf",
        QStringLiteral("\U00010332\U0001033F\U00010344\U00010339\U00010343\U0001033A"));
    row("unpaired surrogates", "apache-tika/testRTFInvalidUnicode.rtf",
        QStringLiteral("Unpaired hi \uFFFD here Unpaired lo \uFFFD here Mismatched pair \uFFFD\uFFFD here"));
    row("uc fallback counts escapes", "apache-tika/testRTFUnicodeUCNControlWordCharacterDoubling.rtf",
        QStringLiteral("0 年 abc 念"));
    row("control symbols", "joshy-striprtf/specialchars.rtf",
        QStringLiteral("non\u00A0breaking\u00A0spaces. Optional hyphenfoo. Non breaking hyphen\u2011foo."));
    row("unicode", "joniles-rtfparserkit/testUnicode.rtf",
        QStringLiteral("Johann Strauß\r\nBelgië\tRené Magritte"));
    row("upr takes the unicode part", "joniles-rtfparserkit/testUpr.rtf",
        QStringLiteral("TEST\r\nEnd User License Agreement\r\n"));
    row("table cells", "apache-tika/testRTFTableCellSeparation.rtf", QStringLiteral("a\tb\r\nc\td\r\n"));
    row("text after the closing brace", "erdomke-RtfPipe/RtfParserTest_fail_1.rtf",
        QStringLiteral("Hello world in {RTF}…\r\n\r\n"));
    row("unterminated group", "erdomke-RtfPipe/RtfParserTest_fail_3.rtf",
        QStringLiteral("Hello world in {RTF}…"));
    row("fields show their result", "apache-tika/testRTFVarious.rtf", QStringLiteral("This is a hyperlink"));
}

void TestRtfReader::filesKnownText()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    const QByteArray data = readBytes(file);
    QVERIFY2(!data.isEmpty(), qPrintable(file));
    const RichDocument doc = readRtf(data);
    QVERIFY2(doc.text().contains(expected), qPrintable(doc.text().left(400)));
}

void TestRtfReader::rightToLeftParagraphFromCorpus()
{
    const QByteArray data = readBytes(corpus(QStringLiteral("libreoffice-core/tdf126309.rtf")));
    if (data.isEmpty())
        QSKIP("corpus file not present");
    const RichDocument doc = readRtf(data);
    checkInvariants(doc);
    QCOMPARE(doc.text(), QStringLiteral("1\r\n"));
    QVERIFY(doc.paragraphs().front().rtl);
    QCOMPARE(doc.paragraphs().front().align, Align::Right);
    QVERIFY(doc.paragraphs().front().runs.front().format.rtl);
}

void TestRtfReader::text_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");
    auto row = [](const char* name, const char* rtf, const QString& expected) {
        QTest::newRow(name) << QByteArray(rtf) << expected;
    };
    row("empty document", "{\\rtf1}", QString());
    row("each par gives CR LF", "{\\rtf1 a\\par b\\par}", QStringLiteral("a\r\nb\r\n"));
    row("text after the last par", "{\\rtf1 a\\par b}", QStringLiteral("a\r\nb"));
    row("line ends in the source are not text", "{\\rtf1 a\r\nb\nc}", QStringLiteral("abc"));
    row("backslash line end is a par", "{\\rtf1 a\\\nb}", QStringLiteral("a\r\nb"));
    row("space after a word is its delimiter", "{\\rtf1 \\b bold\\b0  x}", QStringLiteral("bold x"));
    row("tab and line", "{\\rtf1 a\\tab b\\line c}", QStringLiteral("a\tb\u000Bc"));
    row("control symbols", "{\\rtf1 a\\~b\\-c\\_d\\{\\}\\\\}", QStringLiteral("a\u00A0bc\u2011d{}\\"));
    row("typographic words", "{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}",
        QStringLiteral("\u2014\u2013\u2022\u2018\u2019\u201C\u201D"));
    row("ansicpg 1256", "{\\rtf1\\ansi\\ansicpg1256 \\'c7\\'e1\\'d3\\'e1\\'c7\\'e3}",
        QStringLiteral("السلام"));
    row("ansicpg 874 Thai", "{\\rtf1\\ansi\\ansicpg874 \\'a1\\'d2\\'c3}", QStringLiteral("การ"));
    row("font charset 177 Hebrew",
        "{\\rtf1\\ansi{\\fonttbl{\\f1\\fcharset177 David;}}\\f1 \\'f9\\'ec\\'e5\\'ed}",
        QStringLiteral("שלום"));
    row("font charset over ansicpg",
        "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fcharset0 A;}{\\f1\\fcharset178 B;}}\\f0\\'c7\\f1\\'c7}",
        QStringLiteral("Çا"));
    row("raw high byte uses the code page", "{\\rtf1\\ansi\\ansicpg1256 \xc7}", QStringLiteral("ا"));
    row("DBCS pair", "{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0}", QStringLiteral("あ"));
    row("DBCS lead with a literal trail", "{\\rtf1\\ansi\\ansicpg932 \\'83X}", QStringLiteral("ス"));
    row("u with default fallback", "{\\rtf1 \\u1575?b}", QStringLiteral("اb"));
    row("uc0", "{\\rtf1\\uc0 \\u1575 b}", QStringLiteral("اb"));
    row("uc2 counts an escape as one", "{\\rtf1\\uc2 \\u1575\\'3f\\'3fb}", QStringLiteral("اb"));
    row("fallback ends at a brace", "{\\rtf1\\uc3 {\\u1575 a}b}", QStringLiteral("اb"));
    row("uc is scoped to its group", "{\\rtf1 {\\uc0 \\u1575}\\u1576 xy}", QStringLiteral("ابy"));
    row("negative u", "{\\rtf1 \\u-1472?}", QString(QChar(0xFA40)));
    row("surrogate pair", "{\\rtf1 \\u-10179?\\u-9047?}", QStringLiteral("\U0001F4A9"));
    row("lone low surrogate", "{\\rtf1 \\u-9047?x}", QStringLiteral("\uFFFDx"));
    row("lone high surrogate", "{\\rtf1 \\u-10179?x}", QStringLiteral("\uFFFDx"));
    row("bin payload with braces", "{\\rtf1 a{\\*\\blob\\bin4 }}{{}c}", QStringLiteral("ac"));
    row("bin in text", "{\\rtf1 a\\bin3 {}}b}", QStringLiteral("ab"));
    row("optional destination skipped", "{\\rtf1 a{\\*\\unknownthing b{c}d}e}", QStringLiteral("ae"));
    row("unknown destination without star is text", "{\\rtf1 a{\\unknownthing b}c}", QStringLiteral("abc"));
    row("info, stylesheet and font table are not text",
        "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}x}",
        QStringLiteral("x"));
    row("field shows its result", "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"u\"}{\\fldrslt link}} x}",
        QStringLiteral("link x"));
    row("picture skipped", "{\\rtf1 a{\\pict\\wmetafile8 0102ff}b}", QStringLiteral("ab"));
    row("object shows its result", "{\\rtf1 {\\object\\objemb{\\*\\objdata 0102}{\\result seen}}}",
        QStringLiteral("seen"));
    row("table rows become paragraphs",
        "{\\rtf1 \\trowd\\intbl a\\cell b\\cell\\row\\intbl c\\cell d\\cell\\row e}",
        QStringLiteral("a\tb\r\nc\td\r\ne"));
    row("list text is shown", "{\\rtf1 {\\listtext \\'b7\\tab}item}", QStringLiteral("·\titem"));
}

void TestRtfReader::text()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    const RichDocument doc = readRtf(rtf);
    checkInvariants(doc);
    QCOMPARE(doc.text(), expected);
}

void TestRtfReader::characterFormats()
{
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1256\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}"
        "{\\f28\\froman\\fcharset178\\fprq2{\\*\\panose 02020603050405020304}Simplified Arabic;}}"
        "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue128;}"
        "plain{\\f28\\fs28\\b bold}{\\f28\\fs28\\b  more{\\i\\ul both}}"
        "{\\cf2 blue}{\\cf0 auto}{\\cf7 missing}{\\b\\plain reset}"
        "{\\rtlch\\af28\\afs22\\ab\\ltrch\\fs30 ltr}{\\ltrch\\fs30\\rtlch\\af28\\afs22\\ab rtl}"
        "{\\ul under\\ulnone none}\\par}";
    const RichDocument doc = readRtf(QByteArray(rtf));
    checkInvariants(doc);
    const Paragraph p = doc.paragraphs().front();
    auto runAt = [&](const QString& word) -> const CharFormat& {
        const int at = int(p.text.indexOf(word));
        for (const Run& r : p.runs) {
            if (at >= r.start && at < r.start + r.length)
                return r.format;
        }
        static const CharFormat none;
        return none;
    };
    QCOMPARE(p.text, QStringLiteral("plainbold morebothblueautomissingresetltrrtlundernone"));

    QCOMPARE(runAt(QStringLiteral("plain")).fontName, QStringLiteral("Times New Roman"));
    QCOMPARE(runAt(QStringLiteral("plain")).halfPoints, 24);
    const CharFormat& bold = runAt(QStringLiteral("bold"));
    QCOMPARE(bold.fontName, QStringLiteral("Simplified Arabic"));
    QCOMPARE(bold.fontCharset, 178);
    QCOMPARE(bold.halfPoints, 28);
    QVERIFY(bold.bold && !bold.italic && !bold.underline);
    const CharFormat& both = runAt(QStringLiteral("both"));
    QVERIFY(both.bold && both.italic && both.underline);
    // Equal formats in separate groups make one run.
    QCOMPARE(&runAt(QStringLiteral("bold")), &runAt(QStringLiteral("more")));

    QVERIFY(runAt(QStringLiteral("blue")).hasColor);
    QCOMPARE(runAt(QStringLiteral("blue")).color, Rgb(0xFF000080));
    QVERIFY(!runAt(QStringLiteral("auto")).hasColor);
    QVERIFY(!runAt(QStringLiteral("missing")).hasColor);
    QVERIFY(!runAt(QStringLiteral("reset")).bold);
    QCOMPARE(runAt(QStringLiteral("reset")).fontName, QStringLiteral("Times New Roman"));

    // \ltrch in force: the regular properties; \rtlch in force: the associated ones.
    const CharFormat& ltr = runAt(QStringLiteral("ltr"));
    QVERIFY(!ltr.rtl && !ltr.bold);
    QCOMPARE(ltr.halfPoints, 30);
    QCOMPARE(ltr.fontName, QStringLiteral("Times New Roman"));
    const CharFormat& rtl = runAt(QStringLiteral("rtl"));
    QVERIFY(rtl.rtl && rtl.bold);
    QCOMPARE(rtl.halfPoints, 22);
    QCOMPARE(rtl.fontName, QStringLiteral("Simplified Arabic"));

    QVERIFY(runAt(QStringLiteral("under")).underline);
    QVERIFY(!runAt(QStringLiteral("none")).underline);

    // The empty paragraph after the last \par keeps one empty run.
    QCOMPARE(doc.paragraphCount(), 2);
    QCOMPARE(doc.paragraphs().back().runs.size(), size_t(1));
    QCOMPARE(doc.paragraphs().back().runs.front().length, 0);
}

void TestRtfReader::paragraphAndPageProperties()
{
    const QByteArray rtf =
        "{\\rtf1\\paperw11906\\paperh16838\\margl1152\\margr1152\\margt899\\margb1079\\rtlsect"
        "\\pard\\rtlpar\\qc\\fi-360\\li720\\ri540\\sb120\\sa240\\sl360 centre\\par"
        "\\qj justified\\par"
        "\\pard left{\\qr inner}\\par"
        "\\pard\\rtlpar\\qr{\\b last\\par}}";
    const RichDocument doc = readRtf(QByteArray(rtf));
    checkInvariants(doc);
    QCOMPARE(doc.page.paperWidth, 11906);
    QCOMPARE(doc.page.paperHeight, 16838);
    QCOMPARE(doc.page.marginLeft, 1152);
    QCOMPARE(doc.page.marginRight, 1152);
    QCOMPARE(doc.page.marginTop, 899);
    QCOMPARE(doc.page.marginBottom, 1079);
    QVERIFY(doc.page.rtlSection);

    QCOMPARE(doc.paragraphCount(), 5);
    const Paragraph c = doc.paragraph(0);
    QCOMPARE(c.align, Align::Center);
    QVERIFY(c.rtl);
    QCOMPARE(c.firstIndent, -360);
    QCOMPARE(c.leftIndent, 720);
    QCOMPARE(c.rightIndent, 540);
    QCOMPARE(c.spaceBefore, 120);
    QCOMPARE(c.spaceAfter, 240);
    QCOMPARE(c.lineSpacing, 360);
    // Paragraph properties carry on to the next paragraph until \pard.
    QCOMPARE(doc.paragraph(1).align, Align::Justify);
    QVERIFY(doc.paragraph(1).rtl);
    QCOMPARE(doc.paragraph(1).leftIndent, 720);
    // \pard resets; a property set inside a closed group is gone at the \par.
    QCOMPARE(doc.paragraph(2).align, Align::Left);
    QVERIFY(!doc.paragraph(2).rtl);
    QCOMPARE(doc.paragraph(2).leftIndent, 0);
    // A \par inside a group takes the paragraph properties in force there.
    QCOMPARE(doc.paragraph(3).align, Align::Right);
    QVERIFY(doc.paragraph(3).rtl);
}

void TestRtfReader::hostile_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("expected");
    auto ok = [](const char* name, const QByteArray& rtf, const QString& expected) {
        QTest::newRow(name) << rtf << false << expected;
    };
    auto fails = [](const char* name, const QByteArray& rtf) {
        QTest::newRow(name) << rtf << true << QString();
    };
    fails("deep nesting", "{\\rtf1 " + QByteArray(100000, '{') + "x");
    fails("deep nesting in a skipped group", "{\\rtf1 {\\*\\x " + QByteArray(100000, '{') + "}");
    ok("nesting just within the limit",
       "{\\rtf1 " + QByteArray(MaxGroupDepth - 1, '{') + "x" + QByteArray(MaxGroupDepth - 1, '}') + "}",
       QStringLiteral("x"));
    fails("parameter of eleven digits", "{\\rtf1 \\fs12345678901 x}");
    ok("parameter of ten digits is clamped", "{\\rtf1 \\fs9999999999 x\\li-9999999999 y}",
       QStringLiteral("xy"));
    fails("control word of 33 letters", "{\\rtf1 \\" + QByteArray(33, 'a') + " x}");
    ok("control word of 32 letters is ignored", "{\\rtf1 \\" + QByteArray(32, 'a') + " x}",
       QStringLiteral("x"));
    ok("bin longer than the input", "{\\rtf1 a\\bin999999999 bcd}", QStringLiteral("a"));
    ok("negative bin", "{\\rtf1 a\\bin-5 b}", QStringLiteral("ab"));
    ok("truncated hex escape", "{\\rtf1 abc\\'4", QStringLiteral("abc"));
    ok("hex escape without digits", "{\\rtf1 a\\'zz}", QStringLiteral("azz"));
    ok("backslash at the end", "{\\rtf1 a\\", QStringLiteral("a"));
    ok("fallback longer than what follows", "{\\rtf1\\uc1000 \\u1575 abc}", QStringLiteral("ا"));
    ok("u out of range", "{\\rtf1 \\u-99999?\\u1114112?x}", QStringLiteral("\uFFFD\uFFFDx"));
    ok("u far beyond the first plane", "{\\rtf1 \\u128169?}", QStringLiteral("\U0001F4A9"));
    ok("text after the closing brace", "{\\rtf1 a}junk{\\b x}}}", QStringLiteral("a"));
    ok("unterminated document", "{\\rtf1 a\\par b", QStringLiteral("a\r\nb"));
    ok("unterminated skipped group", "{\\rtf1 a{\\*\\x bcd", QStringLiteral("a"));
    ok("star at the top level", "{\\rtf1 \\*\\unknown a}", QStringLiteral("a"));
    ok("destination at the top level", "{\\rtf1 \\info a}", QStringLiteral("a"));
    ok("NUL bytes", QByteArray("{\\rtf1 a\0b\0}", 12), QStringLiteral("ab"));
    ok("font table entries without braces", "{\\rtf1{\\fonttbl\\f0\\fswiss Helvetica;\\f1 Times;}\\f1 x}",
       QStringLiteral("x"));
    ok("colour index past the table", "{\\rtf1{\\colortbl;}\\cf99999 x}", QStringLiteral("x"));
    ok("unknown code page", "{\\rtf1\\ansi\\ansicpg55555 \\'e9}", QStringLiteral("é"));
    ok("font number of the least int", "{\\rtf1\\f-2147483648 x\\'e9{\\f-2147483648 y}}",
       QStringLiteral("xéy"));
    ok("font number of the least int in the table",
       "{\\rtf1\\ansicpg1252{\\fonttbl{\\f-2147483648\\fcharset178 A;}}\\f-2147483648 \\'c7}",
       QStringLiteral("ا"));
    fails("empty input", QByteArray());
    fails("not RTF", "hello");
    fails("larger than the limit", QByteArray("{\\rtf1 ") + QByteArray(MaxInputSize, ' ') + "}");
}

void TestRtfReader::hostile()
{
    QFETCH(QByteArray, rtf);
    QFETCH(bool, fails);
    QFETCH(QString, expected);
    if (fails) {
        try {
            readRtf(rtf);
            QFAIL("read succeeded");
        } catch (const qunut::Error& e) {
            QCOMPARE(e.text(), QStringLiteral("Failed to Load Stream"));
        }
        return;
    }
    const RichDocument doc = readRtf(rtf);
    checkInvariants(doc);
    QCOMPARE(doc.text(), expected);
}

// Faults each found once, with the input that showed it. The files are seeds of the fuzzer too.
void TestRtfReader::smallFaults_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");
    auto file = [](const char* name, const char* fixture, const QString& expected) {
        QTest::newRow(name) << readBytes(robustness(QString::fromLatin1(fixture))) << expected;
    };
    auto row = [](const char* name, const char* rtf, const QString& expected) {
        QTest::newRow(name) << QByteArray(rtf) << expected;
    };
    // The row end drops the last cell's tab only while it is the last character written.
    file("row ends after cells", "row-end-after-cell.rtf",
         QStringLiteral("a\r\nb\t\U0001F4A9\r\nc\uFFFD\t\uFFFD\r\nd\t\uFFFD\r\ne\r\n"));
    row("a format change and a bare escape between cell and row", "{\\rtf1 a\\cell\\b\\'\\row}",
        QStringLiteral("a\r\n"));
    row("surrogate pair between cell and row", "{\\rtf1 a\\cell\\u-10179?\\u-9047?\\row}",
        QStringLiteral("a\t\U0001F4A9\r\n"));
    row("high surrogate before the cell, low after", "{\\rtf1 a\\u-10179?\\cell\\u-9047?\\row}",
        QStringLiteral("a\uFFFD\t\uFFFD\r\n"));
    file("two-byte characters around a cell", "row-end-dbcs.rtf", QStringLiteral("a\t\u3042\r\n\u3042\r\n"));
    // Control characters written as escapes are dropped on both paths, the tab kept.
    file("control characters as escapes", "control-bytes.rtf", QStringLiteral("abcd\tefgh\r\n"));
    row("NUL escape between letters", "{\\rtf1 ab\\'00cd}", QStringLiteral("abcd"));
    row("NUL escape on the general path", "{\\rtf1\\uc2 \\u1575 ab\\'00cd}", QStringLiteral("\u0627cd"));
    row("control escapes after a pending surrogate", "{\\rtf1 \\u-10179?\\'01\\'09x}",
        QStringLiteral("\uFFFD\tx"));
}

void TestRtfReader::smallFaults()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QVERIFY(!rtf.isEmpty());
    const RichDocument doc = readRtf(rtf);
    checkInvariants(doc);
    QCOMPARE(doc.text(), expected);
}

// A length of 2147483648 twips and more is held at 22 inches, whatever its sign, so nothing
// downstream negates or adds up past the range of int.
void TestRtfReader::lengthsHeldInRange()
{
    const RichDocument doc = readRtf(readBytes(robustness(QStringLiteral("huge-lengths.rtf"))));
    checkInvariants(doc);
    const Paragraph p = doc.paragraph(0);
    QCOMPARE(p.lineSpacing, -31680);
    QCOMPARE(p.firstIndent, -31680);
    QCOMPARE(p.leftIndent, 31680);
    QCOMPARE(p.spaceBefore, 31680);
    QCOMPARE(doc.page.paperWidth, 31680);
    QCOMPARE(doc.page.marginLeft, 31680);
}

// Formats that change at every character make as many runs as the cap allows; the rest of the
// paragraph keeps the last run's format, and the next paragraph starts afresh.
void TestRtfReader::runsPerParagraphBounded_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<int>("characters");
    QTest::addColumn<int>("runs");
    QByteArray groups = "{\\rtf1 ";
    QByteArray words = "{\\rtf1 ";
    QByteArray sizes = "{\\rtf1 ";
    for (int i = 0; i < 20000; ++i) {
        groups += "{\\b a}{\\i b}";
        words += "\\b a\\b0 b";
        sizes += "\\fs" + QByteArray::number(2 + 2 * i % 3000) + " a\\fs"
                 + QByteArray::number(3 + 2 * i % 3000) + " b";
    }
    QTest::newRow("40000 groups") << groups << 40000 << MaxRunsPerParagraph;
    QTest::newRow("40000 switches") << words << 40000 << MaxRunsPerParagraph;
    QTest::newRow("40000 sizes") << sizes << 40000 << MaxRunsPerParagraph;
    // Groups that give the same format again make no run at all.
    QByteArray same = "{\\rtf1 ";
    for (int i = 0; i < 20000; ++i)
        same += "{\\b a}{\\b\\i0 b}";
    QTest::newRow("40000 groups of one format") << same << 40000 << 1;
    QTest::newRow("just under the cap")
        << "{\\rtf1 " + QByteArray("{\\b a}{\\i b}").repeated(MaxRunsPerParagraph / 2) << MaxRunsPerParagraph
        << MaxRunsPerParagraph;
}

void TestRtfReader::runsPerParagraphBounded()
{
    QFETCH(QByteArray, rtf);
    QFETCH(int, characters);
    QFETCH(int, runs);
    const RichDocument doc = readRtf(rtf + "\\par{\\i x}y}");
    checkInvariants(doc);
    QCOMPARE(doc.paragraphCount(), 2);
    const Paragraph p = doc.paragraph(0);
    QCOMPARE(int(p.text.size()), characters);
    QCOMPARE(int(p.runs.size()), runs);
    // The first runs keep their own formats.
    if (runs > 1) {
        QVERIFY(p.runs[0].format.bold != p.runs[1].format.bold
                || p.runs[0].format.halfPoints != p.runs[1].format.halfPoints);
        QCOMPARE(p.runs[0].length, 1);
    }
    const Paragraph next = doc.paragraph(1);
    QCOMPARE(next.text, QStringLiteral("xy"));
    QCOMPARE(int(next.runs.size()), 2);
    QVERIFY(next.runs[0].format.italic && !next.runs[1].format.italic);
}

// Two hundred thousand empty paragraphs, and as many made by a backslash and a line end: each
// a paragraph of its own, its format where it changes.
void TestRtfReader::manyParagraphs()
{
    constexpr int n = 200000;
    QByteArray rtf = "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}" + QByteArray("\\par").repeated(n)
                     + "\\qc\\cf1 " + QByteArray("\\\n").repeated(n) + "x}";
    const RichDocument doc = readRtf(rtf);
    QCOMPARE(doc.paragraphCount(), 2 * n + 1);
    QCOMPARE(doc.text().size(), qsizetype(4 * n + 1));
    QCOMPARE(doc.paragraphStart(n), 2 * n);
    QCOMPARE(doc.paragraphLength(2 * n), 1);
    const Paragraph before = doc.paragraph(n - 1);
    QCOMPARE(before.align, Align::Left);
    QVERIFY(before.text.isEmpty());
    QCOMPARE(int(before.runs.size()), 1);
    QVERIFY(!before.runs.front().format.hasColor);
    const Paragraph after = doc.paragraph(n + 1);
    QCOMPARE(after.align, Align::Center);
    QVERIFY(after.runs.front().format.hasColor);
    QCOMPARE(after.runs.front().format.color, Rgb(0xFFFF0000));
    const Paragraph last = doc.paragraph(2 * n);
    QCOMPARE(last.text, QStringLiteral("x"));
    QCOMPARE(last.runs.front().format.color, Rgb(0xFFFF0000));
}

// What a caller builds a document from: texts joined by CR LF, runs taken clamped to the text,
// neighbours of one format joined, the cap applied as the reader applies it.
void TestRtfReader::appendedParagraphs()
{
    CharFormat bold;
    bold.bold = true;
    CharFormat italic;
    italic.italic = true;
    RichDocument doc;
    QCOMPARE(doc.paragraphCount(), 1);
    QCOMPARE(doc.paragraph(0).runs.size(), size_t(1));

    Paragraph a;
    a.text = QStringLiteral("abcdef");
    a.align = Align::Right;
    a.runs = {{0, 2, bold}, {2, 1, bold}, {4, 1, italic}, {5, 99, CharFormat {}}, {-3, 0, italic}};
    doc.append(a);
    Paragraph empty;
    empty.runs = {{0, 0, italic}};
    doc.append(empty);
    Paragraph none;
    none.text = QStringLiteral("gh");
    doc.append(none);
    QCOMPARE(doc.text(), QStringLiteral("abcdef\r\n\r\ngh"));
    checkInvariants(doc);

    const Paragraph first = doc.paragraph(0);
    QCOMPARE(first.align, Align::Right);
    QCOMPARE(int(first.runs.size()), 3);
    // The gap at d keeps the format before it.
    QCOMPARE(first.runs[0].length, 4);
    QVERIFY(first.runs[0].format.bold);
    QCOMPARE(first.runs[1].start, 4);
    QVERIFY(first.runs[1].format.italic);
    QCOMPARE(first.runs[2].length, 1);
    QVERIFY(first.runs[2].format == CharFormat {});
    QVERIFY(doc.paragraph(1).runs.front().format.italic);
    QCOMPARE(doc.paragraph(1).align, Align::Left);
    QVERIFY(doc.paragraph(2).runs.front().format == CharFormat {});

    Paragraph many;
    for (int i = 0; i < 3 * MaxRunsPerParagraph; ++i) {
        many.runs.push_back({int(many.text.size()), 1, i % 2 ? bold : italic});
        many.text += QLatin1Char('x');
    }
    doc.append(many);
    checkInvariants(doc);
    const Paragraph capped = doc.paragraph(3);
    QCOMPARE(int(capped.runs.size()), MaxRunsPerParagraph);
    QCOMPARE(capped.runs.back().start + capped.runs.back().length, 3 * MaxRunsPerParagraph);
}

void TestRtfReader::notRtfFallsBackToPlainText_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("code page 1256 and three kinds of line end")
        << QByteArray("\xc7\xe1\xd3\xe1\xc7\xe3\r\nb\nc\rd\r\n")
        << QStringLiteral("السلام\r\nb\r\nc\r\nd\r\n");
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QStringLiteral("a\r\n\r\nb");
    QTest::newRow("RTF that breaks a limit is shown as its source")
        << QByteArray("{\\rtf1 \\" + QByteArray(40, 'a') + "}")
        << QString(QStringLiteral("{\\rtf1 \\") + QString(40, QLatin1Char('a')) + QStringLiteral("}"));
    QTest::newRow("RTF reads as RTF") << QByteArray("{\\rtf1 a\\par b}") << QStringLiteral("a\r\nb");
}

void TestRtfReader::notRtfFallsBackToPlainText()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, expected);
    const RichDocument doc = readDocument(data);
    checkInvariants(doc);
    QCOMPARE(doc.text(), expected);
}

QTEST_GUILESS_MAIN(TestRtfReader)
void TestRtfReader::codePageTablesMatchSystemDecoder_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("1256, built in") << 1256 << QByteArray("windows-1256");
    QTest::newRow("1252") << 1252 << QByteArray("windows-1252");
    QTest::newRow("1251") << 1251 << QByteArray("windows-1251");
}

void TestRtfReader::codePageTablesMatchSystemDecoder()
{
    QFETCH(int, number);
    QFETCH(QByteArray, name);
    const qunut::rtf::CodePage& page = qunut::rtf::CodePage::get(number);
    QVERIFY(!page.multiByte());
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        QStringDecoder decoder(name.constData());
        QVERIFY(decoder.isValid());
        const QString s = decoder.decode(QByteArrayView(&byte, 1));
        const char16_t expected = s.size() == 1 ? s.at(0).unicode() : char16_t(0xFFFD);
        QVERIFY2(page.map(static_cast<unsigned char>(b)) == expected, qPrintable(QString::number(b, 16)));
    }
}

#include "tst_rtfreader.moc"
