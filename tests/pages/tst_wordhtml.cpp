/*
 * Checks the passes that turn a Word page's bytes into markup Qt's rich text can read: decoding,
 * normalising the markup and its CSS, resolving style sheets into the elements, mapping symbol
 * faces and mirroring right-to-left tables. For the most part a data slot fills rows of input and
 * expected output, and its partner calls one pass and compares the whole string, so spacing,
 * quoting and attribute order all count. The last slots run stored or generated pages through the
 * passes in their working order, decode, normalise, mirror, and check the size, the nesting and
 * the MarkupCuts counters instead of exact text. The slots share no state, so each can run alone.
 */
#include "pages/Css.h"
#include "pages/HtmlTree.h"
#include "pages/PageMarkup.h"
#include "pages/WordHtml.h"

#include <QFile>
#include <QStringDecoder>
#include <QTest>

using qunut::pages::decodePage;
using qunut::pages::MarkupCuts;
namespace limits = qunut::pages::limits;
using qunut::pages::declaredCharset;
using qunut::pages::normaliseCss;
using qunut::pages::mirrorRightToLeftTables;
using qunut::pages::normaliseWordHtml;

namespace {
// "القنوت" as code page 1256 bytes, written out so the test does not trust the decoder it tests.
const QByteArray Qunut1256 = QByteArrayLiteral("\xC7\xE1\xDE\xE4\xE6\xCA");
// The same word as text. The decoding rows put either Qunut1256 or this string's UTF-8 bytes into
// a paragraph and expect this string back, so the two constants must be changed together.
const QString Qunut = QStringLiteral("القنوت");
} // namespace

// Several slots bear the name of the function they test. Inside a member function that name finds
// the slot first and hides the using-declaration, so those calls are written out as
// qunut::pages::...; normaliseWordHtml and mirrorRightToLeftTables have no slot of their name and
// can be called bare. Qt Test pairs each slot with its table by the _data suffix, so renaming one
// means renaming both.
class TestWordHtml : public QObject {
    Q_OBJECT
private slots:
    void declaredCharset_data();
    void declaredCharset();
    void decodePage_data();
    void decodePage();
    // Has no _data partner, so it runs once and goes through all the byte values itself.
    void decodePageMatchesSystemDecoder();
    void normalise_data();
    void normalise();
    void normaliseCss_data();
    void normaliseCss();
    void resolveStyleSheets_data();
    void resolveStyleSheets();
    void symbolFaces_data();
    void symbolFaces();
    void mirrorTables_data();
    void mirrorTables();
    void storedPagesWithinLimits_data();
    void storedPagesWithinLimits();
    void hostilePagesBounded_data();
    void hostilePagesBounded();
    void remadeElementsBounded_data();
    void remadeElementsBounded();
};

// The expected charset is the text as the page writes it: the upper-case row wants UTF-8 back, not
// utf-8. Code that looks the name up has to allow for either case.
void TestWordHtml::declaredCharset_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("charset");
    QTest::newRow("word http-equiv") << QByteArray(
        "<head><meta http-equiv=Content-Type content=\"text/html; charset=windows-1256\">")
                                     << QByteArray("windows-1256");
    QTest::newRow("html5 charset attribute")
        << QByteArray("<meta charset=\"utf-8\"><p>x</p>") << QByteArray("utf-8");
    QTest::newRow("single quotes, upper case")
        << QByteArray("<META HTTP-EQUIV='Content-Type' CONTENT='text/html; CHARSET=UTF-8'>")
        << QByteArray("UTF-8");
    // The first meta has no charset and is passed over; the second decides, and the third is not
    // reached.
    QTest::newRow("first meta with a charset wins")
        << QByteArray("<meta name=ProgId content=Word.Document><meta charset=iso-8859-6>"
                      "<meta charset=utf-8>")
        << QByteArray("iso-8859-6");
    // The words charset=utf-8 stand in the body's text here, outside any meta, and must not count.
    // The expected QByteArray() equals any empty result, since Qt compares null and empty byte
    // arrays as equal.
    QTest::newRow("no meta") << QByteArray("<html><body>charset=utf-8</body></html>") << QByteArray();
    QTest::newRow("meta without charset")
        << QByteArray("<meta name=Generator content=\"Microsoft Word 10\">") << QByteArray();
}

void TestWordHtml::declaredCharset()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, charset);
    QCOMPARE(qunut::pages::declaredCharset(page), charset);
}

// The first three rows carry the same bytes and differ only in what the page declares, so they
// separate the choice of charset from the decoding itself. The last row carries UTF-8 bytes, which
// would come out as other letters if the declaration were ignored.
void TestWordHtml::decodePage_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::newRow("windows-1256 declared") << QByteArray(
        "<meta http-equiv=Content-Type content=\"text/html; charset=windows-1256\"><p>" + Qunut1256 + "</p>");
    QTest::newRow("no declaration falls back to windows-1256") << QByteArray("<p>" + Qunut1256 + "</p>");
    QTest::newRow("unknown charset falls back to windows-1256")
        << QByteArray("<meta charset=x-no-such-set><p>" + Qunut1256 + "</p>");
    QTest::newRow("utf-8 declared is honoured")
        << QByteArray("<meta charset=utf-8><p>" + Qunut.toUtf8() + "</p>");
}

// Looks for the paragraph within the text, because the meta tag before it is decoded along with
// the rest and stays in the result.
void TestWordHtml::decodePage()
{
    QFETCH(QByteArray, page);
    const QString text = qunut::pages::decodePage(page);
    QVERIFY2(text.contains(QStringLiteral("<p>") + Qunut + QStringLiteral("</p>")), qPrintable(text));
}

