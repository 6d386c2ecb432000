#include "pages/PageMarkup.h"
#include "pages/WordHtml.h"

#include <QFile>

#include <QStringDecoder>
#include <QTest>

using namespace Qt::StringLiterals;
using qunut::pages::DecodePage;
using qunut::pages::MarkupCuts;
namespace limits = qunut::pages::limits;
using qunut::pages::DeclaredCharset;
using qunut::pages::NormaliseCss;
using qunut::pages::MirrorRightToLeftTables;
using qunut::pages::NormaliseWordHtml;
using qunut::pages::ResolveStyleSheets;

namespace {
// "القنوت" as code page 1256 bytes, written out so the test does not trust the decoder it tests.
const QByteArray kQunut1256 = QByteArrayLiteral("\xC7\xE1\xDE\xE4\xE6\xCA");
const QString kQunut = u"القنوت"_s;
} // namespace

class TestWordHtml : public QObject {
    Q_OBJECT
private slots:
    void declaredCharset_data();
    void declaredCharset();
    void decodePage_data();
    void decodePage();
    void decodePageMatchesSystemDecoder();
    void normalise_data();
    void normalise();
    void normaliseCss_data();
    void normaliseCss();
    void resolveStyleSheets_data();
    void resolveStyleSheets();
    void mirrorTables_data();
    void mirrorTables();
    void storedPagesWithinLimits_data();
    void storedPagesWithinLimits();
    void hostilePagesBounded_data();
    void hostilePagesBounded();
};

void TestWordHtml::declaredCharset_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("charset");
    QTest::newRow("word http-equiv")
        << QByteArray("<head><meta http-equiv=Content-Type content=\"text/html; charset=windows-1256\">")
        << QByteArray("windows-1256");
    QTest::newRow("html5 charset attribute")
        << QByteArray("<meta charset=\"utf-8\"><p>x</p>") << QByteArray("utf-8");
    QTest::newRow("single quotes, upper case")
        << QByteArray("<META HTTP-EQUIV='Content-Type' CONTENT='text/html; CHARSET=UTF-8'>")
        << QByteArray("UTF-8");
    QTest::newRow("first meta with a charset wins")
        << QByteArray("<meta name=ProgId content=Word.Document><meta charset=iso-8859-6>"
                      "<meta charset=utf-8>")
        << QByteArray("iso-8859-6");
    QTest::newRow("no meta") << QByteArray("<html><body>charset=utf-8</body></html>")
                             << QByteArray();
    QTest::newRow("meta without charset")
        << QByteArray("<meta name=Generator content=\"Microsoft Word 10\">") << QByteArray();
}

void TestWordHtml::declaredCharset()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, charset);
    QCOMPARE(DeclaredCharset(page), charset);
}

void TestWordHtml::decodePage_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::newRow("windows-1256 declared")
        << QByteArray("<meta http-equiv=Content-Type content=\"text/html; charset=windows-1256\"><p>"
                      + kQunut1256 + "</p>");
    QTest::newRow("no declaration falls back to windows-1256")
        << QByteArray("<p>" + kQunut1256 + "</p>");
    QTest::newRow("unknown charset falls back to windows-1256")
        << QByteArray("<meta charset=x-no-such-set><p>" + kQunut1256 + "</p>");
    QTest::newRow("utf-8 declared is honoured")
        << QByteArray("<meta charset=utf-8><p>" + kQunut.toUtf8() + "</p>");
}

void TestWordHtml::decodePage()
{
    QFETCH(QByteArray, page);
    const QString text = DecodePage(page);
    QVERIFY2(text.contains(u"<p>"_s + kQunut + u"</p>"_s), qPrintable(text));
}

// The pages decode through a table of their own; every byte must come out as the system's
// windows-1256 converter has it.
void TestWordHtml::decodePageMatchesSystemDecoder()
{
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes.append(char(b));
    QStringDecoder decoder("windows-1256");
    QVERIFY(decoder.isValid());
    const QString expected = decoder.decode(bytes);
    QCOMPARE(expected.size(), 256);
    QCOMPARE(DecodePage(bytes), expected);
    const QByteArray declared = "<meta charset=windows-1256>";
    QCOMPARE(DecodePage(declared + bytes), QString::fromLatin1(declared) + expected);
}

