#include "pages/WordHtml.h"

#include "core/Windows1256.h"
#include "pages/Css.h"
#include "pages/HtmlTree.h"
#include "pages/PageMarkup.h"

#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

namespace qunut::pages {

using css::isSpace;
using css::isWordChar;
using css::skipSpaces;

namespace {

// The charset named in a meta element's content ("text/html; charset=name").
QByteArray charsetInContent(QStringView content)
{
    const auto isCharsetChar = [](QChar c) { return isWordChar(c) || c == u'.' || c == u':' || c == u'-'; };
    for (qsizetype q = content.indexOf(u"charset", 0, Qt::CaseInsensitive); q >= 0;
         q = content.indexOf(u"charset", q + 1, Qt::CaseInsensitive)) {
        if (q > 0 && isWordChar(content[q - 1]))
            continue;
        qsizetype i = skipSpaces(content, q + 7);
        if (i >= content.size() || content[i] != u'=')
            continue;
        i = skipSpaces(content, i + 1);
        if (i < content.size() && (content[i] == u'"' || content[i] == u'\''))
            i = skipSpaces(content, i + 1);
        qsizetype e = i;
        while (e < content.size() && isCharsetChar(content[e]))
            ++e;
        if (e > i)
            return content.sliced(i, e - i).toLatin1();
    }
    return {};
}

} // namespace

QByteArray declaredCharset(QByteArrayView page)
{
    // As browsers look for it: in the first 1024 bytes. Only the markup matters here, and every
    // charset name is ASCII.
    const HtmlTree tree =
        HtmlTree::parseRaw(QString::fromLatin1(page.first(qMin<qsizetype>(page.size(), 1024))));
    for (const HtmlNode& node : tree.nodes) {
        if (node.name != u"meta")
            continue;
        if (const HtmlAttribute* charset = node.attribute(u"charset")) {
            QByteArray name = QStringView(charset->value).trimmed().toLatin1();
            if (!name.isEmpty())
                return name;
        }
        if (const HtmlAttribute* content = node.attribute(u"content"))
            if (QByteArray name = charsetInContent(content->value); !name.isEmpty())
                return name;
    }
    return {};
}

QString decodePage(QByteArrayView page)
{
    const QByteArray declared = declaredCharset(page);
    const QByteArray name = declared.toLower();
    const bool arabic = name.isEmpty() || name == "windows-1256" || name == "cp1256" || name == "x-cp1256";
    if (!arabic) {
        QStringDecoder decoder(declared.constData());
        if (decoder.isValid())
            return decoder.decode(page);
    }
    // The book's own pages are all code page 1256: decoded here without loading ICU.
    QString text(page.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (const char c : page)
        *out++ = windows1256(static_cast<unsigned char>(c));
    return text;
}

namespace {

// One selector of a rule: [element][.class][:link], with the rule's declarations.
struct SheetRule {
    QString element;          // lower case; empty for any element
    QString className;        // empty for any class
    bool link = false;        // a:link, which Qt gives an a element with an href only
    bool never = false;       // :visited, which Qt never matches
    int weight = 0;           // Qt's order: specificity, then place in the sheets
    QStringList declarations; // "name:value", trimmed
    QStringList names;        // their property names, lower case
};

// Properties Qt's rich text reads nothing from; the page keeps them where they are written.
bool unreadProperty(QStringView name)
{
    return name == u"direction" || name == u"unicode-bidi" || name == u"page" || name == u"text-underline";
}

// The declarations of one rule's block, without those Qt does not read.
void readDeclarations(QStringView block, SheetRule& rule)
{
    for (const QStringView piece : block.tokenize(u';')) {
        const QStringView declaration = piece.trimmed();
        const qsizetype colon = declaration.indexOf(u':');
        if (colon <= 0)
            continue;
        const QString name = declaration.first(colon).trimmed().toString().toLower();
        if (unreadProperty(name))
            continue;
        rule.declarations.append(declaration.toString());
        rule.names.append(name);
    }
}

bool isIdentChar(QChar c)
{
    return isWordChar(c) || c == u'-';
}

// The rules of one normalised sheet appended to rules; false where a rule is of a kind this
// pass does not resolve (other selectors, @media, @import, quotes both ways).
// Reads a simple selector (element, element.class, .class, a:link, :visited) into rule;
// false for one Qt would read otherwise.
bool readSelector(QStringView selector, SheetRule& rule)
{
    qsizetype k = 0;
    while (k < selector.size() && isWordChar(selector[k]))
        ++k;
    rule.element = selector.first(k).toString().toLower();
    if (k < selector.size() && selector[k] == u'.') {
        const qsizetype from = ++k;
        while (k < selector.size() && isIdentChar(selector[k]))
            ++k;
        if (k == from)
            return false;
        rule.className = selector.sliced(from, k - from).toString();
    }
    if (k < selector.size() && selector[k] == u':') {
        const QStringView pseudo = selector.sliced(k + 1);
        if (rule.element == u"a" && pseudo.compare(u"link", Qt::CaseInsensitive) == 0)
            rule.link = true;
        else if (pseudo.compare(u"visited", Qt::CaseInsensitive) == 0)
            rule.never = true;
        else
            return false;
        k = selector.size();
    }
    return k == selector.size() && !(rule.element.isEmpty() && rule.className.isEmpty());
}

bool readSheet(QStringView sheet, std::vector<SheetRule>& rules, int& order)
{
    qsizetype i = 0;
    const qsizetype n = sheet.size();
    while (true) {
        i = skipSpaces(sheet, i);
        if (i >= n)
            return true;
        const qsizetype open = sheet.indexOf(u'{', i);
        if (open < 0)
            return sheet.sliced(i).trimmed().isEmpty();
        const qsizetype close = sheet.indexOf(u'}', open + 1);
        if (close < 0)
            return false;
        const QStringView prelude = sheet.sliced(i, open - i).trimmed();
        const QStringView block = sheet.sliced(open + 1, close - open - 1);
        i = close + 1;
        if (block.contains(u'{'))
            return false;
        if (prelude.startsWith(u'@')) {
            // @font-face, @page and Word's @list: nothing Qt applies to an element.
            if (prelude.startsWith(u"@media", Qt::CaseInsensitive)
                || prelude.startsWith(u"@import", Qt::CaseInsensitive))
                return false;
            continue;
        }
        if (block.contains(u'\'') && block.contains(u'"'))
            return false;
        SheetRule declared;
        readDeclarations(block, declared);
        ++order;
        for (const QStringView one : prelude.tokenize(u',')) {
            const QStringView selector = one.trimmed();
            SheetRule rule = declared;
            if (!readSelector(selector, rule))
                return false;
            // As Qt weighs them: an element name 1, a class or pseudo-class 0x10, then order.
            const int specificity = (rule.element.isEmpty() ? 0 : 1) + (rule.className.isEmpty() ? 0 : 0x10)
                                    + (rule.link ? 0x10 : 0);
            rule.weight = specificity * 0x10000 + order;
            if (!rule.never)
                rules.push_back(std::move(rule));
        }
    }
}

bool hasClass(QStringView classes, const QString& name)
{
    for (const QStringView one : classes.tokenize(u' ', Qt::SkipEmptyParts))
        if (one == name)
            return true;
    return false;
}

// Property names an element's own style attribute sets.
void ownProperties(const HtmlNode& element, std::vector<QStringView>& names)
{
    names.clear();
    const HtmlAttribute* style = element.attribute(u"style");
    if (!style)
        return;
    for (const QStringView piece : QStringView(style->value).tokenize(u';')) {
        const qsizetype colon = piece.indexOf(u':');
        if (colon > 0)
            names.push_back(piece.first(colon).trimmed());
    }
}

// The declarations of the matched rules in the order Qt applies them, less those a later one
// sets again: one list for each set of matched rules, made once.
struct Resolved {
    std::vector<const SheetRule*> rules;
    std::vector<std::pair<QString, QString>> declarations; // name, "name:value"
};

const Resolved& resolvedFor(std::vector<Resolved>& made, const std::vector<const SheetRule*>& matched)
{
    for (const Resolved& r : made)
        if (r.rules == matched)
            return r;
    Resolved r;
    r.rules = matched;
    for (size_t m = 0; m < matched.size(); ++m) {
        const SheetRule& rule = *matched[m];
        for (qsizetype d = 0; d < rule.declarations.size(); ++d) {
            const QString& name = rule.names[d];
            bool later = rule.names.indexOf(name, d + 1) >= 0;
            for (size_t s = m + 1; !later && s < matched.size(); ++s)
                later = matched[s]->names.contains(name);
            if (!later)
                r.declarations.emplace_back(name, rule.declarations[d]);
        }
    }
    made.push_back(std::move(r));
    return made.back();
}

bool selectsElement(const SheetRule& rule, const QString& name)
{
    return rule.element.isEmpty() || rule.element == name;
}

// The rules, in their order, that match the element.
void matchRules(const HtmlNode& element, const std::vector<SheetRule>& rules,
                std::vector<const SheetRule*>& matched)
{
    const HtmlAttribute* classAttribute = element.attribute(u"class");
    const QStringView classes = classAttribute ? QStringView(classAttribute->value) : QStringView();
    const bool href = element.name == u"a" && element.attribute(u"href");
    matched.clear();
    for (const SheetRule& rule : rules) {
        if (!selectsElement(rule, element.name) || (rule.link && !href))
            continue;
        if (!rule.className.isEmpty() && !hasClass(classes, rule.className))
            continue;
        matched.push_back(&rule);
    }
}

// Appends, joined by ';', the resolved declarations the tag does not set itself; whether it
// appended any. singleQuote is set when one of them holds a single quote.
bool appendSheetDeclarations(const Resolved& resolved, const std::vector<QStringView>& own, QString& out,
                             bool& singleQuote)
{
    bool any = false;
    for (const auto& [property, declaration] : resolved.declarations) {
        const QString& propertyName = property;
        if (std::any_of(own.begin(), own.end(), [&propertyName](QStringView n) {
                return n.compare(propertyName, Qt::CaseInsensitive) == 0;
            }))
            continue;
        if (any)
            out += u';';
        out += declaration;
        any = true;
        singleQuote = singleQuote || declaration.contains(u'\'');
    }
    return any;
}

// Whether node lies in the page's head.
bool inHead(const HtmlTree& tree, int node)
{
    for (int at = tree.nodes[size_t(node)].parent; at > 0; at = tree.nodes[size_t(at)].parent)
        if (tree.nodes[size_t(at)].name == u"head")
            return true;
    return false;
}

// The rules of the head's sheets in order; false for a sheet Qt would read otherwise than the
// rules say, or one outside the head (it would apply to what comes before it too).
bool readSheets(HtmlTree& tree, std::vector<SheetRule>& rules)
{
    int order = 0;
    for (size_t i = 0; i < tree.nodes.size(); ++i) {
        const HtmlNode& node = tree.nodes[i];
        if (node.name != u"style")
            continue;
        if (!inHead(tree, int(i)))
            return false;
        for (const int child : node.children)
            if (!readSheet(tree.nodes[size_t(child)].text, rules, order))
                return false;
    }
    return true;
}

// A symbol face's characters as the Unicode characters they stand for, by code (0x20 to 0xff);
// 0 where the code is not mapped.
char16_t symbolCharacter(int code)
{
    static constexpr char16_t upper[] = u"ΑΒΧΔΕΦΓΗΙϑΚΛΜΝΟΠΘΡΣΤΥςΩΞΨΖ";
    static constexpr char16_t lower[] = u"αβχδεφγηιϕκλμνοπθρστυϖωξψζ";
    if (code >= 'A' && code <= 'Z')
        return upper[code - 'A'];
    if (code >= 'a' && code <= 'z')
        return lower[code - 'a'];
    static constexpr char16_t high[] = u"\u00a0ϒ′≤⁄∞ƒ♣♦♥♠↔←↑→↓°±″≥×∝∂•÷≠≡≈…";
    if (code >= 0xa0 && code < 0xa0 + int(std::size(high)) - 1)
        return high[code - 0xa0];
    switch (code) {
    case 0x22: return u'∀';
    case 0x24: return u'∃';
    case 0x27: return u'∋';
    case 0x2a: return u'∗';
    case 0x2d: return u'−';
    case 0x40: return u'≅';
    case 0x5c: return u'∴';
    case 0x5e: return u'⊥';
    case 0x7e: return u'∼';
    case 0xd7: return u'⋅';
    case 0xd8: return u'¬';
    case 0xe0: return u'◊';
    default: return code < 0x7f ? char16_t(code) : 0;
    }
}

char16_t wingdingsCharacter(int code)
{
    switch (code) {
    case 0x20: return u' ';
    case 0x4a: return u'☺';
    case 0x6c: return u'●';
    case 0x6e: return u'■';
    case 0x6f: return u'□';
    case 0x71: return u'❑';
    case 0x75: return u'◆';
    case 0x76: return u'❖';
    case 0x77: return u'⬥';
    case 0x9f: return u'•';
    case 0xa0: return u'\u00a0';
    case 0xa7: return u'▪';
    case 0xa8: return u'◻';
    case 0xd8: return u'➢';
    case 0xe8: return u'➔';
    case 0xf0: return u'⇨';
    case 0xfb: return u'✗';
    case 0xfc: return u'✔';
    case 0xfe: return u'☑';
    default: return 0;
    }
}

enum class Face { Inherited, Text, Symbol, Wingdings };

// The first family of a font-family value or of a font shorthand's.
Face faceOf(QStringView property, QStringView value)
{
    if (property.compare(u"font", Qt::CaseInsensitive) == 0) {
        // The family list follows the size (and any line height).
        qsizetype i = 0;
        bool sized = false;
        while (!sized) {
            i = skipSpaces(value, i);
            if (i >= value.size())
                return Face::Inherited;
            sized = value[i].isDigit() || value[i] == u'.';
            while (i < value.size() && !isSpace(value[i]))
                ++i;
        }
        value = value.sliced(i);
    } else if (property.compare(u"font-family", Qt::CaseInsensitive) != 0) {
        return Face::Inherited;
    }
    QStringView first = value.sliced(0, value.contains(u',') ? value.indexOf(u',') : value.size()).trimmed();
    if (first.size() >= 2 && (first.front() == u'"' || first.front() == u'\''))
        first = first.sliced(1, first.size() - 2).trimmed();
    if (first.compare(u"Symbol", Qt::CaseInsensitive) == 0)
        return Face::Symbol;
    if (first.compare(u"Wingdings", Qt::CaseInsensitive) == 0)
        return Face::Wingdings;
    return first.isEmpty() ? Face::Inherited : Face::Text;
}

// The face a style sets, the last declaration counting, with the declarations that name a symbol
// face taken out: the characters are mapped, and drawn in the page's faces.
Face takeFace(QString& style)
{
    Face face = Face::Inherited;
    QStringList kept;
    for (const QStringView piece : QStringView(style).tokenize(u';')) {
        const qsizetype colon = piece.indexOf(u':');
        const Face set =
            colon > 0 ? faceOf(piece.first(colon).trimmed(), piece.sliced(colon + 1)) : Face::Inherited;
        if (set != Face::Inherited)
            face = set;
        if (set != Face::Symbol && set != Face::Wingdings)
            kept.append(piece.toString());
    }
    if (face == Face::Symbol || face == Face::Wingdings)
        style = kept.join(u';');
    return face;
}

Face elementFace(HtmlNode& element)
{
    Face face = takeFace(element.sheetStyle);
    for (auto a = element.attributes.begin(); a != element.attributes.end();) {
        Face set = Face::Inherited;
        if (a->name == u"style") {
            set = takeFace(a->value);
        } else if (a->name == u"face" && element.name == u"font") {
            set = faceOf(u"font-family", a->value);
            if (set == Face::Symbol || set == Face::Wingdings) {
                a = element.attributes.erase(a);
                face = set;
                continue;
            }
        }
        if (set != Face::Inherited)
            face = set;
        ++a;
    }
    return face;
}

// The code a page's character stands for in a symbol face: its byte in the page's code page,
// or the private-use character Word writes for it.
int symbolCode(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 0xf020 && u <= 0xf0ff)
        return u - 0xf000;
    if (u < 0x100)
        return u;
    for (int b = 0x80; b < 0x100; ++b)
        if (windows1256(static_cast<unsigned char>(b)) == u)
            return b;
    return -1;
}

void mapSymbols(QString& text, Face face)
{
    for (QChar& c : text) {
        const int code = symbolCode(c);
        const char16_t mapped = code < 0x20            ? 0
                                : face == Face::Symbol ? symbolCharacter(code)
                                                       : wingdingsCharacter(code);
        if (mapped != 0)
            c = QChar(mapped);
    }
}

} // namespace

void mapSymbolFaces(HtmlTree& tree)
{
    // Parents come before their children in the tree's order.
    std::vector<Face> faces(tree.nodes.size(), Face::Text);
    for (size_t i = 1; i < tree.nodes.size(); ++i) {
        HtmlNode& node = tree.nodes[i];
        const Face inherited = faces[size_t(node.parent)];
        if (node.isText()) {
            if (inherited == Face::Symbol || inherited == Face::Wingdings)
                mapSymbols(node.text, inherited);
            continue;
        }
        const Face own = elementFace(node);
        faces[i] = own == Face::Inherited ? inherited : own;
    }
}

void resolveStyleSheets(HtmlTree& tree)
{
    std::vector<SheetRule> rules;
    if (!readSheets(tree, rules) || rules.empty())
        return;
    std::stable_sort(rules.begin(), rules.end(),
                     [](const SheetRule& a, const SheetRule& b) { return a.weight < b.weight; });
    std::vector<const SheetRule*> matched;
    std::vector<Resolved> made;
    std::vector<QStringView> own;
    for (size_t i = 1; i < tree.nodes.size(); ++i) {
        HtmlNode& node = tree.nodes[i];
        if (node.name == u"style")
            for (const int child : node.children)
                tree.nodes[size_t(child)].text.clear();
        if (node.isText() || node.name == u"head" || inHead(tree, int(i)))
            continue;
        matchRules(node, rules, matched);
        if (matched.empty())
            continue;
        ownProperties(node, own);
        QString style;
        bool singleQuote = false;
        appendSheetDeclarations(resolvedFor(made, matched), own, style, singleQuote);
        node.sheetStyle = style;
    }
}

QString normaliseWordHtml(QStringView html, MarkupCuts* cuts)
{
    MarkupCuts counted;
    const HtmlTree tree = HtmlTree::parse(html, &counted);
    QString out = writeMarkup(tree, false, nullptr, &counted);
    if (cuts)
        *cuts = counted;
    return out;
}

QString resolveStyleSheets(QStringView html)
{
    HtmlTree tree = HtmlTree::parse(html);
    resolveStyleSheets(tree);
    return writeMarkup(tree, false);
}

QString mirrorRightToLeftTables(QStringView html, std::vector<bool>* reversed)
{
    return writeMarkup(HtmlTree::parse(html), true, reversed);
}

QString pageMarkup(QByteArrayView page, std::vector<bool>* reversed, MarkupCuts* cuts)
{
    MarkupCuts counted;
    HtmlTree tree = HtmlTree::parse(decodePage(page), &counted);
    resolveStyleSheets(tree);
    mapSymbolFaces(tree);
    QString out = writeMarkup(tree, true, reversed, &counted);
    if (cuts)
        *cuts = counted;
    return out;
}

} // namespace qunut::pages