// The pages decode through a table of their own; every byte must come out as the system's
// windows-1256 converter has it.
void TestWordHtml::decodePageMatchesSystemDecoder()
{
    // Each byte value once, in order, NUL included. The counter is an int because a char could not
    // reach 256 to end the loop.
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes.append(char(b));
    QStringDecoder decoder("windows-1256");
    // QStringDecoder knows a charset by name only if the platform's converters have it. Without
    // this check a missing converter would show up as a confusing mismatch further down.
    QVERIFY(decoder.isValid());
    const QString expected = decoder.decode(bytes);
    // One UTF-16 unit for each byte, so the index of a difference in the next comparison is the
    // byte value that was decoded wrongly.
    QCOMPARE(expected.size(), 256);
    // These bytes hold no meta tag, so this call takes the fallback to windows-1256; the call
    // after it reaches the same table through a declaration.
    QCOMPARE(qunut::pages::decodePage(bytes), expected);
    const QByteArray declared = "<meta charset=windows-1256>";
    // The declaration is plain ASCII and comes out unchanged, so Latin-1 gives its expected text.
    // The tag itself must still be there: decoding removes nothing.
    QCOMPARE(qunut::pages::decodePage(declared + bytes), QString::fromLatin1(declared) + expected);
}

// Each expected string is the pass's complete output. Where a row looks odd, as with a lone space
// or a tag turned into text, that is the exact result the later passes and Qt's reader are given.
void TestWordHtml::normalise_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("conditional comment with xml island")
        << QStringLiteral("a<!--[if gte mso 9]><xml>\r\n <o:DocumentProperties><o:Author>x</o:Author>"
                          "</o:DocumentProperties>\r\n</xml><![endif]-->b")
        << QStringLiteral("ab");
    // The style element lies inside the comment and has to go with it. Were only the markers
    // removed, the 40pt rule would apply to the whole page.
    QTest::newRow("conditional comment holding a style element") << QStringLiteral(
        "<head><!--[if gte mso 10]>\r\n<style>p {font-size:40pt}</style>\r\n<![endif]--></head>")
                                                                 << QStringLiteral("<head></head>");
    // This form of the marker is not a comment, so only the two markers go and what lies between
    // them is shown. The empty o:p goes too, leaving just the space.
    QTest::newRow("downlevel-revealed keeps its content")
        << QStringLiteral("<p><![if !supportEmptyParas]>&nbsp;<![endif]><o:p></o:p></p>")
        << QStringLiteral("<p>&nbsp;</p>");
    // Here each marker is a complete comment of its own, so the paragraph between them is ordinary
    // markup.
    QTest::newRow("valid downlevel-revealed form keeps its content")
        << QStringLiteral("<!--[if !mso]><!--><p>x</p><!--<![endif]-->") << QStringLiteral("<p>x</p>");
    QTest::newRow("markers in upper case")
        << QStringLiteral("<![IF !supportLists]>1.<![ENDIF]><!--[IF gte mso 9]>hidden<![ENDIF]-->")
        << QStringLiteral("1.");
    QTest::newRow("plain comment") << QStringLiteral("<p>a<!-- note -->b</p>") << QStringLiteral("<p>ab</p>");
    // Traced: each \r\n becomes \n, the <!-- and --> markers vanish from their lines, the CSS
    // comment goes but the space before it stays, and 0cm becomes 0px. That is why the expected
    // sheet has a line holding a single space.
    QTest::newRow("style comment markers and css comments")
        << QStringLiteral("<style>\r\n<!--\r\n /* Style Definitions "
                          "*/\r\np.MsoNormal\r\n\t{margin:0cm;}\r\n-->\r\n</style>")
        << QStringLiteral("<style>\n\n \np.MsoNormal\n\t{margin:0px;}\n\n</style>");
    // Dropping a declaration takes its semicolon but not the space after it, hence the space
    // before margin. The semicolon after margin belongs to margin and stays. The tag's name comes
    // out in lower case.
    QTest::newRow("mso declarations in the style element")
        << QStringLiteral("<STYLE>p.a {mso-style-parent:\"\"; margin:0cm; mso-pagination:none}</STYLE>")
        << QStringLiteral("<style>p.a { margin:0px;}</style>");
    QTest::newRow("mso declarations in style attributes")
        << QStringLiteral("<p class=MsoNormal dir=RTL "
                          "style='mso-bidi-font-size:14.0pt;font-family:\"Simplified Arabic\"'>x</p>")
        << QStringLiteral("<p class=MsoNormal dir=RTL style='font-family:\"Simplified Arabic\"'>x</p>");
    // The > inside the quotes does not end the tag. It is written back as &gt;, so that a reader
    // that stops at the first > finds the same end.
    QTest::newRow("quoted > inside a tag")
        << QStringLiteral("<a title=\"x>y\" style=\"mso-a:b;color:red\">t</a>")
        << QStringLiteral("<a title=\"x&gt;y\" style=\"color:red\">t</a>");
    QTest::newRow("o:p tags go, their content stays")
        << QStringLiteral("<span>x<o:p>&nbsp;</o:p></span>") << QStringLiteral("<span>x&nbsp;</span>");
    QTest::newRow("vml and word tags")
        << QStringLiteral("<v:shape id=a><v:imagedata src=\"a.png\" o:title=\"\"/></v:shape><w:Sdt>t</w:Sdt>")
        << QStringLiteral("t");
    QTest::newRow("xml island outside a conditional comment")
        << QStringLiteral("<xml><o:shapedefaults v:ext=\"edit\"/></xml><p>x</p>")
        << QStringLiteral("<p>x</p>");
    QTest::newRow("xml namespace declaration") << QStringLiteral(
        "<?xml:namespace prefix = o ns = \"urn:schemas-microsoft-com:office:office\" /><p>x</p>")
                                               << QStringLiteral("<p>x</p>");
    // The script's content goes with its tags. If only the tags went, the string inside it would
    // leave a bold x on the page.
    QTest::newRow("link, img and script go; meta stays")
        << QStringLiteral(
               "<meta name=ProgId content=Word.Document><link rel=File-List href=\"./1.files/filelist.xml\">"
               "<script language=JavaScript>document.write('<b>x</b>')</script><img src=\"a.png\"><p>y</p>")
        << QStringLiteral("<meta name=ProgId content=Word.Document><p>y</p>");
    // Qt would read "< b</p>" as a tag b.
    QTest::newRow("text with a bare <")
        << QStringLiteral("<p>a < b</p>") << QStringLiteral("<p>a &lt; b</p>");
    // Markup written so that Qt's reader takes it as our scan does.
    QTest::newRow("unbalanced quote in a bare value")
        << QStringLiteral("<p a=b'c><img src=x.png></p>'>t") << QStringLiteral("<p a=\"b'c\"></p>'>t");
    // HTML does not decode entities in a tag's name, so this is an element of an unknown name and
    // not an img. Its tag goes and the text after it stays.
    QTest::newRow("entity in a tag name") << QStringLiteral("<i&#109;g src=x.png>t") << QStringLiteral("t");
    // A tag's name has to begin with a letter, so < before a quote is text. Only the < needs
    // escaping; the > can stand as it is.
    QTest::newRow("quoted tag name") << QStringLiteral("<\"img\" src=x.png>")
                                     << QStringLiteral("&lt;\"img\" src=x.png>");
    QTest::newRow("space before a tag name")
        << QStringLiteral("< img src=x>") << QStringLiteral("&lt; img src=x>");
    // A no-break space is not white space to HTML, so the name runs on to the > and the element is
    // unknown: its tag goes. The </p> then has no paragraph to close, and HTML has it make an
    // empty one, which follows the t.
    QTest::newRow("no-break space in a tag")
        << QStringLiteral("<p\u00a0dir=rtl>t</p>") << QStringLiteral("t<p></p>");
    // Quotes do not protect a > here: the end tag stops at the first one. The img after it is
    // therefore a real tag and is removed, and the '> that follows is text.
    QTest::newRow("quote inside a closing tag")
        << QStringLiteral("<b>a</b '><img src=x.png>'>c") << QStringLiteral("<b>a</b>'>c");
    // The <!x declaration ends at the first >, quote or no quote, so the <b> after it is a real
    // element. Nothing closes that bold, so it is closed at the end of the page, around the
    // paragraph.
    QTest::newRow("declarations go") << QStringLiteral("<!DOCTYPE html><!x '><b>'><p>x</p>")
                                     << QStringLiteral("<b>'><p>x</p></b>");
    // A style element's content is raw text up to </style>. Its < characters are taken out, so
    // nothing in a sheet can be read as a tag.
    QTest::newRow("markup inside a style element")
        << QStringLiteral("<style>p {}<b>x</b></style>") << QStringLiteral("<style>p {}b>x/b></style>");
    // Elements Qt would close on its own are closed where it would close them.
    QTest::newRow("a paragraph closes the paragraph it is in, its bold goes on")
        << QStringLiteral("<p>a<b>b<p>c</p>") << QStringLiteral("<p>a<b>b</b></p><p><b>c</b></p>");
    QTest::newRow("an end tag closes what it encloses")
        << QStringLiteral("<div><span>a</div>b") << QStringLiteral("<div><span>a</span></div>b");
    QTest::newRow("an item closes the item before it")
        << QStringLiteral("<ul><li>a<li>b</ul>") << QStringLiteral("<ul><li>a</li><li>b</li></ul>");
    QTest::newRow("a cell closes the cell before it")
        << QStringLiteral("<table><tr><td>a<td>b</table>")
        << QStringLiteral("<table><tr><td>a</td><td>b</td></tr></table>");
    // An end tag with nothing to close is dropped, but HTML makes an exception for </br> and reads
    // it as <br>.
    QTest::newRow("a stray end tag goes, </br> breaks")
        << QStringLiteral("a</b></br>b") << QStringLiteral("a<br>b");
    QTest::newRow("what is open at the end closes")
        << QStringLiteral("<table><tr><td><b>a")
        << QStringLiteral("<table><tr><td><b>a</b></td></tr></table>");
    // HTML ignores the slash on an element that can hold content, so the div stays open, takes in
    // the a and the break, and is closed at the end.
    QTest::newRow("a self-closed element that takes content stays open")
        << QStringLiteral("<div/>a<br/>") << QStringLiteral("<div>a<br></div>");
    // Table parts without their table, and tables between rows, lose their tags.
    QTest::newRow("a cell outside any row") << QStringLiteral("<td>a</td><th>b</th>") << QStringLiteral("ab");
    QTest::newRow("a row outside any table") << QStringLiteral("<tr><td>a</td></tr>") << QStringLiteral("a");
    // A table tag directly between rows ends the table that is open, so the second table comes out
    // beside the first. The last </table> then has nothing to close. Compare the row with a table
    // inside a cell, which stays nested.
    QTest::newRow("a table between rows follows its table")
        << QStringLiteral("<table><tr><td>a</td></tr><table><tr><td>b</td></tr></table></table>")
        << QStringLiteral("<table><tr><td>a</td></tr></table><table><tr><td>b</td></tr></table>");
    // Tags in a title are characters, not elements. Each < is escaped so that no table can start
    // inside the title.
    QTest::newRow("markup inside the title is its text")
        << QStringLiteral("<head><title>a<table><tr><td>b</td></tr></table></title></head>")
        << QStringLiteral(
               "<head><title>a&lt;table>&lt;tr>&lt;td>b&lt;/td>&lt;/tr>&lt;/table></title></head>");
    QTest::newRow("the head keeps its own elements")
        << QStringLiteral("<head><title>t</title><style>p {}</style><meta charset=utf-8></head>")
        << QStringLiteral("<head><title>t</title><style>p {}</style><meta charset=utf-8></head>");
    QTest::newRow("a table inside a cell stays")
        << QStringLiteral("<table><tr><td><table><tr><td>b</td></tr></table></td></tr></table>")
        << QStringLiteral("<table><tr><td><table><tr><td>b</td></tr></table></td></tr></table>");
    // Spans as Qt reads them, within the limits.
    QTest::newRow("colspan beyond the columns")
        << QStringLiteral("<table><tr><td colspan=1000>a</td></tr></table>")
        << QStringLiteral("<table><tr><td colspan=64>a</td></tr></table>");
    // A span over the limit is written anew with the capped number and without the quotes it had.
    QTest::newRow("rowspan beyond the limit")
        << QStringLiteral("<table><tr><td rowspan=\"1000\">a</td></tr></table>")
        << QStringLiteral("<table><tr><td rowspan=64>a</td></tr></table>");
    // The entity &#57; is the digit 9, so the value reads 999 and is capped to 64. The rewritten
    // span goes after the attributes that are kept, which is why width now comes first.
    QTest::newRow("span through an entity, capped")
        << QStringLiteral("<table><tr><td colspan=\"&#57;99\" width=3>a</td></tr></table>")
        << QStringLiteral("<table><tr><td width=3 colspan=64>a</td></tr></table>");
    // HTML keeps the first of two attributes with the same name. Writing just that one leaves no
    // doubt about which Qt takes.
    QTest::newRow("two colspans, the first one counts")
        << QStringLiteral("<table><tr><td colspan=2 colspan=3>a</td></tr></table>")
        << QStringLiteral("<table><tr><td colspan=2>a</td></tr></table>");
    // Void elements take no depth: the bold after them stays.
    QTest::newRow("60 wbr before a bold paragraph")
        << QStringLiteral("<wbr>").repeated(60) + QStringLiteral("<p><b>x</b></p>")
        << QStringLiteral("<wbr></wbr>").repeated(60) + QStringLiteral("<p><b>x</b></p>");
    // The title's text merely looks like a span. It is inside a quoted value, so it is neither
    // capped nor counted as columns.
    QTest::newRow("a span inside another attribute's value")
        << QStringLiteral("<table><tr><td title=\" colspan=1000\">b</td></tr></table>")
        << QStringLiteral("<table><tr><td title=\" colspan=1000\">b</td></tr></table>");
    // The quote is never closed, so the page ends inside the td tag and no cell comes of it. The
    // second tr still closes the first, which leaves two empty rows.
    QTest::newRow("a tag cut off inside its quoted value")
        << QStringLiteral("<table><tr><tr><td w=' colspan=214")
        << QStringLiteral("<table><tr></tr><tr></tr></table>");
    QTest::newRow("a trailing tag without its >") << QStringLiteral("<table><tr><td>a</td></tr><tr")
                                                  << QStringLiteral("<table><tr><td>a</td></tr></table>");
    // The parser replaces a NUL in a tag's name; the page's text of it would read as a cell.
    QTest::newRow("a NUL in a tag's name")
        << QStringLiteral("x<t") + QChar(0) + QStringLiteral("d>a</t") + QChar(0) + QStringLiteral("d>b")
        << QStringLiteral("xab");
    // Qt's reader would put these under another parent, closing the elements between, and the
    // end tags after them would close the cells and tables around: written without their tags.
    QTest::newRow("a paragraph in an object in a paragraph")
        << QStringLiteral("<p><span><object><p>a</p></object></span></p>")
        << QStringLiteral("<p><span><object>a</object></span></p>");
    QTest::newRow("a paragraph in a cell of a paragraph's table") // Qt stops at the cell
        << QStringLiteral("<p><span><table dir=ltr><tr><td><p>a</p></td></tr></table></span></p>")
        << QStringLiteral("<p><span><table dir=ltr><tr><td><p>a</p></td></tr></table></span></p>");
    // The p, the span and Depth - 5 bolds leave room for three more levels by the tags written
    // here, while table, tr, td and p need four. The table's tags go, and with no cell left
    // between the two paragraphs the inner one would close the outer, so its tags go as well and
    // only its text stays.
    QTest::newRow("a paragraph behind a table cut for depth")
        << QStringLiteral("<p><span>") + QStringLiteral("<b>").repeated(limits::Depth - 5)
               + QStringLiteral("<table><tr><td><p>a</p></td></tr></table>")
        << QStringLiteral("<p><span>") + QStringLiteral("<b>").repeated(limits::Depth - 5)
               + QStringLiteral("a") + QStringLiteral("</b>").repeated(limits::Depth - 5)
               + QStringLiteral("</span></p>");
    QTest::newRow("a definition outside its list")
        << QStringLiteral("<div><dd>a</dd></div><dl><dt>b</dt><dd>c</dd></dl>")
        << QStringLiteral("<div>a</div><dl><dt>b</dt><dd>c</dd></dl>");
    QTest::newRow("arabic text untouched")
        << QStringLiteral("<p dir=RTL><span lang=AR-SA>القنوت في الصلاة</span></p>")
        << QStringLiteral("<p dir=RTL><span lang=AR-SA>القنوت في الصلاة</span></p>");
}

