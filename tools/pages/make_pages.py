#!/usr/bin/env python3
"""Builds the three information pages from their UTF-8 sources.

The pages are stored as a word processor's "Save as Web Page" export would
leave them: HTML 4 with the processor's namespaces, properties in conditional
comments, a style element, code page 1256 bytes and CR LF line ends.

    make_pages.py            write resources/pages/first1.htm ... first3.htm
    make_pages.py --check    verify the stored pages without rewriting them

Source markup, one paragraph per line:
    @key value        document setting (title, filelist, created, saved, ...)
    # text            main heading, centred
    ## text           subject heading
    ^ text            centred paragraph
    - text            bulleted paragraph
    * title | pages | note    one work: listed here and in the table of works
    ~                 empty paragraph
    [layout] [next] [row] [end]   borderless layout table (cells, rows)
    [works]           the table of works collected from the '*' lines
    ; text            comment
    anything else     justified paragraph
Inline: **bold**, !!coloured!!, [text](target).
"""

import html.parser
import re
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
OUT = HERE.parent.parent / "resources" / "pages"
WRAP = 76
SIZE = "16.0pt"

# Sizes of the pages this content stands in for; ours must stay within a
# factor of two of them.
TARGETS = {"first1.htm": 17892, "first2.htm": 19710, "first3.htm": 81874}

REQUIRED = {
    "first1.htm": ['href="./1.files/filelist.xml"', '<a href="works.htm">'],
    "first2.htm": ['href="./2.files/filelist.xml"', '<a href="mailto:info@example.org">',
                   "<table class=MsoNormalTable border=0 cellspacing=0 cellpadding=0 dir=RTL"],
    "first3.htm": ['href="./new1.files/filelist.xml"', '<a href="http://www.example.org/">',
                   'bgcolor="#ffffec"', "<table class=MsoNormalTable border=1"],
}

COMMON = [
    '<html xmlns:v="urn:schemas-microsoft-com:vml" '
    'xmlns:o="urn:schemas-microsoft-com:office:office" '
    'xmlns:w="urn:schemas-microsoft-com:office:word" '
    'xmlns="http://www.w3.org/TR/REC-html40">',
    '<meta http-equiv=Content-Type content="text/html; charset=windows-1256">',
    "<meta name=ProgId content=Word.Document>",
    '<meta name=Generator content="Microsoft Word 11">',
    '<meta name=Originator content="Microsoft Word 11">',
    "<!--[if gte mso 9]><xml>",
    "<o:DocumentProperties>",
    "<w:WordDocument>",
    "<style>\n<!--",
    "p.MsoNormal, li.MsoNormal, div.MsoNormal",
    "@page Section1",
    "div.Section1\n\t{page:Section1;}",
    "<!--[if gte mso 10]>",
    "<div class=Section1 dir=RTL>",
    "<p class=MsoNormal dir=RTL",
    "lang=AR-SA",
    "<![if !supportEmptyParas]>&nbsp;<![endif]>",
    "<o:p></o:p>",
]

