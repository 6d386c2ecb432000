#include "pages/PageMarkup.h"

#include "pages/HtmlTree.h"

#include <QList>

#include <algorithm>
#include <deque>
#include <iterator>
#include <optional>
#include <string_view>

namespace qunut::pages {

namespace {

// What the markup may grow to before the elements the parser made anew lose their tags: each
// paragraph can open every formatting element before it again.
constexpr qsizetype GrowthFactor = 5;

// Qt gives these no children and takes no end tag for them.
bool qtClosesItself(QStringView name)
{
    return name == u"br" || name == u"hr" || name == u"meta";
}

// The elements Qt's reader counts as blocks when it places a paragraph.
bool qtBlock(QStringView name)
{
    static constexpr std::u16string_view blocks[] = {
        u"blockquote", u"body", u"caption", u"center", u"dd", u"div", u"dl", u"dt",
        u"h1",         u"h2",   u"h3",      u"h4",     u"h5", u"h6",  u"hr", u"li",
        u"ol",         u"p",    u"pre",     u"qt",     u"td", u"th",  u"ul"};
    return std::find(std::begin(blocks), std::end(blocks),
                     std::u16string_view(name.utf16(), size_t(name.size())))
           != std::end(blocks);
}

bool isSection(QStringView name)
{
    return name == u"tbody" || name == u"thead" || name == u"tfoot";
}

bool isCell(QStringView name)
{
    return name == u"td" || name == u"th";
}

// A length as the passes write them, in px; nullopt for any other (a share, a word).
std::optional<double> pixels(QStringView value)
{
    value = value.trimmed();
    if (value == u"0")
        return 0.0;
    bool ok = false;
    const double px = value.endsWith(u"px", Qt::CaseInsensitive) ? value.chopped(2).toDouble(&ok) : 0.0;
    return ok ? std::optional<double>(px) : std::nullopt;
}

// A cell's width and its left and right padding, as its style gives them.
struct CellBox {
    std::optional<double> width;
    double left = 0;
    double right = 0;

    void read(QStringView style)
    {
        for (const QStringView declaration : style.tokenize(u';')) {
            const qsizetype colon = declaration.indexOf(u':');
            if (colon < 0)
                continue;
            const QString name = declaration.first(colon).trimmed().toString().toLower();
            const QStringView value = declaration.sliced(colon + 1);
            if (name == u"width") {
                width = pixels(value);
            } else if (name == u"padding") {
                // One to four lengths: top, right, bottom, left, each side taking the one before.
                const QList<QStringView> sides = value.trimmed().split(u' ', Qt::SkipEmptyParts);
                const qsizetype n = sides.size();
                if (n > 0) {
                    right = pixels(sides[n > 1 ? 1 : 0]).value_or(right);
                    left = pixels(sides[n > 3 ? 3 : (n > 1 ? 1 : 0)]).value_or(left);
                }
            } else if (name == u"padding-left") {
                left = pixels(value).value_or(left);
            } else if (name == u"padding-right") {
                right = pixels(value).value_or(right);
            }
        }
    }
};

// A span as a browser reads it: leading spaces, an optional '+', digits; none, 0 or junk is 1.
int spanValue(const HtmlNode& cell, QStringView name)
{
    const HtmlAttribute* a = cell.attribute(name);
    if (!a)
        return 1;
    const QStringView value = QStringView(a->value).trimmed();
    qsizetype i = !value.isEmpty() && value.front() == u'+' ? 1 : 0;
    qint64 span = 0;
    for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i)
        span = std::min<qint64>(span * 10 + (value[i].unicode() - u'0'), 1 << 20);
    return span >= 1 ? int(span) : 1;
}

// An attribute name Qt reads as one word, as the parser does.
bool plainName(QStringView name)
{
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_' || u == u':'
               || u == u'.';
    });
}

// A value both readers take bare, as it stands.
bool plainValue(QStringView value)
{
    return !value.isEmpty() && std::all_of(value.begin(), value.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-'
               || u == u'_' || u == u'.' || u == u':' || u == u'#' || u == u'%';
    });
}

