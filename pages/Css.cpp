#include "pages/Css.h"

#include <QStringList>

#include <algorithm>
#include <iterator>

namespace qunut::pages {

using css::isSpace;
using css::isWordChar;
using css::skipSpaces;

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
    return unit == u"pt"   ? 96.0 / 72.0
           : unit == u"pc" ? 16.0
           : unit == u"in" ? 96.0
           : unit == u"cm" ? 96.0 / 2.54
           : unit == u"mm" ? 9.6 / 2.54
                           : 0.0;
}

// Qt's CSS reads lengths in px, em and ex only; a margin, padding, indent or width in pt or cm,
// as Word writes them all, would count as 0. Font sizes keep their points, which Qt reads.
void appendLengthsInPixels(QStringView declaration, QString& out)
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
        out +=
            QString::number(declaration.sliced(s, i - s).toDouble() * perUnit, 'g', 6) + QStringLiteral("px");
        done = i + 2;
        s = done - 1;
    }
    out += declaration.sliced(done);
}

// Qt reads a border shorthand's width only where it comes first; Word writes it last
// ("solid #996633 1.0pt"), and Qt then draws its default medium rule, 3 px wide. The values
// are put in the order width, style, colour.
bool isBorderShorthand(QStringView declaration)
{
    const qsizetype colon = declaration.indexOf(u':');
    if (colon < 0)
        return false;
    const QStringView name = declaration.first(colon).trimmed();
    for (const QStringView shorthand :
         {u"border", u"border-top", u"border-right", u"border-bottom", u"border-left"})
        if (name.compare(shorthand, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString borderWidthFirst(const QString& declaration)
{
    const qsizetype colon = declaration.indexOf(u':');
    static constexpr QStringView styles[] = {u"none",   u"hidden", u"dotted", u"dashed", u"solid",
                                             u"double", u"groove", u"ridge",  u"inset",  u"outset"};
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

namespace {

// Where the declaration (or nested rule's selector) that starts at i ends: at its ';', '{' or
// '}' outside quotes, or at the end.
qsizetype declarationEnd(QStringView css, qsizetype i)
{
    QChar quote;
    for (; i < css.size(); ++i) {
        const QChar c = css[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';' || c == u'{' || c == u'}') {
            break;
        }
    }
    return i;
}

// One declaration with its lengths in px, a border's width first.
void appendDeclaration(QStringView piece, QString& out)
{
    if (isBorderShorthand(piece)) {
        QString lengths;
        appendLengthsInPixels(piece, lengths);
        out += borderWidthFirst(lengths);
    } else {
        appendLengthsInPixels(piece, out);
    }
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
        const qsizetype j = declarationEnd(css, i);
        const QStringView piece = css.sliced(i, j - i);
        const QChar terminator = j < n ? css[j] : QChar();
        if (terminator == u'{') {
            out += piece;
            out += terminator;
            ++depth;
        } else {
            if (!piece.trimmed().startsWith(u"mso-", Qt::CaseInsensitive)) {
                appendDeclaration(piece, out);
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

} // namespace qunut::pages