STYLE = """<style>
<!--
 /* Font Definitions */
 @font-face
	{font-family:Tahoma;
	panose-1:2 11 6 4 3 5 4 4 2 4;
	mso-font-charset:0;
	mso-generic-font-family:swiss;
	mso-font-pitch:variable;
	mso-font-signature:1627421319 -2147483648 8 0 66047 0;}
@font-face
	{font-family:"Simplified Arabic";
	panose-1:2 1 0 0 0 0 0 0 0 0;
	mso-font-charset:178;
	mso-generic-font-family:auto;
	mso-font-pitch:variable;
	mso-font-signature:8193 0 0 0 64 0;}
@font-face
	{font-family:"Traditional Arabic";
	panose-1:2 1 0 0 0 0 0 0 0 0;
	mso-font-charset:178;
	mso-generic-font-family:auto;
	mso-font-pitch:variable;
	mso-font-signature:8193 0 0 0 64 0;}
 /* Style Definitions */
 p.MsoNormal, li.MsoNormal, div.MsoNormal
	{mso-style-parent:"";
	margin:0cm;
	margin-bottom:.0001pt;
	text-align:right;
	mso-pagination:widow-orphan;
	direction:rtl;
	unicode-bidi:embed;
	font-size:14.0pt;
	font-family:"Simplified Arabic";
	mso-fareast-font-family:"Times New Roman";
	mso-bidi-font-family:"Simplified Arabic";
	mso-bidi-language:AR-SA;}
h1
	{mso-style-next:Normal;
	margin-top:12.0pt;
	margin-right:0cm;
	margin-bottom:6.0pt;
	margin-left:0cm;
	text-align:right;
	mso-pagination:widow-orphan;
	page-break-after:avoid;
	mso-outline-level:1;
	direction:rtl;
	unicode-bidi:embed;
	font-size:20.0pt;
	font-family:"Simplified Arabic";
	mso-bidi-font-family:"Simplified Arabic";
	color:maroon;
	mso-font-kerning:16.0pt;
	mso-bidi-language:AR-SA;
	font-weight:bold;}
h2
	{mso-style-next:Normal;
	margin-top:12.0pt;
	margin-right:0cm;
	margin-bottom:3.0pt;
	margin-left:0cm;
	text-align:right;
	mso-pagination:widow-orphan;
	page-break-after:avoid;
	mso-outline-level:2;
	direction:rtl;
	unicode-bidi:embed;
	font-size:17.0pt;
	font-family:"Simplified Arabic";
	mso-bidi-font-family:"Simplified Arabic";
	color:navy;
	mso-bidi-language:AR-SA;
	font-weight:bold;}
a:link, span.MsoHyperlink
	{color:blue;
	text-decoration:underline;
	text-underline:single;}
a:visited, span.MsoHyperlinkFollowed
	{color:purple;
	text-decoration:underline;
	text-underline:single;}
@page Section1
	{size:595.3pt 841.9pt;
	margin:72.0pt 90.0pt 72.0pt 90.0pt;
	mso-header-margin:35.4pt;
	mso-footer-margin:35.4pt;
	mso-paper-source:0;
	mso-gutter-direction:rtl;}
div.Section1
	{page:Section1;}
 /* List Definitions */
 @list l0
	{mso-list-id:1418525107;
	mso-list-type:hybrid;
	mso-list-template-ids:-1593283712 67698689 67698691 67698693 67698689 67698691 67698693 67698689 67698691 67698693;}
@list l0:level1
	{mso-level-number-format:bullet;
	mso-level-text:\\F0B7;
	mso-level-tab-stop:36.0pt;
	mso-level-number-position:right;
	margin-right:36.0pt;
	text-indent:-18.0pt;
	font-family:Symbol;}
ol
	{margin-bottom:0cm;}
ul
	{margin-bottom:0cm;}
-->
</style>
<!--[if gte mso 10]>
<style>
 /* Style Definitions */
 table.MsoNormalTable
	{mso-style-name:"Table Normal";
	mso-tstyle-rowband-size:0;
	mso-tstyle-colband-size:0;
	mso-style-noshow:yes;
	mso-style-parent:"";
	mso-padding-alt:0cm 5.4pt 0cm 5.4pt;
	mso-para-margin:0cm;
	mso-para-margin-bottom:.0001pt;
	mso-pagination:widow-orphan;
	font-size:10.0pt;
	font-family:"Times New Roman";
	mso-ansi-language:#0400;
	mso-fareast-language:#0400;
	mso-bidi-language:#0400;}
</style>
<![endif]-->"""