void TestWordHtml::normalise_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("conditional comment with xml island")
        << u"a<!--[if gte mso 9]><xml>\r\n <o:DocumentProperties><o:Author>x</o:Author>"
           "</o:DocumentProperties>\r\n</xml><![endif]-->b"_s
        << u"ab"_s;
    QTest::newRow("conditional comment holding a style element")
        << u"<head><!--[if gte mso 10]>\r\n<style>p {font-size:40pt}</style>\r\n<![endif]--></head>"_s
        << u"<head></head>"_s;
    QTest::newRow("downlevel-revealed keeps its content")
        << u"<p><![if !supportEmptyParas]>&nbsp;<![endif]><o:p></o:p></p>"_s
        << u"<p>&nbsp;</p>"_s;
    QTest::newRow("valid downlevel-revealed form keeps its content")
        << u"<!--[if !mso]><!--><p>x</p><!--<![endif]-->"_s << u"<p>x</p>"_s;
    QTest::newRow("markers in upper case")
        << u"<![IF !supportLists]>1.<![ENDIF]><!--[IF gte mso 9]>hidden<![ENDIF]-->"_s
        << u"1."_s;
    QTest::newRow("plain comment")
        << u"<p>a<!-- note -->b</p>"_s << u"<p>ab</p>"_s;
    QTest::newRow("style comment markers and css comments")
        << u"<style>\r\n<!--\r\n /* Style Definitions */\r\np.MsoNormal\r\n\t{margin:0cm;}\r\n-->\r\n</style>"_s
        << u"<style>\r\n\r\n \r\np.MsoNormal\r\n\t{margin:0px;}\r\n\r\n</style>"_s;
    QTest::newRow("mso declarations in the style element")
        << u"<STYLE>p.a {mso-style-parent:\"\"; margin:0cm; mso-pagination:none}</STYLE>"_s
        << u"<STYLE>p.a { margin:0px;}</STYLE>"_s;
    QTest::newRow("mso declarations in style attributes")
        << u"<p class=MsoNormal dir=RTL style='mso-bidi-font-size:14.0pt;font-family:\"Simplified Arabic\"'>x</p>"_s
        << u"<p class=MsoNormal dir=RTL style='font-family:\"Simplified Arabic\"'>x</p>"_s;
    QTest::newRow("quoted > inside a tag")
        << u"<a title=\"x>y\" style=\"mso-a:b;color:red\">t</a>"_s
        << u"<a title=\"x>y\" style=\"color:red\">t</a>"_s;
    QTest::newRow("o:p tags go, their content stays")
        << u"<span>x<o:p>&nbsp;</o:p></span>"_s << u"<span>x&nbsp;</span>"_s;
    QTest::newRow("vml and word tags")
        << u"<v:shape id=a><v:imagedata src=\"a.png\" o:title=\"\"/></v:shape><w:Sdt>t</w:Sdt>"_s
        << u"t"_s;
    QTest::newRow("xml island outside a conditional comment")
        << u"<xml><o:shapedefaults v:ext=\"edit\"/></xml><p>x</p>"_s << u"<p>x</p>"_s;
    QTest::newRow("xml namespace declaration")
        << u"<?xml:namespace prefix = o ns = \"urn:schemas-microsoft-com:office:office\" /><p>x</p>"_s
        << u"<p>x</p>"_s;
    QTest::newRow("link, img and script go; meta stays")
        << u"<meta name=ProgId content=Word.Document><link rel=File-List href=\"./1.files/filelist.xml\">"
           "<script language=JavaScript>document.write('<b>x</b>')</script><img src=\"a.png\"><p>y</p>"_s
        << u"<meta name=ProgId content=Word.Document><p>y</p>"_s;
    // Qt would read "< b</p>" as a tag b.
    QTest::newRow("text with a bare <")
        << u"<p>a < b</p>"_s << u"<p>a &lt; b</p>"_s;
    // Markup written so that Qt's reader takes it as our scan does.
    QTest::newRow("unbalanced quote in a bare value")
        << u"<p a=b'c><img src=x.png></p>'>t"_s << u"<p a=\"b'c\">t</p>"_s;
    QTest::newRow("entity in a tag name") << u"<i&#109;g src=x.png>t"_s << u"<i src=\"x.png\">t</i>"_s;
    QTest::newRow("quoted tag name") << u"<\"img\" src=x.png>"_s << u"&lt;\"img\" src=x.png>"_s;
    QTest::newRow("space before a tag name") << u"< img src=x>"_s << u"&lt; img src=x>"_s;
    QTest::newRow("no-break space in a tag")
        << u"<p\u00a0dir=rtl>t</p>"_s << u"<p dir=\"rtl\">t</p>"_s;
    QTest::newRow("quote inside a closing tag")
        << u"<b>a</b '><img src=x.png>'>c"_s << u"<b>a</b>c"_s;
    QTest::newRow("declarations go") << u"<!DOCTYPE html><!x '><b>'><p>x</p>"_s << u"<p>x</p>"_s;
    QTest::newRow("markup inside a style element")
        << u"<style>p {}<b>x</b></style>"_s << u"<style>p {}b>x/b></style>"_s;
    // Elements Qt would close on its own are closed where it would close them.
    QTest::newRow("a paragraph closes the paragraph it is in")
        << u"<p>a<b>b<p>c</p>"_s << u"<p>a<b>b</b></p><p>c</p>"_s;
    QTest::newRow("an end tag closes what it encloses")
        << u"<div><span>a</div>b"_s << u"<div><span>a</span></div>b"_s;
    QTest::newRow("an item closes the item before it")
        << u"<ul><li>a<li>b</ul>"_s << u"<ul><li>a</li><li>b</li></ul>"_s;
    QTest::newRow("a cell closes the cell before it")
        << u"<table><tr><td>a<td>b</table>"_s << u"<table><tr><td>a</td><td>b</td></tr></table>"_s;
    QTest::newRow("a stray end tag goes") << u"a</b></br>b"_s << u"ab"_s;
    QTest::newRow("what is open at the end closes")
        << u"<table><tr><td><b>a"_s << u"<table><tr><td><b>a</b></td></tr></table>"_s;
    QTest::newRow("a self-closed element is written open and closed")
        << u"<div/>a<br/>"_s << u"<div></div>a<br/>"_s;
    // Table parts without their table, and tables between rows, lose their tags.
    QTest::newRow("a cell outside any row") << u"<td>a</td><th>b</th>"_s << u"ab"_s;
    QTest::newRow("a row outside any table") << u"<tr><td>a</td></tr>"_s << u"a"_s;
    QTest::newRow("a table between rows")
        << u"<table><tr><td>a</td></tr><table><tr><td>b</td></tr></table></table>"_s
        << u"<table><tr><td>a</td></tr>b</table>"_s;
    QTest::newRow("elements inside the title")
        << u"<head><title>a<table><tr><td>b</td></tr></table></title></head>"_s
        << u"<head><title>ab</title></head>"_s;
    QTest::newRow("the head keeps its own elements")
        << u"<head><title>t</title><style>p {}</style><meta charset=utf-8></head>"_s
        << u"<head><title>t</title><style>p {}</style><meta charset=utf-8></head>"_s;
    QTest::newRow("a table inside a cell stays")
        << u"<table><tr><td><table><tr><td>b</td></tr></table></td></tr></table>"_s
        << u"<table><tr><td><table><tr><td>b</td></tr></table></td></tr></table>"_s;
    // Spans as Qt reads them, within the limits.
    QTest::newRow("colspan beyond the columns")
        << u"<table><tr><td colspan=1000>a</td></tr></table>"_s
        << u"<table><tr><td colspan=64>a</td></tr></table>"_s;
    QTest::newRow("rowspan beyond the limit")
        << u"<table><tr><td rowspan=\"1000\">a</td></tr></table>"_s
        << u"<table><tr><td rowspan=64>a</td></tr></table>"_s;
    QTest::newRow("span Qt would read through an entity")
        << u"<table><tr><td colspan=\"&#57;99\" width=3>a</td></tr></table>"_s
        << u"<table><tr><td width=\"3\">a</td></tr></table>"_s;
    QTest::newRow("two colspans, the last one counts")
        << u"<table><tr><td colspan=2 colspan=3>a</td></tr></table>"_s
        << u"<table><tr><td colspan=3>a</td></tr></table>"_s;
    QTest::newRow("arabic text untouched")
        << u"<p dir=RTL><span lang=AR-SA>القنوت في الصلاة</span></p>"_s
        << u"<p dir=RTL><span lang=AR-SA>القنوت في الصلاة</span></p>"_s;
}

