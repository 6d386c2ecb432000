#include "pages/PageMarkup.h"

#include "pages/WordHtml.h"

#include <QHash>

#include <algorithm>
#include <deque>
#include <vector>


namespace qunut::pages {

namespace {

// The elements whose place in the tree Qt decides by rule, and the rest.
enum class Kind { Other, P, Li, Td, Th, Tr, Table, Thead, Tbody, Tfoot, Caption, Dd, Dt, Dl, Body, Head };

// Qt's own classes (its elements table): only a block stops a new paragraph's search for
// the paragraph it closes.
enum class Display { Inline, Block, Table, None };

Kind KindOf(const QString& name)
{
    static const QHash<QString, Kind> kinds = {
        {QStringLiteral("p"), Kind::P},         {QStringLiteral("li"), Kind::Li},       {QStringLiteral("td"), Kind::Td},
        {QStringLiteral("th"), Kind::Th},       {QStringLiteral("tr"), Kind::Tr},       {QStringLiteral("table"), Kind::Table},
        {QStringLiteral("thead"), Kind::Thead}, {QStringLiteral("tbody"), Kind::Tbody}, {QStringLiteral("tfoot"), Kind::Tfoot},
        {QStringLiteral("caption"), Kind::Caption}, {QStringLiteral("dd"), Kind::Dd},   {QStringLiteral("dt"), Kind::Dt},
        {QStringLiteral("dl"), Kind::Dl},       {QStringLiteral("body"), Kind::Body},   {QStringLiteral("qt"), Kind::Body},
        {QStringLiteral("head"), Kind::Head}};
    return kinds.value(name, Kind::Other);
}

Display DisplayOf(const QString& name)
{
    static const QHash<QString, Display> displays = [] {
        QHash<QString, Display> d;
        for (const char16_t* n : {u"blockquote", u"body", u"caption", u"center", u"dd", u"div", u"dl",
                                  u"dt", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"hr", u"li",
                                  u"ol", u"p", u"pre", u"qt", u"td", u"th", u"ul"})
            d.insert(QStringView(n).toString(), Display::Block);
        for (const char16_t* n : {u"table", u"tbody", u"tfoot", u"thead", u"tr"})
            d.insert(QStringView(n).toString(), Display::Table);
        for (const char16_t* n : {u"head", u"link", u"meta", u"script", u"style", u"title"})
            d.insert(QStringView(n).toString(), Display::None);
        return d;
    }();
    return displays.value(name, Display::Inline);
}

// Qt gives these no children (and "</br>" closes nothing).
bool isVoid(const QString& name)
{
    return name == u"br" || name == u"hr" || name == u"meta" || name == u"img";
}

bool IsAsciiSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u':' || c == u'-' || c == u'_' || c == u'.';
}

bool IsKeyChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
        || u == u'_' || u == u':' || u == u'.' || u == u'-';
}

// A character that ends a bare word for Qt, or that either reader treats otherwise in one.
bool EndsBareValue(QChar c)
{
    return c.isSpace() || c == u'>' || c == u'<' || c == u'=' || c == u'"' || c == u'\''
        || c == u'`' || c == u'&' || c == u'/';
}

struct Attribute {
    QString key;    // lower case
    QString value;  // as written between its quotes, or bare
    QChar quote;    // '"', '\'' or null for a bare value
    bool hasValue = false;
};

struct ParsedTag {
    QString name;  // lower case
    std::vector<Attribute> attributes;
    bool selfClosing = false;
    bool plain = false;   // both readers take the text as it stands
};

// Qt's reading of one word of a tag: quoted, or bare up to a space, '>', "/>", '<' or '='.
QStringView QtWord(QStringView tag, qsizetype& at, QChar* quote)
{
    *quote = QChar();
    if (at < tag.size() && (tag[at] == u'"' || tag[at] == u'\'')) {
        *quote = tag[at];
        const qsizetype close = tag.indexOf(*quote, at + 1);
        const qsizetype end = close < 0 ? tag.size() : close;
        const QStringView word = tag.sliced(at + 1, end - at - 1);
        at = close < 0 ? tag.size() : close + 1;
        return word;
    }
    const qsizetype start = at;
    while (at < tag.size()) {
        const QChar c = tag[at];
        if (c.isSpace() || c == u'>' || c == u'<' || c == u'='
            || (c == u'/' && at + 1 < tag.size() && tag[at + 1] == u'>'))
            break;
        ++at;
    }
    return tag.sliced(start, at - start);
}