// One attribute as Qt reads it back to the parser's value: as the page quoted it where that
// reads alike, else double-quoted with what would end or change it given as entities (Qt
// decodes them in double quotes, not in single ones, and reads a backslash in single ones).
void writeAttribute(const HtmlAttribute& a, QString& out)
{
    if (!plainName(a.name))
        return;
    out += u' ';
    out += a.name;
    if (!a.hasValue && a.value.isEmpty())
        return;
    const QString& v = a.value;
    if (a.quote == 0 && plainValue(v)) {
        out += u'=';
        out += v;
    } else if (a.quote == u'\'' && !v.contains(u'\'') && !v.contains(u'\\') && !v.contains(u'<')
               && !v.contains(u'>')) {
        out += QStringLiteral("='");
        out += v;
        out += u'\'';
    } else {
        out += QStringLiteral("=\"");
        for (const QChar c : v) {
            switch (c.unicode()) {
            case u'&': out += QStringLiteral("&amp;"); break;
            case u'"': out += QStringLiteral("&quot;"); break;
            case u'<': out += QStringLiteral("&lt;"); break;
            case u'>': out += QStringLiteral("&gt;"); break;
            default: out += c;
            }
        }
        out += u'"';
    }
}

void writeText(QStringView text, QString& out)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case 0xa0: out += QStringLiteral("&nbsp;"); break;
        default: out += c;
        }
    }
}

// A cell the limits keep, and the cells after it in its row that they do not.
struct PlannedCell {
    int node = 0;
    int colspan = 1;
    int rowspan = 1;
    std::vector<int> merged;
};

struct PlannedRow {
    std::vector<PlannedCell> cells;
    int filled = 0; // slots, counting cells that reach down from rows above
};

// Which rows and cells of one table are written, within the limits: a row past them ends the
// table there, the rest of its rows following it as content; a cell past them goes into the
// cell before it, or after the table when none is before it in its row.
struct TablePlan {
    std::vector<PlannedRow> rows; // the table's first rows, in order
    std::vector<int> after;       // rows and cells whose content follows the table
    int width = 0;
};

class Writer {
public:
    Writer(const HtmlTree& tree, bool mirror, bool remadeTags, std::vector<bool>* reversed, MarkupCuts& cuts,
           QString& out)
        : tree_(tree), mirror_(mirror), remadeTags_(remadeTags), reversed_(reversed), cuts_(cuts), out_(out)
    {
    }

    void write() { children(0, true); }

private:
    const HtmlNode& at(int i) const { return tree_.nodes[size_t(i)]; }

    void children(int i, bool rtl)
    {
        for (const int child : at(i).children)
            node(child, rtl);
    }

    void node(int i, bool rtl)
    {
        const HtmlNode& n = at(i);
        if (n.isText()) {
            if (n.parent >= 0 && at(n.parent).name == u"style")
                out_ += QString(n.text).remove(u'<'); // Qt would read markup in a sheet as elements
            else
                writeText(n.text, out_);
            return;
        }
        if (n.name == u"table") {
            table(i, rtl);
            return;
        }
        const bool ownRtl = rightToLeftOf(n).value_or(rtl);
        // Qt's reader makes a table of its own around a row or cell that has none, into which it
        // then puts the tables that follow; the table writer writes every part that has one.
        if (outsideTable(n)) {
            ++cuts_.outside;
            children(i, ownRtl);
            return;
        }
        // A name Qt could read otherwise (entities, spaces the parser counts as letters) is no tag.
        const bool tags =
            (!n.implied || !n.sheetStyle.isEmpty()) && (remadeTags_ || !n.remade) && plainName(n.name);
        if (!tags || qtMoves(n.name)) {
            if (!tags && n.remade)
                ++cuts_.remade;
            children(i, ownRtl);
            return;
        }
        startTag(n);
        children(i, ownRtl);
        endTag(n);
    }

    // Whether Qt's reader would put the element under another parent than the element open
    // before it, closing that one: the end tags after it would then close elements outside,
    // up to the cells and tables around them. A paragraph whose nearest block is a paragraph
    // (a table cut or an inline element between them), a list item in a list item, a
    // definition outside its list.
    bool qtMoves(QStringView name) const
    {
        const QStringView parent = open_.empty() ? QStringView() : open_.back();
        if (name == u"p") {
            const auto block = std::find_if(open_.rbegin(), open_.rend(), qtBlock);
            return block != open_.rend() && *block == u"p";
        }
        if (name == u"li")
            return parent == u"li";
        if (name == u"dd")
            return parent != u"dl" && parent != u"dt";
        if (name == u"dt")
            return parent != u"dl";
        return false;
    }

