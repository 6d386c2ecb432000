#include "pages/HtmlTree.h"

#include "pages/Css.h"
#include "pages/PageLimits.h"

#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <memory>

#include <gumbo.h>

namespace qunut::pages {

namespace {

// The parser's memory, given back at once. The parser's own teardown recurses once per level of
// nesting, which a hostile page takes past the stack; and some markup (formatting elements that
// every paragraph opens anew) makes it build a tree quadratic in the page, so it gets a budget.
struct Arena {
    static constexpr std::size_t BlockSize = std::size_t {1} << 20;
    static constexpr std::size_t Align = alignof(std::max_align_t);
    std::vector<std::unique_ptr<std::byte[]>> blocks;
    std::size_t used = BlockSize; // of the block being filled, the last one
    std::vector<std::unique_ptr<std::byte[]>> large;
    std::size_t total = 0;
    std::size_t budget = 0;
    std::jmp_buf overrun;

    void* allocate(std::size_t size)
    {
        size = (size + Align - 1) / Align * Align;
        total += size;
        if (total > budget)
            std::longjmp(overrun, 1);
        if (size > BlockSize / 4)
            return large.emplace_back(new std::byte[size]).get();
        if (used + size > BlockSize) {
            blocks.emplace_back(new std::byte[BlockSize]);
            used = 0;
        }
        void* at = blocks.back().get() + used;
        used += size;
        return at;
    }
};

void* arenaAllocate(void* arena, std::size_t size)
{
    return static_cast<Arena*>(arena)->allocate(size);
}

void arenaRelease(void*, void*)
{
}

// No object with a destructor lives in this frame across setjmp.
GumboOutput* runParser(Arena& arena, const GumboOptions& options, const char* utf8, std::size_t size)
{
    if (setjmp(arena.overrun) != 0)
        return nullptr;
    return gumbo_parse_with_options(&options, utf8, size);
}

QString elementName(const GumboElement& element)
{
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return QString::fromLatin1(gumbo_normalized_tagname(element.tag));
    GumboStringPiece piece = element.original_tag;
    gumbo_tag_from_original_text(&piece);
    // The parser keeps no name of its own for an unknown element, only the page's text; where
    // that text reads as a known element, the parser read something else (a NUL it replaced).
    if (gumbo_tagn_enum(piece.data, unsigned(piece.length)) != GUMBO_TAG_UNKNOWN)
        return QStringLiteral("?");
    return QString::fromUtf8(piece.data, qsizetype(piece.length)).toLower();
}

QString cleanStyleSheet(QString text)
{
    // Word hides its rules from old browsers inside a comment; Qt's CSS parser would skip them.
    text.remove(QStringLiteral("<!--"));
    text.remove(QStringLiteral("-->"));
    for (qsizetype at = text.indexOf(u"/*"); at >= 0; at = text.indexOf(u"/*", at)) {
        const qsizetype close = text.indexOf(u"*/", at + 2);
        if (close < 0)
            break;
        text.remove(at, close + 2 - at);
    }
    return normaliseCss(text, true);
}

// Whether style declarations set text-align to justify, the last one counting.
bool justifiedStyle(QStringView css)
{
    bool justified = false;
    for (const QStringView piece : css.tokenize(u';')) {
        const qsizetype colon = piece.indexOf(u':');
        if (colon > 0 && piece.first(colon).trimmed().compare(u"text-align", Qt::CaseInsensitive) == 0)
            justified = piece.sliced(colon + 1).trimmed().compare(u"justify", Qt::CaseInsensitive) == 0;
    }
    return justified;
}

void cleanAttributes(std::vector<HtmlAttribute>& attributes)
{
    bool justified = false;
    for (HtmlAttribute& a : attributes) {
        if (a.name == u"style") {
            a.value = normaliseCss(a.value, false);
            justified = justifiedStyle(a.value);
        }
    }
    // Qt's CSS has no justify; its align attribute has. The declaration wins over the attribute,
    // as in a browser.
    if (!justified)
        return;
    for (HtmlAttribute& a : attributes) {
        if (a.name == u"align") {
            a.value = QStringLiteral("justify");
            a.quote = 0;
            return;
        }
    }
    attributes.push_back(HtmlAttribute {QStringLiteral("align"), QStringLiteral("justify"), 0, true});
}

std::vector<HtmlAttribute> attributesOf(const GumboElement& element)
{
    std::vector<HtmlAttribute> attributes;
    attributes.reserve(element.attributes.length);
    for (unsigned i = 0; i < element.attributes.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        HtmlAttribute attribute;
        attribute.name = QString::fromUtf8(a->name);
        attribute.value = QString::fromUtf8(a->value);
        const GumboStringPiece& original = a->original_value;
        attribute.hasValue = original.length > 0;
        if (original.length > 0 && (original.data[0] == '"' || original.data[0] == '\''))
            attribute.quote = char16_t(original.data[0]);
        attributes.push_back(std::move(attribute));
    }
    return attributes;
}

bool isTablePart(QStringView name)
{
    return name == u"tbody" || name == u"thead" || name == u"tfoot" || name == u"tr" || name == u"td"
           || name == u"th" || name == u"caption" || name == u"colgroup" || name == u"col";
}

// What the copy does with one element of the parser's tree.
enum class Copy { Keep, Unwrap, Drop };

Copy cleanUp(const QString& name, const GumboElement& element)
{
    if (element.tag_namespace != GUMBO_NAMESPACE_HTML)
        return Copy::Drop;
    // Their content is data or code, never text to show; links and images name other files.
    if (name == u"script" || name == u"link" || name == u"img" || name == u"noscript")
        return Copy::Drop;
    // An xml island is data, its text never shown; but this parser ends an unknown element at
    // the end tag of any other, so what follows the island may be inside it: its elements stay.
    if (name.contains(u':') || name == u"xml")
        return Copy::Unwrap;
    return Copy::Keep;
}

// One node of the parser's tree waiting to be copied under parent.
struct Pending {
    const GumboNode* node;
    int parent;
    int depth;      // elements kept above it
    int tables;     // tables kept above it
    bool dropTable; // inside a table whose element the limits took: its parts go too
    bool inXml;     // inside an xml island
    bool data;      // text here is the island's data
};

class TreeCopy {
public:
    TreeCopy(HtmlTree& tree, bool clean, MarkupCuts* cuts) : tree_(tree), clean_(clean), cuts_(cuts) {}