// Leaves out the cuts argument, which is optional. The slots further down pass one to learn what
// was cut.
void TestWordHtml::normalise()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(normaliseWordHtml(input), expected);
}

// inBlock tells which kind of text the css is: true for a whole sheet, with selectors and braces,
// and false for the bare declarations of a style attribute. A row with the wrong flag would test a
// text that the pass never meets.
void TestWordHtml::normaliseCss_data()
{
    QTest::addColumn<QString>("css");
    QTest::addColumn<bool>("inBlock");
    QTest::addColumn<QString>("expected");
    QTest::newRow("attribute, last declaration")
        << QStringLiteral("color:red;mso-ansi-language:AR-SA") << false << QStringLiteral("color:red;");
    QTest::newRow("attribute, only mso") << QStringLiteral("mso-yfti-irow:0") << false << QString();
    // A semicolon inside quotes does not end a declaration. This matters for what is dropped as
    // well: cutting mso-x at its inner semicolon would leave d\" behind to spoil the colour after
    // it.
    QTest::newRow("quoted semicolon in a value")
        << QStringLiteral("font-family:\"a;b\";mso-x:\"c;d\";color:red") << false
        << QStringLiteral("font-family:\"a;b\";color:red");
    // The mso- prefix is matched in either case. A rule left without declarations keeps its
    // selector and empty braces.
    QTest::newRow("several rules") << QStringLiteral("h1 {mso-a:1;font-size:20pt}\r\np {MSO-B:2}") << true
                                   << QStringLiteral("h1 {font-size:20pt}\r\np {}");
    QTest::newRow("nested at-rule") << QStringLiteral("@media print {p {mso-c:3; color:red}}") << true
                                    << QStringLiteral("@media print {p { color:red}}");
    QTest::newRow("property merely ending in mso is kept")
        << QStringLiteral("p {x-mso-like:1}") << true << QStringLiteral("p {x-mso-like:1}");
    // Qt reads only px, em and ex in these; pt and cm would count as 0.
    QTest::newRow("heading margins in pt")
        << QStringLiteral("h2 {margin-top:12.0pt; margin-bottom:3.0pt}") << true
        << QStringLiteral("h2 {margin-top:16px; margin-bottom:4px}");
    // At 96 px to 72 pt, 36 pt is 36 x 4 / 3 = 48 px, and -18 pt is -24 px. The sign has to
    // survive, since a hanging indent is a negative one.
    QTest::newRow("hanging list indent") << QStringLiteral("margin-right:36.0pt;text-indent:-18.0pt") << false
                                         << QStringLiteral("margin-right:48px;text-indent:-24px");
    // Each length in a shorthand is converted by itself: 5.4 x 4 / 3 = 7.2, and a zero takes the
    // px unit too.
    QTest::newRow("cell padding shorthand in cm and pt")
        << QStringLiteral("padding:0cm 5.4pt 0cm 5.4pt") << false
        << QStringLiteral("padding:0px 7.2px 0px 7.2px");
    // An inch is 96 px, a pica a sixth of that, 16 px, and 25.4 mm is one inch again.
    QTest::newRow("inches, picas and millimetres")
        << QStringLiteral("margin:1in 1pc 25.4mm") << false << QStringLiteral("margin:96px 16px 96px");
    QTest::newRow("font sizes keep their points")
        << QStringLiteral("font-size:16.0pt;font:7.0pt \"Times New Roman\"") << false
        << QStringLiteral("font-size:16.0pt;font:7.0pt \"Times New Roman\"");
    // Qt takes a border's width only when it comes first, and draws 3 px otherwise.
    QTest::newRow("border width moved first")
        << QStringLiteral("border:solid #996633 1.0pt;padding:0cm") << false
        << QStringLiteral("border:1.33333px solid #996633;padding:0px");
    // The spaces inside rgb() do not split the value, so the colour moves as one piece when the
    // width goes first. .5pt gives 0.666667px and 2.25pt gives 3px; the property's name keeps its
    // own case.
    QTest::newRow("border sides, a colour function, a name")
        << QStringLiteral("td {border-top:solid rgb(1, 2, 3) .5pt; BORDER-LEFT:double windowtext 2.25pt}")
        << true
        << QStringLiteral("td {border-top:0.666667px solid rgb(1, 2, 3); BORDER-LEFT:3px double windowtext}");
    // Without a width there is nothing to move to the front. border-width holds only a width, so
    // its length is converted and its order left alone.
    QTest::newRow("border without a width, and other border properties, as they are")
        << QStringLiteral("border:none;border-top:solid red;border-width:1pt") << false
        << QStringLiteral("border:none;border-top:solid red;border-width:1.33333px");
    // Values without an absolute unit keep their exact spelling; 50.0% is not shortened to 50%.
    QTest::newRow("px, em, percent and names untouched")
        << QStringLiteral("margin:2px 1.5em;width:50.0%;border:solid windowtext") << false
        << QStringLiteral("margin:2px 1.5em;width:50.0%;border:solid windowtext");
}