void TestWordHtml::normalise()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(NormaliseWordHtml(input), expected);
}

void TestWordHtml::normaliseCss_data()
{
    QTest::addColumn<QString>("css");
    QTest::addColumn<bool>("inBlock");
    QTest::addColumn<QString>("expected");
    QTest::newRow("attribute, last declaration")
        << u"color:red;mso-ansi-language:AR-SA"_s << false << u"color:red;"_s;
    QTest::newRow("attribute, only mso") << u"mso-yfti-irow:0"_s << false << QString();
    QTest::newRow("quoted semicolon in a value")
        << u"font-family:\"a;b\";mso-x:\"c;d\";color:red"_s << false
        << u"font-family:\"a;b\";color:red"_s;
    QTest::newRow("several rules")
        << u"h1 {mso-a:1;font-size:20pt}\r\np {MSO-B:2}"_s << true
        << u"h1 {font-size:20pt}\r\np {}"_s;
    QTest::newRow("nested at-rule")
        << u"@media print {p {mso-c:3; color:red}}"_s << true
        << u"@media print {p { color:red}}"_s;
    QTest::newRow("property merely ending in mso is kept")
        << u"p {x-mso-like:1}"_s << true << u"p {x-mso-like:1}"_s;
    // Qt reads only px, em and ex in these; pt and cm would count as 0.
    QTest::newRow("heading margins in pt")
        << u"h2 {margin-top:12.0pt; margin-bottom:3.0pt}"_s << true
        << u"h2 {margin-top:16px; margin-bottom:4px}"_s;
    QTest::newRow("hanging list indent")
        << u"margin-right:36.0pt;text-indent:-18.0pt"_s << false
        << u"margin-right:48px;text-indent:-24px"_s;
    QTest::newRow("cell padding shorthand in cm and pt")
        << u"padding:0cm 5.4pt 0cm 5.4pt"_s << false << u"padding:0px 7.2px 0px 7.2px"_s;
    QTest::newRow("inches, picas and millimetres")
        << u"margin:1in 1pc 25.4mm"_s << false << u"margin:96px 16px 96px"_s;
    QTest::newRow("font sizes keep their points")
        << u"font-size:16.0pt;font:7.0pt \"Times New Roman\""_s << false
        << u"font-size:16.0pt;font:7.0pt \"Times New Roman\""_s;
    // Qt takes a border's width only when it comes first, and draws 3 px otherwise.
    QTest::newRow("border width moved first")
        << u"border:solid #996633 1.0pt;padding:0cm"_s << false
        << u"border:1.33333px solid #996633;padding:0px"_s;
    QTest::newRow("border sides, a colour function, a name")
        << u"td {border-top:solid rgb(1, 2, 3) .5pt; BORDER-LEFT:double windowtext 2.25pt}"_s << true
        << u"td {border-top:0.666667px solid rgb(1, 2, 3); BORDER-LEFT:3px double windowtext}"_s;
    QTest::newRow("border without a width, and other border properties, as they are")
        << u"border:none;border-top:solid red;border-width:1pt"_s << false
        << u"border:none;border-top:solid red;border-width:1.33333px"_s;
    QTest::newRow("px, em, percent and names untouched")
        << u"margin:2px 1.5em;width:50.0%;border:solid windowtext"_s << false
        << u"margin:2px 1.5em;width:50.0%;border:solid windowtext"_s;
}

