#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

namespace qunut::pages {

// css without its mso- declarations, its lengths in pt, pc, in, cm and mm given in px (at 96
// per inch) but for font sizes. inBlock: css is a style sheet (declarations inside braces);
// otherwise it is the value of a style attribute.
QString normaliseCss(QStringView css, bool inBlock);

namespace css {

// Markup and CSS separate their words with ASCII only: a no-break space or an Arabic letter
// beside a name is part of no name or separator.
inline bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

inline bool isSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

inline qsizetype skipSpaces(QStringView text, qsizetype at)
{
    while (at < text.size() && isSpace(text[at]))
        ++at;
    return at;
}

} // namespace css

} // namespace qunut::pages