    void startTag(const HtmlNode& n, bool cell = false, int colspan = 1, int rowspan = 1,
                  bool alignRight = false)
    {
        open_.push_back(n.name);
        out_ += u'<';
        out_ += n.name;
        if (!n.sheetStyle.isEmpty()) {
            const QChar quote = n.sheetStyle.contains(u'\'') ? u'"' : u'\'';
            out_ += QStringLiteral(" style=") + quote + n.sheetStyle + quote;
        }
        // A cell's width is its content's in CSS, and Qt takes it for the whole column's, padding
        // included: the column of a cell 112pt wide came out 14 px narrow and broke its text.
        CellBox box;
        if (cell) {
            box.read(n.sheetStyle);
            if (const HtmlAttribute* style = n.attribute(u"style"))
                box.read(style->value);
            if (box.width)
                out_ +=
                    QStringLiteral(" width=") + QString::number(qRound(*box.width + box.left + box.right));
        }
        for (const HtmlAttribute& a : n.attributes)
            if (!cell || (a.name != u"colspan" && a.name != u"rowspan" && (!box.width || a.name != u"width")))
                writeAttribute(a, out_);
        if (colspan > 1)
            out_ += QStringLiteral(" colspan=") + QString::number(colspan);
        if (rowspan > 1)
            out_ += QStringLiteral(" rowspan=") + QString::number(rowspan);
        if (alignRight)
            out_ += QStringLiteral(" align=right");
        out_ += u'>';
    }

    void endTag(const HtmlNode& n)
    {
        open_.pop_back();
        if (n.children.empty() && qtClosesItself(n.name))
            return;
        out_ += QStringLiteral("</") + n.name + u'>';
    }

    bool outsideTable(const HtmlNode& n) const
    {
        if (isCell(n.name) || isSection(n.name) || n.name == u"tr")
            return true;
        const QString& parent = n.parent >= 0 ? at(n.parent).name : QString();
        if (n.name == u"caption" || n.name == u"colgroup")
            return parent != u"table";
        if (n.name == u"col")
            return parent != u"table" && parent != u"colgroup";
        return false;
    }

    // The table's rows in order, whether in sections or not.
    std::vector<int> rowsOf(int table) const
    {
        std::vector<int> rows;
        for (const int child : at(table).children) {
            if (at(child).name == u"tr")
                rows.push_back(child);
            else if (isSection(at(child).name))
                for (const int row : at(child).children)
                    if (at(row).name == u"tr")
                        rows.push_back(row);
        }
        return rows;
    }

    // Slots of the rows below taken by cells reaching down, and the table's size so far.
    struct Slots {
        int rows = 0;
        int width = 0;
        int used = 0;
        std::deque<int> reach;
    };

    // Plans the cell, within the row's slots and the page's cells; false when it is cut.
    bool planCell(int cell, Slots& t, PlannedRow& row)
    {
        const int colspan = spanValue(at(cell), u"colspan");
        const int rowspan = spanValue(at(cell), u"rowspan");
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
        const qint64 grown = qint64(t.rows) * (width - t.width);
        if (cols < 1 || pageCells_ + grown > limits::Cells) {
            ++cuts_.tableLimits;
            return false;
        }
        if (cols != colspan || rows != rowspan)
            ++cuts_.tableLimits;
        pageCells_ += grown;
        t.width = width;
        t.used += cols;
        if (t.reach.size() < size_t(rows - 1))
            t.reach.resize(size_t(rows - 1), 0);
        for (int k = 1; k < rows; ++k)
            t.reach[size_t(k) - 1] += cols;
        row.cells.push_back(PlannedCell {cell, cols, rows, {}});
        return true;
    }

    TablePlan plan(int table)
    {
        TablePlan plan;
        Slots t;
        for (const int row : rowsOf(table)) {
            if (!plan.after.empty() || t.rows >= limits::Rows || pageCells_ + t.width > limits::Cells) {
                if (plan.after.empty())
                    ++cuts_.tableLimits;
                plan.after.push_back(row);
                continue;
            }
            ++t.rows;
            pageCells_ += t.width;
            t.used = 0;
            if (!t.reach.empty()) {
                t.used = t.reach.front();
                t.reach.pop_front();
            }
            PlannedRow planned;
            for (const int cell : at(row).children) {
                if (!isCell(at(cell).name) || planCell(cell, t, planned))
                    continue;
                if (planned.cells.empty())
                    plan.after.push_back(cell);
                else
                    planned.cells.back().merged.push_back(cell);
            }
            planned.filled = t.used;
            plan.rows.push_back(std::move(planned));
        }
        plan.width = t.width;
        return plan;
    }