void TestWordHtml::normaliseCss()
{
    QFETCH(QString, css);
    QFETCH(bool, inBlock);
    QFETCH(QString, expected);
    QCOMPARE(qunut::pages::normaliseCss(css, inBlock), expected);
}

// The rules that match an element are gathered into one style attribute placed first in its tag,
// ahead of its own attributes. An element with a style of its own therefore carries two, its own
// coming second. The emptied style elements stay in the head.
void TestWordHtml::resolveStyleSheets_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("class rule before the element's own attributes, sheet emptied")
        << QStringLiteral("<head><style>p.MsoNormal {margin:0px; font-size:14.0pt}</style></head>"
                          "<body><p class=MsoNormal align=center style='color:red'>x</p><p>y</p></body>")
        << QStringLiteral("<head><style></style></head>"
                          "<body><p style='margin:0px;font-size:14.0pt' class=MsoNormal align=center "
                          "style='color:red'>x</p><p>y</p></body>");
    // p.a is more specific than p, so its red wins although p comes later in the sheet. The first
    // paragraph gets margin from p and then red from p.a; the second matches only p and gets blue.
    QTest::newRow("more specific rule later, whatever the sheet's order")
        << QStringLiteral(
               "<style>p.a {color:red} p {color:blue; margin:0px}</style><body><p class=a>x</p><p>y</p>")
        << QStringLiteral("<style></style><body><p style='margin:0px;color:red' class=a>x</p><p "
                          "style='color:blue;margin:0px'>y</p></body>");
    // The element centres itself, so the sheet's text-align is left out for it and only the colour
    // is carried over.
    QTest::newRow("what the element's own style sets again is left out")
        << QStringLiteral(
               "<style>h1 {text-align:right; color:maroon}</style><body><h1 style='text-align:center'>x</h1>")
        << QStringLiteral(
               "<style></style><body><h1 style='color:maroon' style='text-align:center'>x</h1></body>");
    // The class attribute is a list split at spaces: \"a k\" contains k, while ka is another class
    // and does not match.
    QTest::newRow("one class of several, class-only rule, any element")
        << QStringLiteral("<style>.k {color:navy}</style><body><span class=\"a k\">x</span><b class=ka>y</b>")
        << QStringLiteral("<style></style><body><span style='color:navy' class=\"a k\">x</span><b "
                          "class=ka>y</b></body>");
    // An a element is a link only if it has an href, so the one with just a name gets no colour.
    QTest::newRow("a:link only for a link, a:visited never")
        << QStringLiteral("<style>a:link {color:blue} a:visited {color:purple}</style><body><a "
                          "href=\"#x\">l</a><a name=x>n</a>")
        << QStringLiteral(
               "<style></style><body><a style='color:blue' href=\"#x\">l</a><a name=x>n</a></body>");
    // The resolved attribute is written in single quotes, so the family's double quotes can stay
    // inside it.
    QTest::newRow("quoted family; at-rules and unread properties dropped")
        << QStringLiteral("<style>@font-face {font-family:Tahoma;} @page S {size:10px} p {direction:rtl; "
                          "unicode-bidi:embed; font-family:\"Simplified Arabic\"}</style><body><p>x")
        << QStringLiteral("<style></style><body><p style='font-family:\"Simplified Arabic\"'>x</p></body>");
    QTest::newRow("several sheets in the head")
        << QStringLiteral("<style>p {color:red}</style><style>p {margin:0px}</style><body><p>x")
        << QStringLiteral("<style></style><style></style><body><p style='color:red;margin:0px'>x</p></body>");
    // Kept as they are: what this pass would resolve otherwise than Qt applies it.
    const QString descendant =
        QStringLiteral("<style>div p {color:red}</style><body><div><p>x</p></div></body>");
    // The same string is input and expected: the page has to come back unchanged, its sheet
    // included, because a sheet emptied without its rule being carried over would lose the colour.
    QTest::newRow("descendant selector") << descendant << descendant;
    const QString hover = QStringLiteral("<style>a:hover {color:red}</style><body><a href=x>x</a></body>");
    QTest::newRow("other pseudo-class") << hover << hover;
    const QString media = QStringLiteral("<style>@media screen {p {color:red}}</style><body><p>x</p></body>");
    QTest::newRow("media rule") << media << media;
    // The second sheet stands in the body, after the paragraph. The head's sheet is left alone as
    // well, although its rule on its own could be resolved.
    const QString late =
        QStringLiteral("<style>p {color:red}</style><body><p>x</p><style>p {margin:0px}</style></body>");
    QTest::newRow("a sheet in the body") << late << late;
    const QString none = QStringLiteral("<p class=a>x</p>");
    QTest::newRow("no body, no sheet") << none << none;
}

