#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <vector>

namespace qunut::pages {

// The charset named by the first meta element of the page ("charset=..." in its content or
// its own charset attribute), or empty when there is none.
QByteArray declaredCharset(QByteArrayView page);

// The page's text, decoded by its declared charset; windows-1256 when none is declared or the
// declared one is unknown.
QString decodePage(QByteArrayView page);

struct MarkupCuts;

// Word's HTML export rewritten so that QTextDocument shows it as a browser would: conditional
// comments go, downlevel-revealed blocks keep their content, style rules lose their comment
// markers and every mso- declaration and take their lengths in px, namespaced tags (o:p,
// v:..., w:...) and xml islands go,
// and nothing that names another file (link, img, script) is left. The markup comes out in a
// form Qt's reader takes exactly as written, within the page limits (PageMarkup.h); cuts, when
// given, tells what had to be left out for them.
QString normaliseWordHtml(QStringView html, MarkupCuts* cuts = nullptr);

// css without its mso- declarations, its lengths in pt, pc, in, cm and mm given in px (at 96
// per inch) but for font sizes. inBlock: css is a style sheet (declarations inside braces);
// otherwise it is the value of a style attribute.
QString normaliseCss(QStringView css, bool inBlock);

// The rules of the page's style elements written into the style attributes of the elements
// they select, the style elements left empty: Qt matches every rule against every node and
// all its ancestors, which took longer than the rest of the page. Each element's resolved
// declarations go in a style attribute placed before its own attributes, so that its align,
// its own style and the like still win as they do over a sheet. Only sheets Qt and this pass
// read alike are resolved: rules of element, class and a:link selectors, in the head; a page
// with any other rule keeps its sheets as they are.
QString ResolveStyleSheets(QStringView html);

// QTextDocument lays every table out left to right. This pass reverses the cells of each row
// of every table whose reading order is right to left (its own dir attribute, else the
// nearest enclosing element's, else the page's default: right to left), filling short rows
// on the left, so that the first column shows on the right as in a browser; such a table
// without an align attribute also starts at the right. reversed, if given, receives for every
// table in the order its tag opens in the result whether its rows were reversed.
QString mirrorRightToLeftTables(QStringView html, std::vector<bool>* reversed = nullptr);

// What the view shows of a page file's bytes: decoded, normalised, its sheets resolved and its
// right-to-left tables mirrored (reversed as mirrorRightToLeftTables gives it).
QString pageMarkup(QByteArrayView page, std::vector<bool>* reversed = nullptr);

} // namespace qunut::pages