    void copy(const GumboNode* document)
    {
        tree_.nodes.emplace_back();
        pushChildren(document->v.document.children, Pending {nullptr, 0, 0, 0, false, false, false});
        while (!pending_.empty()) {
            const Pending p = pending_.back();
            pending_.pop_back();
            visit(p);
        }
    }

private:
    void pushChildren(const GumboVector& children, const Pending& under)
    {
        for (unsigned i = children.length; i-- > 0;)
            pending_.push_back(Pending {static_cast<const GumboNode*>(children.data[i]), under.parent,
                                        under.depth, under.tables, under.dropTable, under.inXml, under.data});
    }

    int add(HtmlNode node, int parent)
    {
        node.parent = parent;
        const int at = int(tree_.nodes.size());
        tree_.nodes.push_back(std::move(node));
        tree_.nodes[size_t(parent)].children.push_back(at);
        return at;
    }

    void visitText(const Pending& p)
    {
        if (p.data)
            return;
        HtmlNode text;
        text.text = QString::fromUtf8(p.node->v.text.text);
        const HtmlNode& parent = tree_.nodes[size_t(p.parent)];
        if (clean_ && parent.name == u"style")
            text.text = cleanStyleSheet(text.text);
        add(std::move(text), p.parent);
    }

    void visit(const Pending& p)
    {
        switch (p.node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE: visitText(p); return;
        case GUMBO_NODE_ELEMENT: visitElement(p); return;
        default: // comments, CDATA (only in foreign content, which goes), the document
            return;
        }
    }