void TestWordHtml::resolveStyleSheets()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(qunut::pages::resolveStyleSheets(input), expected);
}

void TestWordHtml::symbolFaces_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // Word's bullet: the Symbol face's 0xB7, then no-break spaces in a text face of their own.
    QTest::newRow("word's list bullet")
        << QStringLiteral(
               "<p><span style='font-size:16.0pt;font-family:Symbol;mso-bidi-font-family:Symbol'>\u00b7"
               "<span style='font:7.0pt \"Times New Roman\"'>&nbsp;&nbsp;</span></span>x</p>")
        << QStringLiteral(
               "<p><span style='font-size:16.0pt;'>\u2022<span style='font:7.0pt \"Times New Roman\"'>"
               "&nbsp;&nbsp;</span></span>x</p>");
    // The face's declaration goes even when it is the only one, which leaves an empty style
    // attribute. The no-break space has no other character to become and stays, while a turns into
    // alpha.
    QTest::newRow("no-break space in the Symbol face")
        << QStringLiteral("<span style='font-family:\"Symbol\"'>&nbsp;a</span>")
        << QStringLiteral("<span style=''>&nbsp;\u03b1</span>");
    // A face attribute is removed altogether, unlike the style attribute above. The private-use
    // code gives the same bullet as the plain one in the first row.
    QTest::newRow("private-use code, font element")
        << QStringLiteral("<font face=Symbol>\uf0b7</font>") << QStringLiteral("<font>\u2022</font>");
    // The face is set on the div and the text is in the b inside it, so the mapping has to follow
    // the face down the tree.
    QTest::newRow("wingdings square and arrow, inherited")
        << QStringLiteral("<div style='font-family:Wingdings'><b>\u00a7\u00d8</b></div>")
        << QStringLiteral("<div style=''><b>\u25aa\u27a2</b></div>");
    // The nearest face decides. Arial takes over inside the Symbol span, so the a stays an a;
    // mapped, it would be alpha.
    QTest::newRow("a text face inside a symbol face keeps its text")
        << QStringLiteral(
               "<span style='font-family:Symbol'><span style='font-family:Arial'>a\u00b7</span></span>")
        << QStringLiteral("<span style=''><span style='font-family:Arial'>a\u00b7</span></span>");
    // The same two characters as in the rows above, in an ordinary face: nothing may change.
    QTest::newRow("other faces untouched")
        << QStringLiteral("<span style='font-family:\"Simplified Arabic\"'>\u00b7a</span>")
        << QStringLiteral("<span style='font-family:\"Simplified Arabic\"'>\u00b7a</span>");
}