void TestWordHtml::normaliseCss()
{
    QFETCH(QString, css);
    QFETCH(bool, inBlock);
    QFETCH(QString, expected);
    QCOMPARE(NormaliseCss(css, inBlock), expected);
}

void TestWordHtml::resolveStyleSheets_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("class rule before the element's own attributes, sheet emptied")
        << u"<head><style>p.MsoNormal {margin:0px; font-size:14.0pt}</style></head>"
           "<body><p class=MsoNormal align=center style='color:red'>x</p><p>y</p></body>"_s
        << u"<head><style></style></head>"
           "<body><p style='margin:0px;font-size:14.0pt' class=MsoNormal align=center style='color:red'>x</p><p>y</p></body>"_s;
    QTest::newRow("more specific rule later, whatever the sheet's order")
        << u"<style>p.a {color:red} p {color:blue; margin:0px}</style><body><p class=a>x</p><p>y</p>"_s
        << u"<style></style><body><p style='margin:0px;color:red' class=a>x</p><p style='color:blue;margin:0px'>y</p>"_s;
    QTest::newRow("what the element's own style sets again is left out")
        << u"<style>h1 {text-align:right; color:maroon}</style><body><h1 style='text-align:center'>x</h1>"_s
        << u"<style></style><body><h1 style='color:maroon' style='text-align:center'>x</h1>"_s;
    QTest::newRow("one class of several, class-only rule, any element")
        << u"<style>.k {color:navy}</style><body><span class=\"a k\">x</span><b class=ka>y</b>"_s
        << u"<style></style><body><span style='color:navy' class=\"a k\">x</span><b class=ka>y</b>"_s;
    QTest::newRow("a:link only for a link, a:visited never")
        << u"<style>a:link {color:blue} a:visited {color:purple}</style><body><a href=\"#x\">l</a><a name=x>n</a>"_s
        << u"<style></style><body><a style='color:blue' href=\"#x\">l</a><a name=x>n</a>"_s;
    QTest::newRow("quoted family; at-rules and unread properties dropped")
        << u"<style>@font-face {font-family:Tahoma;} @page S {size:10px} p {direction:rtl; unicode-bidi:embed; font-family:\"Simplified Arabic\"}</style><body><p>x"_s
        << u"<style></style><body><p style='font-family:\"Simplified Arabic\"'>x"_s;
    QTest::newRow("several sheets in the head")
        << u"<style>p {color:red}</style><style>p {margin:0px}</style><body><p>x"_s
        << u"<style></style><style></style><body><p style='color:red;margin:0px'>x"_s;
    // Kept as they are: what this pass would resolve otherwise than Qt applies it.
    const QString descendant = u"<style>div p {color:red}</style><body><div><p>x</p></div>"_s;
    QTest::newRow("descendant selector") << descendant << descendant;
    const QString hover = u"<style>a:hover {color:red}</style><body><a href=x>x</a>"_s;
    QTest::newRow("other pseudo-class") << hover << hover;
    const QString media = u"<style>@media screen {p {color:red}}</style><body><p>x"_s;
    QTest::newRow("media rule") << media << media;
    const QString late = u"<style>p {color:red}</style><body><p>x</p><style>p {margin:0px}</style>"_s;
    QTest::newRow("a sheet in the body") << late << late;
    const QString none = u"<p class=a>x</p>"_s;
    QTest::newRow("no body, no sheet") << none << none;
}

