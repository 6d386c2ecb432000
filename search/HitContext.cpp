#include "search/HitContext.h"

#include "search/SearchAllChapters.h"

#include <algorithm>

namespace qunut::search {

namespace {

constexpr QChar Ellipsis(0x2026);

bool isBreak(QChar c)
{
    // Spaces of every kind, tab, CR, LF, the RTF line break (U+000B).
    return c.isSpace() || c.unicode() == 0x000B;
}

// Runs of breaks become one space each, with none at either end.
QString tidy(QStringView piece)
{
    QString out;
    out.reserve(piece.size());
    bool pending = false;
    for (const QChar c : piece) {
        if (isBreak(c)) {
            pending = !out.isEmpty();
            continue;
        }
        if (pending)
            out += u' ';
        pending = false;
        out += c;
    }
    return out;
}

// Like tidy, but a break at the edge toward the hit shows as one space.
QString tidyBefore(QStringView piece)
{
    QString out = tidy(piece);
    if (!out.isEmpty() && !piece.isEmpty() && isBreak(piece.back()))
        out += u' ';
    return out;
}

QString tidyAfter(QStringView piece)
{
    QString out = tidy(piece);
    if (!out.isEmpty() && !piece.isEmpty() && isBreak(piece.front()))
        out.prepend(u' ');
    return out;
}

} // namespace

HitContext hitContext(QStringView text, int start, int length, int words)
{
    const int size = int(text.size());
    start = std::clamp(start, 0, size);
    const int end = std::clamp(start + std::max(length, 0), start, size);

    // Back from the hit: the rest of a word it starts inside, then whole words.
    int from = start;
    while (from > 0 && !isBreak(text[from - 1]))
        --from;
    for (int w = 0; w < words; ++w) {
        int p = from;
        while (p > 0 && isBreak(text[p - 1]))
            --p;
        if (p == 0)
            break;
        while (p > 0 && !isBreak(text[p - 1]))
            --p;
        from = p;
    }
    // On from the hit, the same way.
    int to = end;
    while (to < size && !isBreak(text[to]))
        ++to;
    for (int w = 0; w < words; ++w) {
        int p = to;
        while (p < size && isBreak(text[p]))
            ++p;
        if (p == size)
            break;
        while (p < size && !isBreak(text[p]))
            ++p;
        to = p;
    }

    HitContext context;
    context.before = tidyBefore(text.sliced(from, start - from));
    context.hit = text.sliced(start, end - start).toString();
    context.after = tidyAfter(text.sliced(end, to - end));
    // More text lies beyond the words taken when something other than breaks does.
    int b = from;
    while (b > 0 && isBreak(text[b - 1]))
        --b;
    context.moreBefore = b > 0;
    int a = to;
    while (a < size && isBreak(text[a]))
        ++a;
    context.moreAfter = a < size;
    return context;
}

QString hitContextText(const HitContext& context)
{
    QString out;
    if (context.moreBefore)
        out += Ellipsis + u' ';
    out += context.before + context.hit + context.after;
    if (context.moreAfter)
        out += u' ' + Ellipsis;
    return out;
}

QString hitContextToolTip(const HitContext& context, const QString& chapterTitle)
{
    QString line;
    if (context.moreBefore)
        line += Ellipsis + u' ';
    line += context.before.toHtmlEscaped() + QStringLiteral("<b>") + context.hit.toHtmlEscaped()
            + QStringLiteral("</b>") + context.after.toHtmlEscaped();
    if (context.moreAfter)
        line += u' ' + Ellipsis;
    return QStringLiteral("<p dir=\"rtl\" align=\"right\">") + line
           + QStringLiteral("</p><p dir=\"rtl\" align=\"right\">") + chapterTitle.toHtmlEscaped()
           + QStringLiteral("</p>");
}

QString hitContextDescription(const HitContext& context, const QString& chapterTitle)
{
    return hitContextText(context) + u'\n' + chapterTitle;
}

QString hitCountText(int hits, bool truncated)
{
    if (truncated)
        return tooManyResultsMessage();
    return QStringLiteral("%1 نتيجة").arg(hits);
}

} // namespace qunut::search