// Word's symbol faces come out as the characters they stand for, drawn in the page's faces.
void TestWordHtml::symbolFaces()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // Works on the tree without calling normaliseWordHtml, so a failure here points to the parser,
    // the mapping or the writer. mapSymbolFaces changes the tree in place, and it has to run
    // before the tree is written.
    qunut::pages::HtmlTree tree = qunut::pages::HtmlTree::parse(input);
    qunut::pages::mapSymbolFaces(tree);
    QCOMPARE(qunut::pages::writeMarkup(tree, false), expected);
}

// A table with no direction of its own or around it counts as right-to-left. Its cells are then
// stored in reverse, so that drawing them from the left shows the first one at the right.
void TestWordHtml::mirrorTables_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("cells reversed, table to the right")
        << QStringLiteral("<table><tr><td>1</td><td>2</td></tr></table>")
        << QStringLiteral("<table align=right><tr><td>2</td><td>1</td></tr></table>");
    // White space between the cells goes when they are put in their new order; that between the
    // rows stays, with \r\n turned into \n.
    QTest::newRow("word layout with whitespace")
        << QStringLiteral("<table dir=RTL>\r\n <tr>\r\n  <td>1</td>\r\n  <td>2</td>\r\n </tr>\r\n</table>")
        << QStringLiteral("<table dir=RTL align=right>\n <tr><td>2</td><td>1</td></tr>\n</table>");
    // Only the alignment is the table's own choice here. The cells are still reversed.
    QTest::newRow("own alignment kept")
        << QStringLiteral("<table align=center><tr><td>1</td><td>2</td></tr></table>")
        << QStringLiteral("<table align=center><tr><td>2</td><td>1</td></tr></table>");
    QTest::newRow("left-to-right table untouched")
        << QStringLiteral("<table dir=ltr><tr><td>1</td><td>2</td></tr></table>")
        << QStringLiteral("<table dir=ltr><tr><td>1</td><td>2</td></tr></table>");
    QTest::newRow("direction inherited from an enclosing element")
        << QStringLiteral("<div dir=LTR><table><tr><td>1</td><td>2</td></tr></table></div>")
        << QStringLiteral("<div dir=LTR><table><tr><td>1</td><td>2</td></tr></table></div>");
    // The div is closed before the table and must not lend it its direction, so the table is
    // mirrored as usual.
    QTest::newRow("enclosing element closed before the table")
        << QStringLiteral("<div dir=LTR></div><table><tr><td>1</td><td>2</td></tr></table>")
        << QStringLiteral("<div dir=LTR></div><table align=right><tr><td>2</td><td>1</td></tr></table>");
    // The table has two columns and the second row one cell. Reversed without a filler, 3 would be
    // drawn at the left, under 2; the empty cell pushes it to the right, under 1, where it is
    // read.
    QTest::newRow("short row filled on the left")
        << QStringLiteral("<table><tr><td>1</td><td>2</td></tr><tr><td>3</td></tr></table>")
        << QStringLiteral(
               "<table align=right><tr><td>2</td><td>1</td></tr><tr><td></td><td>3</td></tr></table>");
    // A cell with colspan=2 fills both columns, so the first row needs no filler.
    QTest::newRow("colspan")
        << QStringLiteral("<table><tr><td colspan=2>1</td></tr><tr><td>2</td><td>3</td></tr></table>")
        << QStringLiteral(
               "<table align=right><tr><td colspan=2>1</td></tr><tr><td>3</td><td>2</td></tr></table>");
    // The second row has one cell, but a reaches down into its other column, so the row is full. A
    // filler here would add a third column.
    QTest::newRow("rowspan fills the row below")
        << QStringLiteral("<table><tr><td rowspan=2>a</td><td>b</td></tr><tr><td>c</td></tr></table>")
        << QStringLiteral(
               "<table align=right><tr><td>b</td><td rowspan=2>a</td></tr><tr><td>c</td></tr></table>");
    QTest::newRow("header cells inside tbody")
        << QStringLiteral("<table><tbody><tr><th>h1</th><th>h2</th></tr></tbody></table>")
        << QStringLiteral("<table align=right><tbody><tr><th>h2</th><th>h1</th></tr></tbody></table>");
    QTest::newRow("closing tags omitted")
        << QStringLiteral("<table><tr><td>1<td>2<tr><td>3<td>4</table>")
        << QStringLiteral(
               "<table align=right><tr><td>2</td><td>1</td></tr><tr><td>4</td><td>3</td></tr></table>");
    // The inner table moves along with its cell, and its own row is reversed as well, since the
    // cell is right-to-left like the table around it.
    QTest::newRow("nested table in a right-to-left cell")
        << QStringLiteral(
               "<table><tr><td><table><tr><td>x</td><td>y</td></tr></table></td><td>2</td></tr></table>")
        << QStringLiteral("<table align=right><tr><td>2</td><td><table "
                          "align=right><tr><td>y</td><td>x</td></tr></table></td></tr></table>");
    // Only the outer row is reversed. The cell's dir=ltr holds for the table inside it, which also
    // gets no alignment.
    QTest::newRow("nested table in a left-to-right cell")
        << QStringLiteral("<table><tr><td "
                          "dir=ltr><table><tr><td>x</td><td>y</td></tr></table></td><td>2</td></tr></table>")
        << QStringLiteral("<table align=right><tr><td>2</td><td "
                          "dir=ltr><table><tr><td>x</td><td>y</td></tr></table></td></tr></table>");
    QTest::newRow("no table") << QStringLiteral("<p dir=ltr>a</p><p>b</p>")
                              << QStringLiteral("<p dir=ltr>a</p><p>b</p>");
}