void TestWordHtml::resolveStyleSheets()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(ResolveStyleSheets(input), expected);
}

void TestWordHtml::mirrorTables_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("cells reversed, table to the right")
        << u"<table><tr><td>1</td><td>2</td></tr></table>"_s
        << u"<table align=right><tr><td>2</td><td>1</td></tr></table>"_s;
    QTest::newRow("word layout with whitespace")
        << u"<table dir=RTL>\r\n <tr>\r\n  <td>1</td>\r\n  <td>2</td>\r\n </tr>\r\n</table>"_s
        << u"<table dir=RTL align=right>\r\n <tr>\r\n  <td>2</td>\r\n <td>1</td>\r\n  </tr>\r\n</table>"_s;
    QTest::newRow("own alignment kept")
        << u"<table align=center><tr><td>1</td><td>2</td></tr></table>"_s
        << u"<table align=center><tr><td>2</td><td>1</td></tr></table>"_s;
    QTest::newRow("left-to-right table untouched")
        << u"<table dir=ltr><tr><td>1</td><td>2</td></tr></table>"_s
        << u"<table dir=ltr><tr><td>1</td><td>2</td></tr></table>"_s;
    QTest::newRow("direction inherited from an enclosing element")
        << u"<div dir=LTR><table><tr><td>1</td><td>2</td></tr></table></div>"_s
        << u"<div dir=LTR><table><tr><td>1</td><td>2</td></tr></table></div>"_s;
    QTest::newRow("enclosing element closed before the table")
        << u"<div dir=LTR></div><table><tr><td>1</td><td>2</td></tr></table>"_s
        << u"<div dir=LTR></div><table align=right><tr><td>2</td><td>1</td></tr></table>"_s;
    QTest::newRow("short row filled on the left")
        << u"<table><tr><td>1</td><td>2</td></tr><tr><td>3</td></tr></table>"_s
        << u"<table align=right><tr><td>2</td><td>1</td></tr><tr><td></td><td>3</td></tr></table>"_s;
    QTest::newRow("colspan")
        << u"<table><tr><td colspan=2>1</td></tr><tr><td>2</td><td>3</td></tr></table>"_s
        << u"<table align=right><tr><td colspan=2>1</td></tr><tr><td>3</td><td>2</td></tr></table>"_s;
    QTest::newRow("rowspan fills the row below")
        << u"<table><tr><td rowspan=2>a</td><td>b</td></tr><tr><td>c</td></tr></table>"_s
        << u"<table align=right><tr><td>b</td><td rowspan=2>a</td></tr><tr><td>c</td></tr></table>"_s;
    QTest::newRow("header cells inside tbody")
        << u"<table><tbody><tr><th>h1</th><th>h2</th></tr></tbody></table>"_s
        << u"<table align=right><tbody><tr><th>h2</th><th>h1</th></tr></tbody></table>"_s;
    QTest::newRow("closing tags omitted")
        << u"<table><tr><td>1<td>2<tr><td>3<td>4</table>"_s
        << u"<table align=right><tr><td>2<td>1<tr><td>4<td>3</table>"_s;
    QTest::newRow("nested table in a right-to-left cell")
        << u"<table><tr><td><table><tr><td>x</td><td>y</td></tr></table></td><td>2</td></tr></table>"_s
        << u"<table align=right><tr><td>2</td><td><table align=right><tr><td>y</td><td>x</td></tr></table></td></tr></table>"_s;
    QTest::newRow("nested table in a left-to-right cell")
        << u"<table><tr><td dir=ltr><table><tr><td>x</td><td>y</td></tr></table></td><td>2</td></tr></table>"_s
        << u"<table align=right><tr><td>2</td><td dir=ltr><table><tr><td>x</td><td>y</td></tr></table></td></tr></table>"_s;
    QTest::newRow("no table") << u"<p dir=ltr>a</p><p>b</p>"_s << u"<p dir=ltr>a</p><p>b</p>"_s;
}

