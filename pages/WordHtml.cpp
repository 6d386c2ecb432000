#include "pages/WordHtml.h"

#include "pages/PageMarkup.h"

#include "core/Error.h"
#include "core/Windows1256.h"

#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>


namespace qunut::pages {

namespace {

bool startsAt(QStringView text, qsizetype at, QStringView prefix)
{
    return text.sliced(at).startsWith(prefix, Qt::CaseInsensitive);
}

// Index just past the first occurrence of needle at or after from, or text.size() when absent.
qsizetype pastNext(QStringView text, qsizetype from, QStringView needle)
{
    const qsizetype at = text.indexOf(needle, from, Qt::CaseInsensitive);
    return at < 0 ? text.size() : at + needle.size();
}

// End of the tag that opens at `at` (index past its '>'); quoted attribute values may hold '>'.
qsizetype tagEnd(QStringView text, qsizetype at)
{
    QChar quote;
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return i + 1;
        }
    }
    return text.size();
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u':' || c == u'-' || c == u'_' || c == u'.';
}

// Markup and CSS separate their words with ASCII only: a no-break space or an Arabic letter
// beside a name is part of no name or separator.
bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

bool isSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

qsizetype skipSpaces(QStringView text, qsizetype at)
{
    while (at < text.size() && isSpace(text[at]))
        ++at;
    return at;
}

// Where " name = value" stands in a tag: the value single- or double-quoted, or bare up to a
// space, '>' or quote.
struct AttributeAt {
    qsizetype begin = 0;      // the space before the name
    qsizetype valueStart = 0; // its opening quote, if any
    qsizetype valueBegin = 0;
    qsizetype valueEnd = 0;
    qsizetype end = 0;        // past the closing quote, if any
    QChar quote;
};

// The first such attribute at or after from. Plain scanning, like the rest of this file: a
// regular expression engine costs the page viewer more memory than the page does.
std::optional<AttributeAt> findAttribute(QStringView tag, QStringView name, qsizetype from)
{
    for (qsizetype p = from; p < tag.size(); ++p) {
        // The first letter compared by hand: most spaces start another attribute.
        if (!isSpace(tag[p]) || p + 1 >= tag.size()
            || (tag[p + 1].unicode() | 0x20) != (name[0].unicode() | 0x20)
            || !tag.sliced(p + 1).startsWith(name, Qt::CaseInsensitive))
            continue;
        qsizetype i = skipSpaces(tag, p + 1 + name.size());
        if (i >= tag.size() || tag[i] != u'=')
            continue;
        i = skipSpaces(tag, i + 1);
        if (i >= tag.size())
            continue;
        const QChar c = tag[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype close = tag.indexOf(c, i + 1);
            if (close >= 0)
                return AttributeAt{p, i, i + 1, close, close + 1, c};
            continue;
        }
        qsizetype e = i;
        while (e < tag.size() && !isSpace(tag[e]) && tag[e] != u'>' && tag[e] != u'\''
               && tag[e] != u'"')
            ++e;
        if (e > i)
            return AttributeAt{p, i, i, e, e, QChar()};
    }
    return std::nullopt;
}

// Whether a style attribute's declarations set text-align to justify.
bool justifiedStyle(QStringView css)
{
    bool justified = false;
    for (qsizetype at = css.indexOf(u"text-align", 0, Qt::CaseInsensitive); at >= 0;
         at = css.indexOf(u"text-align", at + 10, Qt::CaseInsensitive)) {
        qsizetype i = skipSpaces(css, at + 10);
        if (i >= css.size() || css[i] != u':')
            continue;
        i = skipSpaces(css, i + 1);
        qsizetype e = i;
        while (e < css.size() && isWordChar(css[e]))
            ++e;
        justified = css.sliced(i, e - i).compare(u"justify", Qt::CaseInsensitive) == 0;
    }
    return justified;
}

// The tag appended to out with its style attributes normalised.
void AppendRewrittenTag(QStringView tag, QString& out)
{
    const qsizetype start = out.size();
    qsizetype done = 0;
    bool justified = false;
    while (const auto a = findAttribute(tag, u"style", done)) {
        out += tag.sliced(done, a->valueStart - done);
        const QChar quote = a->quote.isNull() ? QChar(u'"') : a->quote;
        const QString css = normaliseCss(tag.sliced(a->valueBegin, a->valueEnd - a->valueBegin), false);
        justified = justifiedStyle(css);
        out += quote;
        out += css;
        out += quote;
        done = a->end;
    }
    out += tag.sliced(done);
    // Qt's CSS has no justify; its align attribute has. The declaration wins over the
    // attribute, as in a browser.
    if (justified) {
        const QStringView rewritten = QStringView(out).sliced(start);
        if (const auto a = findAttribute(rewritten, u"align", 0)) {
            out.replace(start + a->valueStart, a->end - a->valueStart, QStringLiteral("justify"));
        } else {
            const qsizetype close = rewritten.endsWith(u"/>") ? out.size() - 2
                                  : rewritten.endsWith(u'>')  ? out.size() - 1
                                                              : out.size();
            out.insert(close, QStringLiteral(" align=justify"));
        }
    }
}