void TestWordHtml::mirrorTables()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(mirrorRightToLeftTables(input), expected);
}

// The paths start with macros set by the build. They must be string literals, because the compiler
// joins them to the file name that follows.
void TestWordHtml::storedPagesWithinLimits_data()
{
    QTest::addColumn<QString>("path");
    for (int k = 1; k <= 3; ++k)
        QTest::newRow(qPrintable(QStringLiteral("page %1").arg(k)))
            << QStringLiteral(QUNUT_STORED_PAGES "/first%1.htm").arg(k);
    QTest::newRow("word fixture") << QStringLiteral(QUNUT_PAGES_FIXTURES "/wordpage.htm");
}

// The book's own pages pass whole: nothing cut, no tag written otherwise than it stands.
void TestWordHtml::storedPagesWithinLimits()
{
    QFETCH(QString, path);
    QFile file(path);
    // Fails at once if the page is missing. An empty input would cut nothing either, and the
    // counters below would then prove nothing.
    QVERIFY(file.open(QIODevice::ReadOnly));
    MarkupCuts cuts;
    // The same order as for a page that is shown: bytes to text first, then the markup. cuts is
    // filled on the way.
    const QString out = normaliseWordHtml(qunut::pages::decodePage(file.readAll()), &cuts);
    QVERIFY(!out.isEmpty());
    QCOMPARE(cuts.tooDeep, 0);
    QCOMPARE(cuts.outside, 0);
    QCOMPARE(cuts.tableLimits, 0);
    QCOMPARE(cuts.remade, 0);
    QVERIFY(!cuts.unparsed);
}

namespace {

// Most elements open at once in well-nested markup (the pass writes nothing else).
int OpenAtMost(const QString& html, const QString& name)
{
    // open follows the nesting and most keeps its highest value. Two tables side by side give 1, a
    // table in another's cell gives 2.
    int open = 0;
    int most = 0;
    const QString start = u'<' + name;
    const QString end = QStringLiteral("</") + name + u'>';
    // Stops at each < in turn. A < in the page's text does not mislead the count, because the pass
    // writes it as &lt;.
    for (qsizetype i = html.indexOf(u'<'); i >= 0; i = html.indexOf(u'<', i + 1)) {
        if (html.sliced(i).startsWith(end)) {
            --open;
        } else if (html.sliced(i).startsWith(start)
                   && (html[i + start.size()] == u'>' || html[i + start.size()] == u' ')) {
            // The character after the name has to be > or a space, otherwise a longer name with
            // the same beginning would count too, as br would for b.
            most = std::max(most, ++open);
        }
    }
    return most;
}

} // namespace