WORD_SETTINGS = """<!--[if gte mso 9]><xml>
 <w:WordDocument>
  <w:SpellingState>Clean</w:SpellingState>
  <w:GrammarState>Clean</w:GrammarState>
  <w:PunctuationKerning/>
  <w:ValidateAgainstSchemas/>
  <w:SaveIfXMLInvalid>false</w:SaveIfXMLInvalid>
  <w:IgnoreMixedContent>false</w:IgnoreMixedContent>
  <w:AlwaysShowPlaceholderText>false</w:AlwaysShowPlaceholderText>
  <w:Compatibility>
   <w:BreakWrappedTables/>
   <w:SnapToGridInCell/>
   <w:WrapTextWithPunct/>
   <w:UseAsianBreakRules/>
   <w:DontGrowAutofit/>
  </w:Compatibility>
  <w:BrowserLevel>MicrosoftInternetExplorer4</w:BrowserLevel>
 </w:WordDocument>
</xml><![endif]--><!--[if gte mso 9]><xml>
 <w:LatentStyles DefLockedState="false" LatentStyleCount="156">
 </w:LatentStyles>
</xml><![endif]-->"""

INLINE = re.compile(r"\*\*(.+?)\*\*|!!(.+?)!!|\[(.+?)\]\((.+?)\)")


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def span(text, extra=""):
    """One run as the processor writes it; Latin runs are marked left-to-right."""
    style = f"font-size:{SIZE}{extra}"
    if text.isascii() and any(c.isalpha() for c in text):
        return f"<span dir=LTR style='{style}'>{escape(text)}</span>"
    return f"<span lang=AR-SA style='{style}'>{escape(text)}</span>"


def runs(text):
    """Inline markup to a list of HTML runs."""
    out, pos = [], 0
    for m in INLINE.finditer(text):
        if m.start() > pos:
            out.append(span(text[pos:m.start()]))
        if m.group(1) is not None:
            out.append(f"<b>{span(m.group(1))}</b>")
        elif m.group(2) is not None:
            out.append(f"<b>{span(m.group(2), ';color:maroon')}</b>")
        else:
            out.append(f'<a\x01href="{m.group(4)}">{span(m.group(3))}</a>')
        pos = m.end()
    if pos < len(text):
        out.append(span(text[pos:]))
    # The paragraph mark's own formatting sits in the last run, never in a link.
    last = out[-1]
    if last.startswith("<a"):
        out.append(f"<span lang=AR-SA style='font-size:{SIZE}'><o:p></o:p></span>")
    else:
        cut = last.rfind("</span>")
        out[-1] = last[:cut] + "<o:p></o:p>" + last[cut:]
    return "".join(out)


def plain(text):
    """Text without inline markup, for the document counts."""
    return INLINE.sub(lambda m: m.group(1) or m.group(2) or m.group(3), text)


def wrap(line, indent=""):
    """Breaks a long line at spaces as the processor does, near 76 columns."""
    lines = []
    while len(line) > WRAP:
        cut = line.rfind(" ", 0, WRAP + 1)
        if cut <= len(indent):
            cut = line.find(" ", WRAP)
            if cut < 0:
                break
        lines.append(line[:cut])
        line = indent + line[cut + 1:]
    lines.append(line)
    # \x01 marks a space that must not become a line break.
    return "\n".join(lines).replace("\x01", " ")