// The '=' and value that may follow a key ending at p, read into a: where they end (p when
// there is none), or -1 where they are not in the strict form.
qsizetype strictValue(QStringView body, qsizetype p, Attribute& a)
{
    const qsizetype n = body.size();
    qsizetype q = p;
    while (q < n && IsAsciiSpace(body[q]))
        ++q;
    if (q >= n || body[q] != u'=')
        return p;
    ++q;
    while (q < n && IsAsciiSpace(body[q]))
        ++q;
    if (q >= n)
        return -1;
    a.hasValue = true;
    if (body[q] == u'"' || body[q] == u'\'') {
        a.quote = body[q];
        const qsizetype close = body.indexOf(a.quote, q + 1);
        if (close < 0 || (a.quote == u'\''
                          && (body[close - 1] == u'\\'
                              || (close + 1 < n && body[close + 1] == u'\\'))))
            return -1;
        a.value = body.sliced(q + 1, close - q - 1).toString();
        return close + 1;
    }
    const qsizetype valueStart = q;
    while (q < n && !EndsBareValue(body[q]))
        ++q;
    if (q == valueStart)
        return -1;
    a.value = body.sliced(valueStart, q - valueStart).toString();
    return q;
}

// The strict form: ASCII spaces between attributes, keys of name characters, values
// double-quoted, single-quoted (not next to a backslash, which Qt reads as an escape)
// or bare without any character either reader treats otherwise.
bool readStrictAttributes(QStringView body, std::vector<Attribute>& attributes)
{
    qsizetype p = 0;
    const qsizetype n = body.size();
    while (p < n) {
        if (!IsAsciiSpace(body[p]))
            return body[p] == u'/' && p == n - 1;
        while (p < n && IsAsciiSpace(body[p]))
            ++p;
        if (p >= n || (body[p] == u'/' && p == n - 1))
            return true;
        const qsizetype keyStart = p;
        while (p < n && IsKeyChar(body[p]))
            ++p;
        if (p == keyStart)
            return false;
        Attribute a;
        a.key = body.sliced(keyStart, p - keyStart).toString().toLower();
        p = strictValue(body, p, a);
        if (p < 0)
            return false;
        attributes.push_back(std::move(a));
        if (p < n && !IsAsciiSpace(body[p]) && !(body[p] == u'/' && p == n - 1))
            return false;
    }
    return true;
}

// Qt's own reading, for a tag to write anew: any space separates, a word may be quoted,
// a '/' or an empty key ends the attributes.
std::vector<Attribute> readQtAttributes(QStringView body)
{
    std::vector<Attribute> attributes;
    qsizetype p = 0;
    const qsizetype n = body.size();
    while (p < n) {
        while (p < n && body[p].isSpace())
            ++p;
        if (p >= n || body[p] == u'>' || body[p] == u'/')
            break;
        QChar keyQuote;
        const QStringView key = QtWord(body, p, &keyQuote);
        if (key.isEmpty())
            break;
        Attribute a;
        a.key = key.toString().toLower();
        while (p < n && body[p].isSpace())
            ++p;
        if (p < n && body[p] == u'=') {
            ++p;
            while (p < n && body[p].isSpace())
                ++p;
            a.value = QtWord(body, p, &a.quote).toString();
            a.hasValue = true;
            if (a.value.isEmpty())
                continue;
        }
        const bool keyPlain = keyQuote.isNull()
            && std::all_of(key.begin(), key.end(), [](QChar c) { return IsKeyChar(c); });
        if (keyPlain)
            attributes.push_back(std::move(a));
    }
    return attributes;
}

// tag: "<name ...>" as our scan found it (quoted values may hold '>').
ParsedTag ParseTag(QStringView tag)
{
    ParsedTag parsed;
    qsizetype i = 1;
    while (i < tag.size() && isNameChar(tag[i]))
        ++i;
    parsed.name = tag.sliced(1, i - 1).toString().toLower();
    QStringView body = tag.sliced(i);
    if (body.endsWith(u'>'))
        body.chop(1);
    parsed.selfClosing = body.endsWith(u'/');

    if (readStrictAttributes(body, parsed.attributes)) {
        parsed.plain = true;
        return parsed;
    }
    parsed.attributes = readQtAttributes(body);
    return parsed;
}