// mostOpen is compared for equality, so it is more than an upper bound. The rows that nest too
// deep must come out exactly as deep as the limit, which also catches a pass that cuts too much.
void TestWordHtml::hostilePagesBounded_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("element");
    QTest::addColumn<int>("mostOpen");
    // A wide first row and 20 000 short ones: the mirroring's filling grew it 2000-fold.
    QTest::newRow("colspan=1000 then 20000 rows")
        << QStringLiteral("<table><tr><td colspan=1000>a</td></tr>")
               + QStringLiteral("<tr><td>b</td></tr>").repeated(20000) + QStringLiteral("</table>")
        << QStringLiteral("table") << 1;
    // Taken at its word, one such cell claims 1000 x 1000 = 1,000,000 places in the grid, and
    // there are 2000 of them.
    QTest::newRow("colspan=1000 rowspan=1000 cells")
        << QStringLiteral("<table>")
               + QStringLiteral("<tr><td colspan=1000 rowspan=1000>a</td></tr>").repeated(2000)
               + QStringLiteral("</table>")
        << QStringLiteral("table") << 1;
    // The size check alone would miss this one: 15 characters for each opening and 18 for the end
    // tags make 99,000 for all 3000 levels, below three times the page's 45,001. The depth count
    // is what tests it.
    QTest::newRow("tables nested 3000 deep")
        << QStringLiteral("<table><tr><td>").repeated(3000) + QStringLiteral("x") << QStringLiteral("table")
        << limits::TableDepth;
    QTest::newRow("40000 nested divs") << QStringLiteral("<div>").repeated(40000) + QStringLiteral("x")
                                              + QStringLiteral("</div>").repeated(40000)
                                       << QStringLiteral("div") << limits::Depth;
    // A quote in a bare value hides nothing: the tables after it are cut like any others.
    QTest::newRow("tables nested after a quote in a bare value")
        << QStringLiteral("<p a=b'c>") + QStringLiteral("<table><tr><td>").repeated(3000)
               + QStringLiteral("'>")
        << QStringLiteral("table") << limits::TableDepth;
    // If the title's text were taken for a span, the table would count as 1000 columns wide, and
    // each row would need filling to match.
    QTest::newRow("1000 rows, a span inside another attribute's value")
        << QStringLiteral("<table>")
               + QStringLiteral("<tr><td title=\" colspan=1000\">b</td></tr>").repeated(1000)
               + QStringLiteral("</table>")
        << QStringLiteral("table") << 1;
    // Each inner table ends the one before it, as in the row with a table between rows above, so
    // 3001 tables follow one another and no more than one is open.
    QTest::newRow("sibling tables between rows")
        << QStringLiteral("<table><tr><td>a</td></tr>")
               + QStringLiteral("<table><tr><td>b</td></tr></table>").repeated(3000)
               + QStringLiteral("</table>")
        << QStringLiteral("table") << 1;
}

// Whatever the page, the pass and the mirroring after it write a few times its size at most,
// nest no deeper than the limits, and keep every table's rows times columns within them.
void TestWordHtml::hostilePagesBounded()
{
    QFETCH(QString, page);
    QFETCH(QString, element);
    QFETCH(int, mostOpen);
    const QString normalised = normaliseWordHtml(page);
    // The pass may add end tags and escapes, so the output can be longer than the page, but only
    // in proportion to it.
    QVERIFY2(normalised.size() <= 3 * page.size(), qPrintable(QString::number(normalised.size())));
    const QString mirrored = mirrorRightToLeftTables(normalised);
    // Mirroring may also add empty cells. <td></td> has nine characters, so ten for each of
    // limits::Cells leaves room for them. The braces make the product a qsizetype.
    QVERIFY2(mirrored.size() <= 3 * page.size() + qsizetype {10} * limits::Cells,
             qPrintable(QString::number(mirrored.size())));
    // Counts in the normalised text, before the mirroring.
    QCOMPARE(OpenAtMost(normalised, element), mostOpen);
}

void TestWordHtml::remadeElementsBounded_data()
{
    QTest::addColumn<int>("fonts");
    QTest::addColumn<int>("paragraphs");
    // The parser opens every formatting element left open again in each paragraph after it.
    QTest::newRow("100 fonts, 100 paragraphs") << 100 << 100;
    // Opened again in full, 1000 fonts in 1000 paragraphs would be 1,000,000 elements.
    QTest::newRow("1000 fonts, 1000 paragraphs") << 1000 << 1000;
}

// Markup that has the parser make elements anew for each paragraph grows no more than the
// page limits allow, and keeps every paragraph's text.
void TestWordHtml::remadeElementsBounded()
{
    QFETCH(int, fonts);
    QFETCH(int, paragraphs);
    QString page = QStringLiteral("<p>");
    // Every font gets a class of its own because HTML reopens no more than three identical
    // formatting elements; with equal tags the page would hardly grow.
    for (int i = 0; i < fonts; ++i)
        page += QStringLiteral("<font class=f%1>").arg(i);
    // Closing the paragraph leaves the fonts open, and that is what makes the parser repeat them
    // in each paragraph after it.
    page += QStringLiteral("</p>") + QStringLiteral("<p>x</p>").repeated(paragraphs);
    MarkupCuts cuts;
    const QString out = normaliseWordHtml(page, &cuts);
    // With 100 of each the page has 2397 characters, so 14,382 are allowed. Repeating all the
    // fonts, with their end tags, would take about 229,000.
    QVERIFY2(out.size() <= 6 * page.size(), qPrintable(QString::number(out.size())));
    // Either outcome will do: some of the repeated elements were cut and counted, or the page was
    // given up as unparsed. If neither is reported, the case was not exercised.
    QVERIFY(cuts.remade > 0 || cuts.unparsed);
    // The letter x occurs in the page only as the paragraphs' text, in no tag, class or attribute
    // name, so counting it counts the paragraphs that kept theirs.
    QCOMPARE(out.count(u'x'), paragraphs);
}

// No widget or font is needed, so the test runs on a QCoreApplication and works without a display.
// The moc file is included below because the Q_OBJECT class is defined in this source and not in a
// header.
QTEST_GUILESS_MAIN(TestWordHtml)
#include "tst_wordhtml.moc"