QString rewriteStyleAttribute(QStringView tag)
{
    QString out;
    AppendRewrittenTag(tag, out);
    return out;
}

QString cleanStyleSheet(QStringView css)
{
    QString text = css.toString();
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


// One tag of already normalised markup.
struct Tag {
    qsizetype begin = 0;
    qsizetype end = 0;
    bool closing = false;
    // Lower case, "!" for declarations; held here, as a tag's name is short and there are
    // thousands of tags.
    char16_t nameText[16] = {};
    qsizetype nameLength = 0;
    QStringView name() const { return QStringView(nameText, nameLength); }
    void setName(QStringView text)
    {
        nameLength = qMin<qsizetype>(text.size(), 16);
        for (qsizetype i = 0; i < nameLength; ++i)
            nameText[i] = text[i].toLower().unicode();
    }
};

// The next tag starting at or after pos, or nullopt.
std::optional<Tag> nextTag(QStringView text, qsizetype pos)
{
    while (true) {
        const qsizetype at = text.indexOf(u'<', pos);
        if (at < 0)
            return std::nullopt;
        Tag tag;
        tag.begin = at;
        tag.closing = at + 1 < text.size() && text[at + 1] == u'/';
        const qsizetype nameStart = at + (tag.closing ? 2 : 1);
        if (nameStart < text.size() && text[nameStart] == u'!') {
            tag.setName(u"!");
        } else {
            qsizetype nameEnd = nameStart;
            while (nameEnd < text.size() && isNameChar(text[nameEnd]))
                ++nameEnd;
            if (nameEnd == nameStart || !text[nameStart].isLetter()) {
                pos = at + 1;
                continue;
            }
            tag.setName(text.sliced(nameStart, nameEnd - nameStart));
        }
        tag.end = tagEnd(text, at);
        return tag;
    }
}

enum class Attr { Dir, Align, Colspan, Rowspan, Class };

// The value of the attribute in tag, or a null string when the tag does not have it.
QString attribute(QStringView tag, Attr which)
{
    static constexpr QStringView names[] = {u"dir", u"align", u"colspan", u"rowspan", u"class"};
    const auto a = findAttribute(tag, names[int(which)], 0);
    if (!a)
        return {};
    // An empty quoted value is there all the same.
    QString value = tag.sliced(a->valueBegin, a->valueEnd - a->valueBegin).toString();
    if (value.isNull())
        value = QStringLiteral("");
    return value;
}

std::optional<bool> rightToLeftOf(QStringView tag)
{
    const auto a = findAttribute(tag, u"dir", 0);
    if (!a)
        return std::nullopt;
    const QStringView dir = tag.sliced(a->valueBegin, a->valueEnd - a->valueBegin).trimmed();
    if (dir.compare(u"rtl", Qt::CaseInsensitive) == 0)
        return true;
    if (dir.compare(u"ltr", Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

int spanOf(QStringView tag, Attr name)
{
    bool ok = false;
    const int span = attribute(tag, name).trimmed().toInt(&ok);
    return ok && span > 1 ? qMin(span, 1000) : 1;
}

bool isVoid(QStringView name)
{
    return name == u"br" || name == u"hr" || name == u"meta" || name == u"col"
        || name == u"input" || name == u"area" || name == u"base" || name == u"wbr";
}

// Index of the "</table" that closes the table whose open tag ends at from, or text.size().
std::pair<qsizetype, qsizetype> matchingTableClose(QStringView text, qsizetype from)
{
    int depth = 1;
    qsizetype pos = from;
    while (auto tag = nextTag(text, pos)) {
        pos = tag->end;
        if (tag->name() != u"table")
            continue;
        depth += tag->closing ? -1 : 1;
        if (depth == 0)
            return {tag->begin, tag->end};
    }
    return {text.size(), text.size()};
}

QString mirrorRange(QStringView text, qsizetype from, qsizetype to, bool rightToLeft,
                    std::vector<bool>* tables);

struct Cell {
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype contentBegin = 0;
    int colspan = 1;
    int rowspan = 1;
    bool rightToLeft = true;
};

struct Row {
    qsizetype begin = 0;   // the <tr> tag
    qsizetype headEnd = 0; // end of what precedes the first cell
    std::vector<Cell> cells;
    qsizetype end = 0;
};

struct TableRows {
    std::vector<Row> rows;
    std::vector<std::pair<qsizetype, qsizetype>> between;   // markup outside rows
};

// Rows and cells at this table's own level; nested tables are stepped over.
TableRows scanTableRows(QStringView text, const Tag& open, qsizetype closeBegin, bool rightToLeft)
{
    TableRows table;
    std::vector<Row>& rows = table.rows;
    std::vector<std::pair<qsizetype, qsizetype>>& between = table.between;
    qsizetype pos = open.end;
    qsizetype copyFrom = open.end;
    Row* row = nullptr;
    bool rowRightToLeft = rightToLeft;
    auto closeCell = [&](qsizetype at) {
        if (row && !row->cells.empty() && row->cells.back().end == 0)
            row->cells.back().end = at;
    };
    auto closeRow = [&](qsizetype cellsEnd, qsizetype rowEnd) {
        if (!row)
            return;
        closeCell(cellsEnd);
        if (row->cells.empty())
            row->headEnd = cellsEnd;
        row->end = rowEnd;
        row = nullptr;
        copyFrom = rowEnd;
    };
    while (pos < closeBegin) {
        const auto tag = nextTag(text, pos);
        if (!tag || tag->begin >= closeBegin)
            break;
        pos = tag->end;
        if (tag->name() == u"table" && !tag->closing) {
            pos = matchingTableClose(text, tag->end).second;
            continue;
        }
        const QStringView tagText = text.sliced(tag->begin, tag->end - tag->begin);
        if (tag->name() == u"tr" && !tag->closing) {
            closeRow(tag->begin, tag->begin);
            between.emplace_back(copyFrom, tag->begin);
            rows.push_back(Row{tag->begin, tag->end, {}, 0});
            row = &rows.back();
            rowRightToLeft = rightToLeftOf(tagText).value_or(rightToLeft);
        } else if ((tag->name() == u"td" || tag->name() == u"th") && !tag->closing && row) {
            closeCell(tag->begin);
            if (row->cells.empty())
                row->headEnd = tag->begin;
            row->cells.push_back(Cell{tag->begin, 0, tag->end, spanOf(tagText, Attr::Colspan),
                                      spanOf(tagText, Attr::Rowspan),
                                      rightToLeftOf(tagText).value_or(rowRightToLeft)});
        } else if ((tag->name() == u"tr" && tag->closing) || tag->name() == u"tbody"
                   || tag->name() == u"thead" || tag->name() == u"tfoot") {
            if (tag->name() == u"tr")
                closeRow(tag->begin, tag->end);
            else
                closeRow(tag->begin, tag->begin);
        }
    }
    closeRow(closeBegin, closeBegin);
    between.emplace_back(copyFrom, closeBegin);
    return table;
}

// Slots each row fills, counting cells that reach down from rows above.
std::vector<int> slotsFilled(const std::vector<Row>& rows)
{
    std::vector<int> filled(rows.size(), 0);
    for (size_t r = 0; r < rows.size(); ++r) {
        for (const Cell& cell : rows[r].cells) {
            filled[r] += cell.colspan;
            for (size_t below = r + 1; below < rows.size() && below < r + size_t(cell.rowspan); ++below)
                filled[below] += cell.colspan;
        }
    }
    return filled;
}

QString mirrorTable(QStringView text, const Tag& open, qsizetype closeBegin, bool rightToLeft,
                    std::vector<bool>* tables)
{
    const QStringView openTag = text.sliced(open.begin, open.end - open.begin);
    QString out;
    if (rightToLeft && attribute(openTag, Attr::Align).isNull() && openTag.endsWith(u'>')) {
        out += openTag.first(openTag.size() - 1);
        out += QStringLiteral(" align=right>");
    } else {
        out += openTag;
    }

    const auto [rows, between] = scanTableRows(text, open, closeBegin, rightToLeft);
    const std::vector<int> filled = slotsFilled(rows);
    const int width = filled.empty() ? 0 : *std::max_element(filled.begin(), filled.end());

    auto cellText = [&](const Cell& cell) {
        return text.sliced(cell.begin, cell.contentBegin - cell.begin).toString()
             + mirrorRange(text, cell.contentBegin, cell.end, cell.rightToLeft, tables);
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        const auto [gapFrom, gapTo] = between[r];
        out += text.sliced(gapFrom, gapTo - gapFrom);
        const Row& current = rows[r];
        out += text.sliced(current.begin, current.headEnd - current.begin);
        if (rightToLeft) {
            for (int pad = filled[r]; pad < width; ++pad)
                out += QStringLiteral("<td></td>");
            for (auto cell = current.cells.rbegin(); cell != current.cells.rend(); ++cell)
                out += cellText(*cell);
        } else {
            for (const Cell& cell : current.cells)
                out += cellText(cell);
        }
        // The row's own closing tag, after its cells.
        const qsizetype tail = current.cells.empty() ? current.headEnd : current.cells.back().end;
        out += text.sliced(tail, current.end - tail);
    }
    const auto [lastFrom, lastTo] = between.back();
    out += text.sliced(lastFrom, lastTo - lastFrom);
    return out;
}

QString mirrorRange(QStringView text, qsizetype from, qsizetype to, bool rightToLeft,
                    std::vector<bool>* tables)
{
    QString out;
    std::vector<std::pair<QString, bool>> directions;   // open elements with a dir attribute
    qsizetype pos = from;
    while (pos < to) {
        const auto tag = nextTag(text, pos);
        if (!tag || tag->begin >= to) {
            out += text.sliced(pos, to - pos);
            break;
        }
        const bool context = directions.empty() ? rightToLeft : directions.back().second;
        if (tag->name() == u"table" && !tag->closing) {
            out += text.sliced(pos, tag->begin - pos);
            const QStringView tagText = text.sliced(tag->begin, tag->end - tag->begin);
            const auto [closeBegin, closeEnd] = matchingTableClose(text, tag->end);
            const qsizetype stop = qMin(closeBegin, to);
            const bool reversed = rightToLeftOf(tagText).value_or(context);
            if (tables)
                tables->push_back(reversed);
            out += mirrorTable(text, *tag, stop, reversed, tables);
            const qsizetype resume = qMin(closeEnd, to);
            out += text.sliced(stop, resume - stop);
            pos = resume;
            continue;
        }
        const qsizetype end = qMin(tag->end, to);
        out += text.sliced(pos, end - pos);
        pos = end;
        if (tag->closing) {
            for (auto it = directions.rbegin(); it != directions.rend(); ++it) {
                if (it->first == tag->name()) {
                    directions.erase(std::next(it).base(), directions.end());
                    break;
                }
            }
        } else if (!isVoid(tag->name()) && tag->name() != u"!") {
            const QStringView tagText = text.sliced(tag->begin, end - tag->begin);
            if (!tagText.endsWith(u"/>"))
                if (const auto dir = rightToLeftOf(tagText))
                    directions.emplace_back(tag->name().toString(), *dir);
        }
    }
    return out;
}

} // namespace

QByteArray declaredCharset(QByteArrayView page)
{
    // Only the markup matters here, and every charset name is ASCII.
    const QString text = QString::fromLatin1(page);
    const auto isCharsetChar = [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
            || c == u'.' || c == u'_' || c == u':' || c == u'-';
    };
    // The value of the first "charset = name" that starts a word in this meta element.
    const auto charsetIn = [&](QStringView meta) -> QByteArray {
        for (qsizetype q = meta.indexOf(u"charset", 0, Qt::CaseInsensitive); q >= 0;
             q = meta.indexOf(u"charset", q + 1, Qt::CaseInsensitive)) {
            if (q > 0 && isWordChar(meta[q - 1]))
                continue;
            qsizetype i = skipSpaces(meta, q + 7);
            if (i >= meta.size() || meta[i] != u'=')
                continue;
            i = skipSpaces(meta, i + 1);
            if (i < meta.size() && (meta[i] == u'"' || meta[i] == u'\''))
                i = skipSpaces(meta, i + 1);
            qsizetype e = i;
            while (e < meta.size() && isCharsetChar(meta[e]))
                ++e;
            if (e > i)
                return meta.sliced(i, e - i).toLatin1();
        }
        return {};
    };
    qsizetype at = text.indexOf(u"<meta", 0, Qt::CaseInsensitive);
    while (at >= 0) {
        const qsizetype after = at + 5;
        if (after < text.size() && isWordChar(text[after])) {
            at = text.indexOf(u"<meta", at + 1, Qt::CaseInsensitive);
            continue;
        }
        const qsizetype close = text.indexOf(u'>', after);
        if (close < 0)
            break;
        QByteArray name = charsetIn(QStringView(text).sliced(at, close + 1 - at));
        if (!name.isEmpty())
            return name;
        at = text.indexOf(u"<meta", close + 1, Qt::CaseInsensitive);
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

// The end of the number (an optional minus, digits with an optional point, or a point and
// digits) that starts at s, or -1.
qsizetype numberEnd(QStringView declaration, qsizetype s)
{
    const qsizetype n = declaration.size();
    const auto isDigit = [&](qsizetype i) {
        return i < n && declaration[i] >= u'0' && declaration[i] <= u'9';
    };
    qsizetype i = declaration[s] == u'-' ? s + 1 : s;
    if (isDigit(i)) {
        while (isDigit(i))
            ++i;
        if (i < n && declaration[i] == u'.')
            ++i;
        while (isDigit(i))
            ++i;
    } else if (i < n && declaration[i] == u'.' && isDigit(i + 1)) {
        i += 2;
        while (isDigit(i))
            ++i;
    } else {
        return -1;
    }
    return i;
}

// Pixels in one of the unit (lower case), or 0 for a unit not converted.
double pixelsPerUnit(const QString& unit)
{
    return unit == u"pt" ? 96.0 / 72.0
         : unit == u"pc" ? 16.0
         : unit == u"in" ? 96.0
         : unit == u"cm" ? 96.0 / 2.54
         : unit == u"mm" ? 9.6 / 2.54
                         : 0.0;
}

// Qt's CSS reads lengths in px, em and ex only; a margin, padding, indent or width in pt or cm,
// as Word writes them all, would count as 0. Font sizes keep their points, which Qt reads.
void AppendLengthsInPixels(QStringView declaration, QString& out)
{
    const qsizetype colon = declaration.indexOf(u':');
    const QStringView name = colon < 0 ? QStringView() : declaration.first(colon).trimmed();
    if (colon < 0 || name.startsWith(u"font", Qt::CaseInsensitive)) {
        out += declaration;
        return;
    }
    const qsizetype n = declaration.size();
    qsizetype done = 0;
    // Each number that does not continue a word or a number, followed by a unit that ends there.
    for (qsizetype s = 0; s < n; ++s) {
        if (s > 0 && (isWordChar(declaration[s - 1]) || declaration[s - 1] == u'.'))
            continue;
        const qsizetype i = numberEnd(declaration, s);
        if (i < 0)
            continue;
        if (i + 2 > n || (i + 2 < n && isWordChar(declaration[i + 2])))
            continue;
        const double perUnit = pixelsPerUnit(declaration.sliced(i, 2).toString().toLower());
        if (perUnit == 0.0)
            continue;
        out += declaration.sliced(done, s - done);
        out += QString::number(declaration.sliced(s, i - s).toDouble() * perUnit, 'g', 6) + QStringLiteral("px");
        done = i + 2;
        s = done - 1;
    }
    out += declaration.sliced(done);
}

// Qt reads a border shorthand's width only where it comes first; Word writes it last
// ("solid #996633 1.0pt"), and Qt then draws its default medium rule, 3 px wide. The values
// are put in the order width, style, colour.
bool IsBorderShorthand(QStringView declaration)
{
    const qsizetype colon = declaration.indexOf(u':');
    if (colon < 0)
        return false;
    const QStringView name = declaration.first(colon).trimmed();
    for (const QStringView shorthand : {u"border", u"border-top", u"border-right",
                                        u"border-bottom", u"border-left"})
        if (name.compare(shorthand, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString borderWidthFirst(const QString& declaration)
{
    const qsizetype colon = declaration.indexOf(u':');
    static constexpr QStringView styles[] = {u"none", u"hidden", u"dotted", u"dashed", u"solid",
                                             u"double", u"groove", u"ridge", u"inset", u"outset"};
    QStringList widths, kinds, colours;
    const QStringView value = QStringView(declaration).sliced(colon + 1);
    qsizetype i = 0;
    while (i < value.size()) {
        i = skipSpaces(value, i);
        if (i >= value.size())
            break;
        // One value, with any parenthesised part (rgb(1, 2, 3)) kept whole.
        qsizetype e = i;
        int depth = 0;
        while (e < value.size() && (depth > 0 || !isSpace(value[e]))) {
            if (value[e] == u'(')
                ++depth;
            else if (value[e] == u')' && depth > 0)
                --depth;
            ++e;
        }
        const QString token = value.sliced(i, e - i).toString();
        const QChar c = token.front();
        const QString lower = token.toLower();
        if (c.isDigit() || c == u'.' || lower == u"thin" || lower == u"medium" || lower == u"thick")
            widths.append(token);
        else if (std::find(std::begin(styles), std::end(styles), QStringView(lower)) != std::end(styles))
            kinds.append(token);
        else
            colours.append(token);
        i = e;
    }
    if (widths.isEmpty() || (kinds.isEmpty() && colours.isEmpty()))
        return declaration;
    const QStringList ordered = widths + kinds + colours;
    return declaration.first(colon + 1) + ordered.join(u' ');
}

} // namespace

QString normaliseCss(QStringView css, bool inBlock)
{
    QString out;
    out.reserve(css.size());
    int depth = inBlock ? 0 : 1;
    qsizetype i = 0;
    const qsizetype n = css.size();
    while (i < n) {
        if (depth == 0) {
            // A selector or an at-rule's prelude; a statement like @import ends in ';'.
            const qsizetype open = css.indexOf(u'{', i);
            const qsizetype end = open < 0 ? n : open + 1;
            out += css.sliced(i, end - i);
            if (open >= 0)
                ++depth;
            i = end;
            continue;
        }
        // One declaration, or the selector of a nested rule, up to its terminator.
        QChar quote;
        qsizetype j = i;
        for (; j < n; ++j) {
            const QChar c = css[j];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u';' || c == u'{' || c == u'}') {
                break;
            }
        }
        const QStringView piece = css.sliced(i, j - i);
        const QChar terminator = j < n ? css[j] : QChar();
        if (terminator == u'{') {
            out += piece;
            out += terminator;
            ++depth;
        } else {
            const QStringView name = piece.trimmed();
            if (!name.startsWith(u"mso-", Qt::CaseInsensitive)) {
                if (IsBorderShorthand(piece)) {
                    QString lengths;
                    AppendLengthsInPixels(piece, lengths);
                    out += borderWidthFirst(lengths);
                } else {
                    AppendLengthsInPixels(piece, out);
                }
                if (terminator == u';')
                    out += terminator;
            }
            if (terminator == u'}') {
                out += terminator;
                --depth;
            }
        }
        i = j < n ? j + 1 : n;
    }
    return out;
}

namespace {

// Where markup Qt must not see (comments, conditional blocks, declarations) that starts at i
// ends, or -1 when none starts there.
qsizetype pastHiddenMarkup(QStringView in, qsizetype i)
{
    if (startsAt(in, i, u"<!--[if")) {
        const qsizetype condEnd = pastNext(in, i, u"]>");
        // <!--[if !mso]><!--> opens a block every other browser shows: keep its content.
        if (startsAt(in, condEnd, u"<!-->"))
            return condEnd + 5;
        const qsizetype close = in.indexOf(u"<![endif]-->", condEnd, Qt::CaseInsensitive);
        return close < 0 ? pastNext(in, condEnd, u"-->") : close + 12;
    }
    if (startsAt(in, i, u"<!--<![endif]-->"))
        return i + 16;
    if (startsAt(in, i, u"<!--"))
        return pastNext(in, i + 4, u"-->");
    // Downlevel-revealed markers <![if ...]> and <![endif]>: the content between stays.
    if (startsAt(in, i, u"<!["))
        return pastNext(in, i, u"]>");
    // <?xml:namespace ...> declarations of older exports.
    if (startsAt(in, i, u"<?"))
        return pastNext(in, i, u">");
    // A declaration: Qt shows nothing of it, and would end it at its first '>'.
    if (startsAt(in, i, u"<!"))
        return tagEnd(in, i);
    return -1;
}

} // namespace

QString normaliseWordHtml(QStringView in, MarkupCuts* cuts)
{
    QString out;
    out.reserve(in.size());
    MarkupWriter writer(out);
    const qsizetype n = in.size();
    qsizetype i = 0;
    QString name;   // the current tag's, lower case; kept to keep its room
    while (i < n) {
        if (in[i] != u'<') {
            qsizetype next = in.indexOf(u'<', i);
            if (next < 0)
                next = n;
            writer.Text(in.sliced(i, next - i));
            i = next;
            continue;
        }
        if (const qsizetype past = pastHiddenMarkup(in, i); past >= 0) {
            i = past;
            continue;
        }
        const bool closing = i + 1 < n && in[i + 1] == u'/';
        const qsizetype nameStart = i + (closing ? 2 : 1);
        qsizetype nameEnd = nameStart;
        while (nameEnd < n && isNameChar(in[nameEnd]))
            ++nameEnd;
        if (nameEnd == nameStart || !in[nameStart].isLetter()) {
            writer.Text(u"<");
            ++i;
            continue;
        }
        name.resize(0);
        for (qsizetype k = nameStart; k < nameEnd; ++k)
            name += in[k].toLower();
        const qsizetype end = tagEnd(in, i);
        const QStringView tag = in.sliced(i, end - i);
        if (name.contains(u':') || name == u"link" || name == u"img") {
            i = end;
        } else if (name == u"xml" || name == u"script") {
            // Their content is data or code, never text to show.
            i = closing ? end : pastNext(in, end, QString(QStringLiteral("</") + name + u'>'));
        } else if (name == u"style" && !closing) {
            const qsizetype close = in.indexOf(u"</style", end, Qt::CaseInsensitive);
            const qsizetype sheetEnd = close < 0 ? n : close;
            if (writer.OpenTag(tag))
                writer.SheetText(cleanStyleSheet(in.sliced(end, sheetEnd - end)));
            i = sheetEnd;
        } else if (closing) {
            writer.CloseTag(tag);
            i = end;
        } else {
            writer.OpenTag(rewriteStyleAttribute(tag));
            i = end;
        }
    }
    writer.Finish();
    if (cuts)
        *cuts = writer.cuts();
    return out;
}

namespace {

// One selector of a rule: [element][.class][:link], with the rule's declarations.
struct SheetRule {
    QString element;       // lower case; empty for any element
    QString className;     // empty for any class
    bool link = false;     // a:link, which Qt gives an a element with an href only
    bool never = false;    // :visited, which Qt never matches
    int weight = 0;        // Qt's order: specificity, then place in the sheets
    QStringList declarations;   // "name:value", trimmed
    QStringList names;          // their property names, lower case
};

// Properties Qt's rich text reads nothing from; the page keeps them where they are written.
bool UnreadProperty(QStringView name)
{
    return name == u"direction" || name == u"unicode-bidi" || name == u"page"
        || name == u"text-underline";
}

// The declarations of one rule's block, without those Qt does not read.
void ReadDeclarations(QStringView block, SheetRule& rule)
{
    for (const QStringView piece : block.tokenize(u';')) {
        const QStringView declaration = piece.trimmed();
        const qsizetype colon = declaration.indexOf(u':');
        if (colon <= 0)
            continue;
        const QString name = declaration.first(colon).trimmed().toString().toLower();
        if (UnreadProperty(name))
            continue;
        rule.declarations.append(declaration.toString());
        rule.names.append(name);
    }
}

bool IsIdentChar(QChar c)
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
        while (k < selector.size() && IsIdentChar(selector[k]))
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

bool ReadSheet(QStringView sheet, std::vector<SheetRule>& rules, int& order)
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
        ReadDeclarations(block, declared);
        ++order;
        for (const QStringView one : prelude.tokenize(u',')) {
            const QStringView selector = one.trimmed();
            SheetRule rule = declared;
            if (!readSelector(selector, rule))
                return false;
            // As Qt weighs them: an element name 1, a class or pseudo-class 0x10, then order.
            const int specificity = (rule.element.isEmpty() ? 0 : 1)
                                  + (rule.className.isEmpty() ? 0 : 0x10) + (rule.link ? 0x10 : 0);
            rule.weight = specificity * 0x10000 + order;
            if (!rule.never)
                rules.push_back(std::move(rule));
        }
    }
}

bool HasClass(QStringView classes, const QString& name)
{
    for (const QStringView one : classes.tokenize(u' ', Qt::SkipEmptyParts))
        if (one == name)
            return true;
    return false;
}

// Property names an element's own style attributes set.
void OwnProperties(QStringView tag, std::vector<QStringView>& names)
{
    names.clear();
    qsizetype from = 0;
    while (const auto a = findAttribute(tag, u"style", from)) {
        for (const QStringView piece : tag.sliced(a->valueBegin, a->valueEnd - a->valueBegin).tokenize(u';')) {
            const qsizetype colon = piece.indexOf(u':');
            if (colon > 0)
                names.push_back(piece.first(colon).trimmed());
        }
        from = a->end;
    }
}

// The declarations of the matched rules in the order Qt applies them, less those a later one
// sets again: one list for each set of matched rules, made once.
struct Resolved {
    std::vector<const SheetRule*> rules;
    std::vector<std::pair<QString, QString>> declarations;   // name, "name:value"
};

const Resolved& ResolvedFor(std::vector<Resolved>& made, const std::vector<const SheetRule*>& matched)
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

} // namespace

namespace {

// Reads the sheets that start in head into rules, in order, and notes where their text lies;
// false for a sheet Qt would read otherwise than the rules say.
bool readHeadSheets(QStringView html, QStringView head, std::vector<SheetRule>& rules,
                    std::vector<std::pair<qsizetype, qsizetype>>& sheets)
{
    int order = 0;
    for (qsizetype at = head.indexOf(u"<style", 0, Qt::CaseInsensitive); at >= 0;
         at = head.indexOf(u"<style", at + 1, Qt::CaseInsensitive)) {
        if (at + 6 < html.size() && isWordChar(html[at + 6]))
            continue;
        const qsizetype open = tagEnd(html, at);
        qsizetype close = html.indexOf(u"</style", open, Qt::CaseInsensitive);
        if (close < 0)
            close = html.size();
        if (!ReadSheet(html.sliced(open, close - open), rules, order))
            return false;
        sheets.emplace_back(open, close);
        at = close;
    }
    return true;
}

bool selectsElement(const SheetRule& rule, const QString& name)
{
    return rule.element.isEmpty() || rule.element == name;
}

// The rules, in their order, that match the element named name (lower case) with this tag.
void matchRules(QStringView tag, const QString& name, const std::vector<SheetRule>& rules,
                std::vector<const SheetRule*>& matched)
{
    QStringView classes;
    bool classRead = false;
    const bool href = name == u"a" && findAttribute(tag, u"href", 0).has_value();
    matched.clear();
    for (const SheetRule& rule : rules) {
        if (!selectsElement(rule, name) || (rule.link && !href))
            continue;
        if (!rule.className.isEmpty()) {
            if (!classRead) {
                if (const auto a = findAttribute(tag, u"class", 0))
                    classes = tag.sliced(a->valueBegin, a->valueEnd - a->valueBegin);
                classRead = true;
            }
            if (!HasClass(classes, rule.className))
                continue;
        }
        matched.push_back(&rule);
    }
}

// Appends, joined by ';', the resolved declarations the tag does not set itself; whether it
// appended any. singleQuote is set when one of them holds a single quote.
bool appendSheetDeclarations(const Resolved& resolved, const std::vector<QStringView>& own,
                             QString& out, bool& singleQuote)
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

} // namespace

QString ResolveStyleSheets(QStringView html)
{
    // The sheets in the head; one after the body's start (found below) would apply to what
    // comes before it too.
    const qsizetype body = html.indexOf(u"<body", 0, Qt::CaseInsensitive);
    if (body < 0)
        return html.toString();
    const QStringView head = html.first(body);
    std::vector<SheetRule> rules;
    std::vector<std::pair<qsizetype, qsizetype>> sheets;   // their text, to leave out
    if (!readHeadSheets(html, head, rules, sheets))
        return html.toString();
    if (rules.empty())
        return html.toString();
    std::stable_sort(rules.begin(), rules.end(),
                     [](const SheetRule& a, const SheetRule& b) { return a.weight < b.weight; });
    bool anyClass = false;
    for (const SheetRule& rule : rules)
        anyClass = anyClass || rule.element.isEmpty();

    QString out;
    out.reserve(html.size() + html.size() / 4);
    qsizetype done = 0;
    for (const auto& [from, to] : sheets) {
        out += html.sliced(done, from - done);
        done = to;
    }
    qsizetype pos = done;
    std::vector<const SheetRule*> matched;
    std::vector<Resolved> made;
    std::vector<QStringView> own;
    QString name;
    while (pos < html.size()) {
        const qsizetype at = html.indexOf(u'<', pos);
        if (at < 0 || at + 1 >= html.size())
            break;
        pos = at + 1;
        qsizetype nameEnd = at + 1;
        while (nameEnd < html.size() && isWordChar(html[nameEnd]))
            ++nameEnd;
        if (nameEnd == at + 1 || !html[at + 1].isLetter())
            continue;
        name.resize(0);
        for (qsizetype k = at + 1; k < nameEnd; ++k)
            name += html[k].toLower();
        if (name == u"style")
            return html.toString();
        const auto selects = [&name](const SheetRule& rule) { return selectsElement(rule, name); };
        if (!anyClass && std::none_of(rules.begin(), rules.end(), selects))
            continue;
        const qsizetype end = tagEnd(html, at);
        const QStringView tag = html.sliced(at, end - at);
        pos = end;
        matchRules(tag, name, rules, matched);
        if (matched.empty())
            continue;
        const Resolved& resolved = ResolvedFor(made, matched);
        OwnProperties(tag, own);
        const qsizetype before = out.size();
        out += html.sliced(done, nameEnd - done);
        const qsizetype attribute = out.size();
        out += QStringLiteral(" style='");
        bool singleQuote = false;
        const bool any = appendSheetDeclarations(resolved, own, out, singleQuote);
        if (!any) {
            out.truncate(before);
            continue;
        }
        out += u'\'';
        if (singleQuote) {
            out[attribute + 7] = u'"';
            out[out.size() - 1] = u'"';
        }
        done = nameEnd;
    }
    out += html.sliced(done);
    return out;
}

QString mirrorRightToLeftTables(QStringView html, std::vector<bool>* reversed)
{
    if (reversed)
        reversed->clear();
    return mirrorRange(html, 0, html.size(), true, reversed);
}

QString pageMarkup(QByteArrayView page, std::vector<bool>* reversed)
{
    return mirrorRightToLeftTables(ResolveStyleSheets(normaliseWordHtml(decodePage(page))), reversed);
}

} // namespace qunut::pages
