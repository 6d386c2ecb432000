#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <vector>

namespace qunut::pages {

// The charset named by the first meta element in the page's first 1024 bytes, as browsers look
// for it ("charset=..." in its content or its own charset attribute), or empty when there is none.
QByteArray declaredCharset(QByteArrayView page);

// The page's text, decoded by its declared charset; windows-1256 when none is declared or the
// declared one is unknown.
QString decodePage(QByteArrayView page);

struct MarkupCuts;
class HtmlTree;

// Word's HTML export read as a browser reads it (HtmlTree::parse: conditional comments go,
// downlevel-revealed blocks keep their content, style rules lose their comment markers and every
// mso- declaration and take their lengths in px, namespaced tags (o:p, v:..., w:...) and xml
// islands go, and nothing that names another file (link, img, script) is left) and written for
// Qt's reader within the page limits (writeMarkup); cuts, when given, tells what had to be left
// out for them.
QString normaliseWordHtml(QStringView html, MarkupCuts* cuts = nullptr);

// The rules of the page's style elements written into the elements they select (sheetStyle), the
// style elements left empty: Qt matches every rule against every node and all its ancestors,
// which took longer than the rest of the page. Each element's resolved declarations go in a
// style attribute placed before its own attributes, so that its align, its own style and the
// like still win as they do over a sheet. Only sheets Qt and this pass read alike are resolved:
// rules of element, class and a:link selectors, in the head; a page with any other rule keeps
// its sheets as they are.
void resolveStyleSheets(HtmlTree& tree);
QString resolveStyleSheets(QStringView html);

// Word draws its bullets and symbols in the Symbol and Wingdings faces by their codes, which a
// desktop's own face of that name may draw as something else (URW's Symbol has a euro sign for
// Word's no-break space). Their text is mapped to the Unicode characters the codes stand for,
// and the symbol face taken out, so that the page's faces draw them.
void mapSymbolFaces(HtmlTree& tree);

// The page's tables mirrored for Qt (writeMarkup with mirror), reversed as writeMarkup gives it.
QString mirrorRightToLeftTables(QStringView html, std::vector<bool>* reversed = nullptr);

// What the view shows of a page file's bytes: decoded, cleaned up, its sheets resolved, its
// symbol faces mapped and its right-to-left tables mirrored (reversed as writeMarkup gives it).
QString pageMarkup(QByteArrayView page, std::vector<bool>* reversed = nullptr, MarkupCuts* cuts = nullptr);

} // namespace qunut::pages