    void visitElement(const Pending& p)
    {
        const GumboElement& element = p.node->v.element;
        HtmlNode node;
        node.name = elementName(element);
        const Copy copy = clean_ ? cleanUp(node.name, element) : Copy::Keep;
        if (copy == Copy::Drop)
            return;
        Pending under = p;
        under.inXml = p.inXml || node.name == u"xml";
        under.data = under.inXml && copy == Copy::Unwrap;
        node.implied = (p.node->parse_flags & GUMBO_INSERTION_IMPLIED) != 0
                       && (node.name == u"html" || node.name == u"head" || node.name == u"body"
                           || node.name == u"tbody");
        node.remade = !node.implied && (p.node->parse_flags & GUMBO_INSERTION_BY_PARSER) != 0;
        const bool table = node.name == u"table";
        if (copy == Copy::Unwrap || (clean_ && !node.implied && !keptByLimits(node.name, p))) {
            if (table)
                under.dropTable = true;
            pushChildren(element.children, under);
            return;
        }
        node.attributes = attributesOf(element);
        if (clean_)
            cleanAttributes(node.attributes);
        under.parent = add(std::move(node), p.parent);
        if (!tree_.nodes[size_t(under.parent)].implied)
            ++under.depth;
        if (table) {
            ++under.tables;
            under.dropTable = false;
        }
        pushChildren(element.children, under);
    }

    bool keptByLimits(const QString& name, const Pending& p)
    {
        const bool kept = name == u"table"
                              // A table brings a row and a cell, and perhaps a section, under it.
                              ? p.tables < limits::TableDepth && p.depth + 4 <= limits::Depth && !p.dropTable
                              : p.depth < limits::Depth && !(p.dropTable && isTablePart(name));
        if (!kept && cuts_)
            ++cuts_->tooDeep;
        return kept;
    }

    HtmlTree& tree_;
    bool clean_;
    MarkupCuts* cuts_;
    std::vector<Pending> pending_;
};

} // namespace

const HtmlAttribute* HtmlNode::attribute(QStringView attributeName) const
{
    for (const HtmlAttribute& a : attributes)
        if (a.name == attributeName)
            return &a;
    return nullptr;
}

HtmlTree HtmlTree::parse(QStringView html, MarkupCuts* cuts)
{
    return build(html, true, cuts);
}

HtmlTree HtmlTree::parseRaw(QStringView html)
{
    return build(html, false, nullptr);
}

HtmlTree HtmlTree::build(QStringView html, bool clean, MarkupCuts* cuts)
{
    const QByteArray utf8 = html.toUtf8();
    Arena arena;
    // The book's largest page takes about ten times its size.
    arena.budget = (std::size_t {16} << 20) + 32 * std::size_t(utf8.size());
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = arenaAllocate;
    options.deallocator = arenaRelease;
    options.userdata = &arena;
    options.max_errors = 0;
    const GumboOutput* output = runParser(arena, options, utf8.constData(), std::size_t(utf8.size()));
    HtmlTree tree;
    tree.sourceSize = html.size();
    if (output == nullptr) {
        tree.parsed = false;
        tree.nodes.resize(2);
        tree.nodes[0].children.push_back(1);
        tree.nodes[1].parent = 0;
        tree.nodes[1].text = html.toString();
        return tree;
    }
    TreeCopy(tree, clean, cuts).copy(output->document);
    return tree;
}

std::optional<bool> rightToLeftOf(const HtmlNode& element)
{
    const HtmlAttribute* dir = element.attribute(u"dir");
    if (!dir)
        return std::nullopt;
    const QStringView value = QStringView(dir->value).trimmed();
    if (value.compare(u"rtl", Qt::CaseInsensitive) == 0)
        return true;
    if (value.compare(u"ltr", Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

} // namespace qunut::pages