void TestWordHtml::mirrorTables()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(MirrorRightToLeftTables(input), expected);
}

void TestWordHtml::storedPagesWithinLimits_data()
{
    QTest::addColumn<QString>("path");
    for (int k = 1; k <= 3; ++k)
        QTest::newRow(qPrintable(u"page %1"_s.arg(k)))
            << QStringLiteral(QUNUT_STORED_PAGES "/first%1.htm").arg(k);
    QTest::newRow("word fixture") << QStringLiteral(QUNUT_PAGES_FIXTURES "/wordpage.htm");
}

// The book's own pages pass whole: nothing cut, no tag written otherwise than it stands.
void TestWordHtml::storedPagesWithinLimits()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    MarkupCuts cuts;
    const QString out = NormaliseWordHtml(DecodePage(file.readAll()), &cuts);
    QVERIFY(!out.isEmpty());
    QCOMPARE(cuts.tooDeep, 0);
    QCOMPARE(cuts.outside, 0);
    QCOMPARE(cuts.tableLimits, 0);
    QCOMPARE(cuts.rewritten, 0);
}

namespace {

QString Repeat(const QString& piece, int times)
{
    QString out;
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Most elements open at once in well-nested markup (the pass writes nothing else).
int OpenAtMost(const QString& html, const QString& name)
{
    int open = 0;
    int most = 0;
    const QString start = u'<' + name;
    const QString end = u"</"_s + name + u'>';
    for (qsizetype i = html.indexOf(u'<'); i >= 0; i = html.indexOf(u'<', i + 1)) {
        if (html.sliced(i).startsWith(end)) {
            --open;
        } else if (html.sliced(i).startsWith(start)
                   && (html[i + start.size()] == u'>' || html[i + start.size()] == u' ')) {
            most = std::max(most, ++open);
        }
    }
    return most;
}

} // namespace

void TestWordHtml::hostilePagesBounded_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("element");
    QTest::addColumn<int>("mostOpen");
    // A wide first row and 20 000 short ones: the mirroring's filling grew it 2000-fold.
    QTest::newRow("colspan=1000 then 20000 rows")
        << u"<table><tr><td colspan=1000>a</td></tr>"_s + Repeat(u"<tr><td>b</td></tr>"_s, 20000)
               + u"</table>"_s
        << u"table"_s << 1;
    QTest::newRow("colspan=1000 rowspan=1000 cells")
        << u"<table>"_s + Repeat(u"<tr><td colspan=1000 rowspan=1000>a</td></tr>"_s, 2000)
               + u"</table>"_s
        << u"table"_s << 1;
    QTest::newRow("tables nested 3000 deep")
        << Repeat(u"<table><tr><td>"_s, 3000) + u"x"_s << u"table"_s << limits::TableDepth;
    QTest::newRow("40000 nested divs")
        << Repeat(u"<div>"_s, 40000) + u"x"_s + Repeat(u"</div>"_s, 40000) << u"div"_s
        << limits::Depth;
    // Our scan reads one tag up to the quote's end, so Qt must not see the tables either.
    QTest::newRow("nesting hidden behind a quote our scan saw")
        << u"<p a=b'c>"_s + Repeat(u"<table><tr><td>"_s, 3000) + u"'>"_s << u"table"_s << 0;
    QTest::newRow("sibling tables between rows")
        << u"<table><tr><td>a</td></tr>"_s + Repeat(u"<table><tr><td>b</td></tr></table>"_s, 3000)
               + u"</table>"_s
        << u"table"_s << 1;
}

// Whatever the page, the pass and the mirroring after it write a few times its size at most,
// nest no deeper than the limits, and keep every table's rows times columns within them.
void TestWordHtml::hostilePagesBounded()
{
    QFETCH(QString, page);
    QFETCH(QString, element);
    QFETCH(int, mostOpen);
    const QString normalised = NormaliseWordHtml(page);
    QVERIFY2(normalised.size() <= 3 * page.size(), qPrintable(QString::number(normalised.size())));
    const QString mirrored = MirrorRightToLeftTables(normalised);
    QVERIFY2(mirrored.size() <= 3 * page.size() + qsizetype{10} * limits::Cells,
             qPrintable(QString::number(mirrored.size())));
    QCOMPARE(OpenAtMost(normalised, element), mostOpen);
}

QTEST_GUILESS_MAIN(TestWordHtml)
#include "tst_wordhtml.moc"