// One attribute as Qt reads it back to the same value: double-quoted, with what would end
// or change it given as entities (Qt decodes them in double quotes and bare values alike,
// not in single quotes).
QString WriteAttribute(const Attribute& a)
{
    QString out = u' ' + a.key;
    if (!a.hasValue)
        return out;
    QString value = a.key == u"style" ? normaliseCss(a.value, false) : a.value;
    if (a.quote == u'\'')
        value.replace(u'&', QStringLiteral("&amp;"));
    value.replace(u'"', QStringLiteral("&quot;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
    return out + QStringLiteral("=\"") + value + u'"';
}

// A span as written: digits only, else none (Qt would take entities and signs we do not).
int SpanValue(const Attribute& a, bool* canonical)
{
    const QString& v = a.value;
    if (!a.hasValue || v.isEmpty() || v.size() > 6
        || !std::all_of(v.begin(), v.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        *canonical = false;
        return 1;
    }
    return v.toInt();
}

struct Spans {
    int colspan = 1;
    int rowspan = 1;
    bool changed = false;   // not as we write them, or given twice
};

Spans spansOf(const ParsedTag& tag)
{
    Spans spans;
    bool canonical = true;
    int colspans = 0;
    int rowspans = 0;
    for (const Attribute& a : tag.attributes) {
        if (a.key == u"colspan") {
            spans.colspan = SpanValue(a, &canonical);
            ++colspans;
        } else if (a.key == u"rowspan") {
            spans.rowspan = SpanValue(a, &canonical);
            ++rowspans;
        }
    }
    spans.changed = !canonical || colspans > 1 || rowspans > 1;
    return spans;
}

struct Entry {
    QString name;
    Kind kind = Kind::Other;
    Display display = Display::Inline;
    bool written = false;
    int below = -1;   // the nearest written entry under this one
    int table = -1;   // its table's state: a table's own, a row's table
};

struct TableState {
    int rows = 0;
    int width = 0;
    int used = 0;             // slots the current row fills
    std::deque<int> reach;     // slots of the rows below taken by cells reaching down
};

} // namespace

struct MarkupWriter::State {
    QString& out;
    MarkupCuts cuts;
    std::vector<Entry> open;
    QHash<QString, std::vector<int>> byName;   // where each name stands in open
    std::vector<TableState> tables;
    int writtenDepth = 0;
    int tableDepth = 0;
    qint64 pageCells = 0;

    explicit State(QString& o) : out(o) {}

    int topWritten() const
    {
        if (open.empty())
            return -1;
        return open.back().written ? int(open.size()) - 1 : open.back().below;
    }

    int nearest(const QString& name) const
    {
        const auto it = byName.constFind(name);
        return it == byName.cend() || it->empty() ? -1 : it->back();
    }

    void push(Entry e)
    {
        byName[e.name].push_back(int(open.size()));
        if (e.written) {
            ++writtenDepth;
            if (e.kind == Kind::Table)
                ++tableDepth;
        }
        open.push_back(std::move(e));
    }

    // Closes everything above index keep, each written element with its own end tag.
    void popAbove(int keep)
    {
        while (int(open.size()) - 1 > keep) {
            Entry& e = open.back();
            if (e.written)
                closeWritten(e);
            byName[e.name].pop_back();
            open.pop_back();
        }
    }

    // asWritten: the end tag as the page has it, when both readers take it alike.
    void closeWritten(Entry& e, QStringView asWritten = {})
    {
        if (asWritten.isEmpty())
            out += QStringLiteral("</") + e.name + u'>';
        else
            out += asWritten;
        --writtenDepth;
        if (e.kind == Kind::Table) {
            --tableDepth;
            tables.pop_back();
        }
        e.written = false;
    }

    // The table at index t ends here; what follows of it stays as content.
    void endTable(int t)
    {
        popAbove(t);
        closeWritten(open[size_t(t)]);
    }

    void marker(const ParsedTag& tag)
    {
        if (tag.selfClosing)
            return;
        Entry e;
        e.name = tag.name;
        e.kind = KindOf(tag.name);
        e.below = topWritten();
        push(std::move(e));
    }

    // Where Qt puts the new element: the written entry it becomes a child of (-1 for the
    // root), or -2 when it has no place and is left out.
    int parentFor(Kind kind) const
    {
        int parent = topWritten();
        switch (kind) {
        case Kind::Td:
        case Kind::Th: {
            const int row = nearest(QStringLiteral("tr"));
            return row >= 0 && open[size_t(row)].written ? row : -2;
        }
        case Kind::Tr: {
            int holder = -1;
            for (const QString& n : {QStringLiteral("table"), QStringLiteral("thead"), QStringLiteral("tbody"), QStringLiteral("tfoot")})
                holder = std::max(holder, nearest(n));
            return holder >= 0 && open[size_t(holder)].written ? holder : -2;
        }
        case Kind::Thead:
        case Kind::Tbody:
        case Kind::Tfoot:
        case Kind::Caption: {
            const int table = nearest(QStringLiteral("table"));
            return table >= 0 && open[size_t(table)].written ? table : -2;
        }
        case Kind::Dd:
        case Kind::Dt:
            // Qt stops at a list (some versions at a term for a definition too): stopping at
            // either closes no more than Qt does.
            for (int at = parent; at >= 0; at = open[size_t(at)].below)
                if (open[size_t(at)].kind == Kind::Dl
                    || (kind == Kind::Dd && open[size_t(at)].kind == Kind::Dt))
                    return at;
            return -2;
        case Kind::Table:
            // Qt's importer puts a table that stands between rows where its cursor was left,
            // in the last cell of the table before it: sibling tables there nest ever deeper.
            for (int at = parent; at >= 0; at = open[size_t(at)].below) {
                const Kind k = open[size_t(at)].kind;
                if (k == Kind::Td || k == Kind::Th)
                    break;
                if (k == Kind::Table || k == Kind::Tr || k == Kind::Thead || k == Kind::Tbody
                    || k == Kind::Tfoot || k == Kind::Caption)
                    return -2;
            }
            return parent;
        case Kind::Body:
            while (parent >= 0 && open[size_t(parent)].kind == Kind::Head)
                parent = open[size_t(parent)].below;
            return parent;
        case Kind::P: {
            // A paragraph closes the paragraph it stands in, through inline elements only.
            int at = parent;
            while (at >= 0 && open[size_t(at)].display != Display::Block)
                at = open[size_t(at)].below;
            if (at >= 0 && open[size_t(at)].kind == Kind::P)
                parent = at;
            return parent >= 0 && open[size_t(parent)].kind == Kind::P ? open[size_t(parent)].below
                                                                      : parent;
        }
        case Kind::Li:
            return parent >= 0 && open[size_t(parent)].kind == Kind::Li ? open[size_t(parent)].below
                                                                       : parent;
        default:
            return parent;
        }
    }

    void write(const ParsedTag& tag, QStringView text, int colspan, int rowspan, bool spansChanged)
    {
        if (tag.plain && !spansChanged && (!tag.selfClosing || isVoid(tag.name))) {
            out += text;
            return;
        }
        ++cuts.rewritten;
        out += u'<' + tag.name;
        const bool cell = tag.name == u"td" || tag.name == u"th";
        for (const Attribute& a : tag.attributes)
            if (!cell || (a.key != u"colspan" && a.key != u"rowspan"))
                out += WriteAttribute(a);
        if (cell && colspan > 1)
            out += QStringLiteral(" colspan=") + QString::number(colspan);
        if (cell && rowspan > 1)
            out += QStringLiteral(" rowspan=") + QString::number(rowspan);
        out += isVoid(tag.name) && tag.selfClosing ? QStringLiteral("/>") : QStringLiteral(">");
    }

    bool openTag(QStringView text)
    {
        const ParsedTag tag = ParseTag(text);
        if (isVoid(tag.name)) {
            write(tag, text, 1, 1, false);
            return false;
        }
        const Kind kind = KindOf(tag.name);
        const int parent = parentFor(kind);
        // Qt's importer skips what a hidden element holds, but still counts a table or list
        // there closing, which leaves the tables it tracks one short: later tables then go
        // into cells they are not in. Only the head keeps elements of its own.
        const bool hidden = parent >= 0 && open[size_t(parent)].display == Display::None
            && !(open[size_t(parent)].kind == Kind::Head
                 && (tag.name == u"title" || tag.name == u"style" || tag.name == u"base"));
        if (parent == -2 || hidden) {
            ++cuts.outside;
            marker(tag);
            return false;
        }

        // A cell past the row's slots or the page's cells is left out before anything closes,
        // so that its content stays in the cell before it.
        int colspan = 1;
        int rowspan = 1;
        bool spansChanged = false;
        qint64 grown = 0;
        const bool cell = kind == Kind::Td || kind == Kind::Th;
        if (cell) {
            const TableState& t = tables[size_t(open[size_t(parent)].table)];
            const Spans spans = spansOf(tag);
            spansChanged = spans.changed;
            colspan = std::max(spans.colspan, 1);
            rowspan = std::max(spans.rowspan, 1);
            const int cols = std::min(colspan, limits::Columns - t.used);
            // Each row below keeps a slot free for a cell of its own.
            int rows = std::min(rowspan, limits::Span);
            for (int k = 1; k < rows; ++k) {
                const int taken = size_t(k) <= t.reach.size() ? t.reach[size_t(k) - 1] : 0;
                if (taken + cols > limits::Columns - 1) {
                    rows = k;
                    break;
                }
            }
            const int width = std::max(t.width, t.used + cols);
            grown = qint64(t.rows) * (width - t.width);
            if (cols < 1 || pageCells + grown > limits::Cells) {
                ++cuts.tableLimits;
                marker(tag);
                return false;
            }
            if (cols != colspan || rows != rowspan) {
                ++cuts.tableLimits;
                spansChanged = true;
            }
            colspan = cols;
            rowspan = rows;
        }

        popAbove(parent);
        if (writtenDepth >= limits::Depth
            || (kind == Kind::Table && tableDepth >= limits::TableDepth)) {
            ++cuts.tooDeep;
            marker(tag);
            return false;
        }

        Entry e;
        e.name = tag.name;
        e.kind = kind;
        e.written = true;
        e.below = parent;
        e.display = parent >= 0 && open[size_t(parent)].display == Display::None ? Display::None
                                                                                : DisplayOf(tag.name);
        if (kind == Kind::Table) {
            tables.emplace_back();
            e.table = int(tables.size()) - 1;
        } else if (kind == Kind::Tr || kind == Kind::Thead || kind == Kind::Tbody
                   || kind == Kind::Tfoot || kind == Kind::Caption) {
            const int tableAt = kind == Kind::Tr ? nearest(QStringLiteral("table")) : parent;
            e.table = open[size_t(tableAt)].table;
            if (kind == Kind::Tr) {
                TableState& t = tables[size_t(e.table)];
                if (t.rows >= limits::Rows || pageCells + t.width > limits::Cells) {
                    ++cuts.tableLimits;
                    endTable(tableAt);
                    marker(tag);
                    return false;
                }
                ++t.rows;
                pageCells += t.width;
                t.used = 0;
                if (!t.reach.empty()) {
                    t.used = t.reach.front();
                    t.reach.pop_front();
                }
            }
        } else if (cell) {
            e.table = open[size_t(parent)].table;
            TableState& t = tables[size_t(e.table)];
            pageCells += grown;
            t.width = std::max(t.width, t.used + colspan);
            t.used += colspan;
            if (t.reach.size() < size_t(rowspan - 1))
                t.reach.resize(size_t(rowspan - 1), 0);
            for (int k = 1; k < rowspan; ++k)
                t.reach[size_t(k) - 1] += colspan;
        }

        write(tag, text, colspan, rowspan, spansChanged);
        const int at = int(open.size());
        push(std::move(e));
        if (tag.selfClosing) {
            // Written open and closed at once, which every reader takes alike.
            popAbove(at - 1);
            return false;
        }
        return true;
    }

    void closeTag(QStringView text)
    {
        qsizetype i = 2;
        while (i < text.size() && isNameChar(text[i]))
            ++i;
        const QString name = text.sliced(2, i - 2).toString().toLower();
        if (isVoid(name))
            return;
        const int at = nearest(name);
        if (at < 0)
            return;
        popAbove(at);
        Entry& e = open.back();
        if (e.written) {
            QStringView rest = text.sliced(i);
            while (!rest.isEmpty() && IsAsciiSpace(rest.front()))
                rest = rest.sliced(1);
            const bool plain = rest == u">";
            if (!plain)
                ++cuts.rewritten;
            closeWritten(e, plain ? text : QStringView());
        }
        byName[e.name].pop_back();
        open.pop_back();
    }
};

MarkupWriter::MarkupWriter(QString& out) : d(std::make_unique<State>(out)) {}

MarkupWriter::~MarkupWriter() = default;

void MarkupWriter::Text(QStringView text)
{
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype lt = text.indexOf(u'<', at);
        const qsizetype end = lt < 0 ? text.size() : lt;
        d->out += text.sliced(at, end - at);
        if (lt < 0)
            break;
        d->out += QStringLiteral("&lt;");
        at = lt + 1;
    }
}

bool MarkupWriter::OpenTag(QStringView tag)
{
    return d->openTag(tag);
}

void MarkupWriter::CloseTag(QStringView tag)
{
    d->closeTag(tag);
}

void MarkupWriter::SheetText(QStringView css)
{
    for (const QChar c : css)
        if (c != u'<')
            d->out += c;
}

void MarkupWriter::Finish()
{
    d->popAbove(-1);
}

const MarkupCuts& MarkupWriter::cuts() const
{
    return d->cuts;
}

} // namespace qunut::pages