    void row(int tr, const PlannedRow& planned, int width, bool tableRtl)
    {
        const HtmlNode& n = at(tr);
        const bool rowRtl = rightToLeftOf(n).value_or(tableRtl);
        startTag(n);
        const bool reverse = mirror_ && tableRtl;
        if (reverse)
            for (int pad = planned.filled; pad < width; ++pad)
                out_ += QStringLiteral("<td></td>");
        for (size_t k = 0; k < planned.cells.size(); ++k) {
            const PlannedCell& cell = planned.cells[reverse ? planned.cells.size() - 1 - k : k];
            const HtmlNode& c = at(cell.node);
            const bool cellRtl = rightToLeftOf(c).value_or(rowRtl);
            startTag(c, true, cell.colspan, cell.rowspan);
            children(cell.node, cellRtl);
            for (const int merged : cell.merged)
                children(merged, rightToLeftOf(at(merged)).value_or(rowRtl));
            endTag(c);
        }
        endTag(n);
    }

    // The rows of a section or of the table itself, and what stands between them.
    void tableChildren(int parent, const TablePlan& plan, size_t& nextRow, bool tableRtl)
    {
        for (const int child : at(parent).children) {
            const HtmlNode& c = at(child);
            if (c.name == u"tr") {
                if (nextRow < plan.rows.size())
                    row(child, plan.rows[nextRow], plan.width, tableRtl);
                ++nextRow;
            } else if (isSection(c.name)) {
                if (!c.implied)
                    startTag(c);
                tableChildren(child, plan, nextRow, tableRtl);
                if (!c.implied)
                    endTag(c);
            } else if (c.isText() || c.name == u"caption" || c.name == u"colgroup") {
                // Between rows only what holds none of the page's text; the parser puts text
                // that stands there before the table.
                node(child, tableRtl);
            }
        }
    }

    void table(int i, bool rtl)
    {
        const HtmlNode& n = at(i);
        const bool tableRtl = rightToLeftOf(n).value_or(rtl);
        if (reversed_)
            reversed_->push_back(mirror_ && tableRtl);
        const TablePlan planned = plan(i);
        startTag(n, false, 1, 1, mirror_ && tableRtl && !n.attribute(u"align"));
        size_t nextRow = 0;
        tableChildren(i, planned, nextRow, tableRtl);
        endTag(n);
        for (const int part : planned.after) {
            if (isCell(at(part).name)) {
                children(part, tableRtl);
                continue;
            }
            for (const int cell : at(part).children)
                children(cell, tableRtl);
        }
    }

    const HtmlTree& tree_;
    bool mirror_;
    bool remadeTags_;
    std::vector<bool>* reversed_;
    MarkupCuts& cuts_;
    QString& out_;
    qint64 pageCells_ = 0;
    std::vector<QStringView> open_; // the elements written open, as Qt's reader nests them
};

} // namespace

QString writeMarkup(const HtmlTree& tree, bool mirror, std::vector<bool>* reversed, MarkupCuts* cuts)
{
    MarkupCuts counted = cuts ? *cuts : MarkupCuts {};
    counted.unparsed = !tree.parsed;
    QString out;
    out.reserve(tree.sourceSize + tree.sourceSize / 4);
    {
        MarkupCuts first = counted;
        std::vector<bool> tables;
        Writer(tree, mirror, true, &tables, first, out).write();
        if (out.size() <= GrowthFactor * tree.sourceSize + 64) {
            if (reversed)
                *reversed = std::move(tables);
            if (cuts)
                *cuts = first;
            return out;
        }
    }
    out.clear();
    std::vector<bool> tables;
    Writer(tree, mirror, false, &tables, counted, out).write();
    if (reversed)
        *reversed = std::move(tables);
    if (cuts)
        *cuts = counted;
    return out;
}

} // namespace qunut::pages