class Page:
    def __init__(self, source):
        self.meta = {}
        self.body = []       # output lines (already wrapped)
        self.works = []      # (title, subject, pages, note)
        self.subject = ""
        self.words = 0
        self.chars = 0
        self.chars_sp = 0
        self.paras = 0
        self.cell = None     # paragraphs of the layout cell being filled
        self.cells = []      # rows of cells of the layout table
        self.parse(source)

    # ----- counts for the document properties
    def count(self, text):
        t = plain(text)
        self.words += len(t.split())
        self.chars += len(t.replace(" ", ""))
        self.chars_sp += len(t)
        self.paras += 1

    def emit(self, line, indent=""):
        if self.cell is not None:
            self.cell.append(line)
        else:
            self.body.append(wrap(line, indent))
            self.body.append("")

    # ----- paragraph kinds
    def para(self, text, align="justify"):
        self.count(text)
        if align == "center":
            head = "<p class=MsoNormal align=center dir=RTL style='text-align:center'>"
        else:
            head = "<p class=MsoNormal dir=RTL style='text-align:justify'>"
        self.emit(head + runs(text) + "</p>")

    def empty(self):
        self.emit("<p class=MsoNormal dir=RTL style='text-align:justify'>"
                  "<![if\x01!supportEmptyParas]>&nbsp;<![endif]><span lang=AR-SA "
                  f"style='font-size:{SIZE}'><o:p></o:p></span></p>")

    def heading(self, level, text):
        self.count(text)
        if level == 1:
            self.emit("<h1 align=center dir=RTL style='text-align:center'>"
                      f"<span lang=AR-SA style='font-size:22.0pt'>{escape(text)}</span></h1>")
        else:
            self.subject = text
            self.emit(f"<h2 dir=RTL><span lang=AR-SA>{escape(text)}</span></h2>")

    def bullet(self, inner):
        self.emit("<p class=MsoNormal dir=RTL style='margin-top:0cm;margin-right:36.0pt;"
                  "margin-bottom:0cm;margin-left:0cm;margin-bottom:.0001pt;text-align:justify;"
                  "text-indent:-18.0pt;mso-list:l0 level1 lfo1;tab-stops:list 36.0pt'>"
                  "<![if\x01!supportLists]><span style='font-size:16.0pt;font-family:Symbol;"
                  "mso-fareast-font-family:Symbol;mso-bidi-font-family:Symbol'>"
                  "<span style='mso-list:Ignore'>\u00b7<span style='font:7.0pt \"Times New Roman\"'>"
                  "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp; </span></span></span><![endif]>"
                  "<span dir=RTL></span>" + inner + "</p>")

    def work(self, entry):
        title, pages, note = [s.strip() for s in entry.split("|")]
        self.works.append((title, self.subject, pages, note))
        self.count(title + " " + note)
        n = len(self.works)
        self.emit("<p class=MsoNormal dir=RTL style='margin-right:18.0pt;text-align:justify;"
                  "text-indent:-18.0pt'>" + runs(f"**{n}-** !!{title}!!: {note}، في {pages} صفحة.") + "</p>")

    # ----- tables
    def layout_open(self):
        self.cells = [[]]
        self.cell = []
        self.cells[-1].append(self.cell)

    def layout_next(self, new_row=False):
        if new_row:
            self.cells.append([])
        self.cell = []
        self.cells[-1].append(self.cell)

    def layout_close(self):
        self.cell = None
        cols = max(len(r) for r in self.cells)
        width = 426.0 / cols
        out = ["<div align=center>", "",
               wrap("<table class=MsoNormalTable border=0 cellspacing=0 cellpadding=0 dir=RTL "
                    "width=\"100%\" style='width:100.0%;border-collapse:collapse;"
                    "mso-yfti-tbllook:480;mso-table-dir:bidi;mso-padding-alt:0cm 5.4pt 0cm 5.4pt'>", " ")]
        for i, row in enumerate(self.cells):
            flags = [f"mso-yfti-irow:{i}"]
            if i == 0:
                flags.append("mso-yfti-firstrow:yes")
            if i == len(self.cells) - 1:
                flags.append("mso-yfti-lastrow:yes")
            out.append(f" <tr style='{';'.join(flags)}'>")
            for cell in row:
                shade = "background:#F4EFD9;" if i == 0 else ""
                out.append(wrap(f"  <td width=\"{100 // cols}%\" valign=top style='width:{100 // cols}.0%;"
                                f"{shade}padding:0cm 5.4pt 0cm 5.4pt;mso-width-alt:{width:.1f}pt'>", "  "))
                for p in cell:
                    out.append(wrap("  " + p, "  "))
                out.append("  </td>")
            out.append(" </tr>")
        out += ["</table>", "", "</div>", ""]
        self.body.extend(out)

    def works_table(self):
        cols = [("م", 34.0, "center"), ("اسم الكتاب", 196.0, "right"),
                ("الموضوع", 112.0, "center"), ("عدد الصفحات", 62.0, "center")]
        out = [wrap("<table class=MsoNormalTable border=1 cellspacing=0 cellpadding=0 dir=RTL "
                    "align=center style='border-collapse:collapse;border:none;"
                    "mso-border-alt:solid #996633 1.0pt;mso-yfti-tbllook:480;mso-table-dir:bidi;"
                    "mso-padding-alt:0cm 5.4pt 0cm 5.4pt;mso-border-insideh:1.0pt solid #996633;"
                    "mso-border-insidev:1.0pt solid #996633'>", " ")]
        rows = [tuple(c[0] for c in cols)] + [
            (str(n), w[0], w[1], w[2]) for n, w in enumerate(self.works, 1)]
        for i, row in enumerate(rows):
            flags = [f"mso-yfti-irow:{i}"]
            if i == 0:
                flags.append("mso-yfti-firstrow:yes")
            if i == len(rows) - 1:
                flags.append("mso-yfti-lastrow:yes")
            out.append(f" <tr style='{';'.join(flags)}'>")
            for text in row:
                self.count(text)
            for text, (_, pt, align) in zip(row, cols):
                # Every cell carries its own borders, so a row reads the same anywhere.
                shade = "background:#EDE4C0;" if i == 0 else ""
                out.append(wrap(f"  <td width={round(pt * 4 / 3)} valign=top style='width:{pt:.1f}pt;"
                                f"border:solid #996633 1.0pt;{shade}padding:0cm 5.4pt 0cm 5.4pt'>", "  "))
                if align == "center":
                    p = "<p class=MsoNormal align=center dir=RTL style='text-align:center'>"
                else:
                    p = "<p class=MsoNormal align=right dir=RTL style='text-align:right'>"
                cell = escape(text) + "<o:p></o:p>"
                if i == 0:
                    cell = f"<b><span lang=AR-SA style='font-size:14.0pt;color:navy'>{cell}</span></b>"
                else:
                    cell = f"<span lang=AR-SA style='font-size:14.0pt'>{cell}</span>"
                out.append(wrap("  " + p + cell + "</p>", "  "))
                out.append("  </td>")
            out.append(" </tr>")
        out += ["</table>", ""]
        self.body.extend(out)

    # ----- source
    def parse(self, source):
        for raw in source.splitlines():
            line = raw.strip()
            if not line or line.startswith(";"):
                continue
            if line.startswith("@"):
                key, _, value = line[1:].partition(" ")
                self.meta[key] = value.strip()
            elif line.startswith("## "):
                self.heading(2, line[3:])
            elif line.startswith("# "):
                self.heading(1, line[2:])
            elif line.startswith("^ "):
                self.para(line[2:], "center")
            elif line.startswith("- "):
                self.count(line[2:])
                self.bullet(runs(line[2:]))
            elif line.startswith("* "):
                self.work(line[2:])
            elif line == "~":
                self.empty()
            elif line == "[layout]":
                self.layout_open()
            elif line == "[next]":
                self.layout_next()
            elif line == "[row]":
                self.layout_next(new_row=True)
            elif line == "[end]":
                self.layout_close()
            elif line == "[works]":
                self.works_table()
            else:
                self.para(line)

    # ----- whole document
    def render(self):
        m = self.meta
        lines_est = max(1, self.chars_sp // 62)
        props = [
            f"  <o:Title>{escape(m['title'])}</o:Title>",
            "  <o:Author>user</o:Author>",
            "  <o:LastAuthor>user</o:LastAuthor>",
            f"  <o:Revision>{m.get('revision', '1')}</o:Revision>",
            f"  <o:TotalTime>{m.get('totaltime', '0')}</o:TotalTime>",
            f"  <o:Created>{m['created']}</o:Created>",
            f"  <o:LastSaved>{m['saved']}</o:LastSaved>",
            f"  <o:Pages>{max(1, lines_est // 38 + 1)}</o:Pages>",
            f"  <o:Words>{self.words}</o:Words>",
            f"  <o:Characters>{self.chars}</o:Characters>",
            f"  <o:Lines>{lines_est}</o:Lines>",
            f"  <o:Paragraphs>{self.paras}</o:Paragraphs>",
            f"  <o:CharactersWithSpaces>{self.chars_sp}</o:CharactersWithSpaces>",
            "  <o:Version>11.5606</o:Version>",
        ]
        head = [
            COMMON[0], "", "<head>", COMMON[1], COMMON[2], COMMON[3], COMMON[4],
            f'<link rel=File-List href="{m["filelist"]}">',
            f"<title>{escape(m['title'])}</title>",
            "<!--[if gte mso 9]><xml>", " <o:DocumentProperties>", *props,
            " </o:DocumentProperties>", "</xml><![endif]-->" + WORD_SETTINGS,
        ]
        bg = m.get("bgcolor")
        if bg:
            head += ["<!--[if gte mso 9]><xml>",
                     ' <o:shapedefaults v:ext="edit" spidmax="2050">',
                     f'  <o:colormenu v:ext="edit" fillcolor="{bg}"/>',
                     " </o:shapedefaults></xml><![endif]-->"]
        head += [STYLE, "</head>", ""]
        if bg:
            body = [f"<body bgcolor=\"{bg}\" lang=AR-SA style='tab-interval:36.0pt'>",
                    f'<!--[if gte vml 1]><v:background id="_x0000_s1025" o:bwmode="white"',
                    f' fillcolor="{bg}">', f' <v:fill color2="{bg}"/>',
                    "</v:background><![endif]-->", ""]
        else:
            body = ["<body lang=AR-SA style='tab-interval:36.0pt'>", ""]
        body += ["<div class=Section1 dir=RTL>", ""] + self.body + ["</div>", "", "</body>", "", "</html>", ""]
        text = "\n".join(head + body)
        return text.replace("\n", "\r\n").encode("cp1256")


# ----- verification of stored pages

class Balance(html.parser.HTMLParser):
    VOID = {"meta", "link", "br", "hr", "img", "input", "col"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.errors, self.tags = [], [], {}

    def handle_starttag(self, tag, attrs):
        self.tags[tag] = self.tags.get(tag, 0) + 1
        if tag == "script" or tag == "img":
            self.errors.append(f"forbidden element <{tag}>")
        if tag not in self.VOID:
            self.stack.append(tag)

    def handle_endtag(self, tag):
        if not self.stack or self.stack[-1] != tag:
            self.errors.append(f"</{tag}> closes <{self.stack[-1] if self.stack else '-'}>")
            if tag in self.stack:
                while self.stack.pop() != tag:
                    pass
        else:
            self.stack.pop()


def check(name, data):
    problems = []
    target = TARGETS[name]
    if not target / 2 <= len(data) <= target * 2:
        problems.append(f"size {len(data)} is not within a factor of two of {target}")
    if data.replace(b"\r\n", b"").find(b"\n") >= 0 or data.replace(b"\r\n", b"").find(b"\r") >= 0:
        problems.append("a line does not end in CR LF")
    if not data.endswith(b"\r\n"):
        problems.append("last line has no CR LF")
    text = data.decode("cp1256")
    if text.encode("cp1256") != data:
        problems.append("not round-trip code page 1256")
    flat = text.replace("\r\n", "\n")
    for s in COMMON + REQUIRED[name]:
        if s not in flat:
            problems.append(f"missing {s!r}")
    if re.search(r"[\u0660-\u0669\u06f0-\u06f9]", text):
        problems.append("Arabic-Indic digits")
    p = Balance()
    p.feed(text)
    p.close()
    problems += p.errors
    if p.stack:
        problems.append(f"unclosed: {p.stack}")
    links = re.findall(r'<a href="([^"]*)"', text)
    if len(links) != 1:
        problems.append(f"expected one link, found {links}")
    return problems, links


def main(argv):
    names = ["first1.htm", "first2.htm", "first3.htm"]
    if "--check" not in argv:
        for n in names:
            src = (HERE / n.replace(".htm", ".txt")).read_text(encoding="utf-8")
            (OUT / n).write_bytes(Page(src).render())
    bad = 0
    for n in names:
        data = (OUT / n).read_bytes()
        problems, links = check(n, data)
        print(f"{n}: {len(data)} bytes, link {links}")
        for pr in problems:
            print(f"  {pr}")
        bad += len(problems)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
