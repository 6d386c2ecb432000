#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace qunut::pages {

struct MarkupCuts;

struct HtmlAttribute {
    QString name;       // lower case, as the parser gives it
    QString value;      // its entities decoded
    char16_t quote = 0; // '"' or '\'' as the page quoted it, 0 for a bare value or none
    bool hasValue = true;
};

struct HtmlNode {
    QString name; // lower case; empty for text
    QString text;
    std::vector<HtmlAttribute> attributes;
    std::vector<int> children;
    int parent = -1;
    // html, head, body or tbody that the parser supplied without a tag in the page.
    bool implied = false;
    // Made by the parser rather than written in the page: a formatting element opened again
    // after a paragraph or a misnested end tag.
    bool remade = false;
    // Declarations the page's style sheets give the element, written before its own attributes.
    QString sheetStyle;

    bool isText() const { return name.isEmpty(); }
    const HtmlAttribute* attribute(QStringView attributeName) const;
};

// A page's element tree as an HTML5 parser (gumbo) builds it, the way browsers do, with Word's
// clean-up done while it is copied out of the parser: comments, declarations, scripts, xml
// islands, links and images go; namespaced elements (o:p, v:shape, w:...) give way to their
// content; style sheets lose their comment markers and mso- declarations; style attributes are
// normalised. Elements past the depth limits lose their element, not their content, so no pass
// after this one meets a tree deeper than the limits.
class HtmlTree {
public:
    // cuts, when given, counts what the depth limits took.
    static HtmlTree parse(QStringView html, MarkupCuts* cuts = nullptr);

    // The tree without any clean-up or limit: for reading the page's own declarations.
    static HtmlTree parseRaw(QStringView html);

    // Node 0 is the document; its children are the top elements.
    std::vector<HtmlNode> nodes;

    // False when the page asked the parser for more memory than any page needs; the tree then
    // holds the page's text as one text node.
    bool parsed = true;

    // The length of the markup the tree was read from.
    qsizetype sourceSize = 0;

private:
    static HtmlTree build(QStringView html, bool clean, MarkupCuts* cuts);
};

// The reading order an element's own dir attribute sets, if any.
std::optional<bool> rightToLeftOf(const HtmlNode& element);

} // namespace qunut::pages
