#pragma once

#include <QString>
#include <QStringView>

namespace qunut::search {

// The words around a hit, for a result line's tooltip and description.
struct HitContext {
    QString before;          // up to the hit, a word the hit starts inside included
    QString hit;             // the hit's own characters
    QString after;           // from the hit's end, a word it ends inside included
    bool moreBefore = false; // the chapter goes on before `before`
    bool moreAfter = false;  // and after `after`
};

inline constexpr int HitContextWords = 8;

// Up to `words` whole words on each side of [start, start + length) of text (CR LF positions).
// Paragraph and line breaks are word breaks and become single spaces, as do runs of spaces.
HitContext hitContext(QStringView text, int start, int length, int words = HitContextWords);

// The context as one line: "… before hit after …".
QString hitContextText(const HitContext& context);
// The context right to left with the hit in bold, and the chapter's title under it.
QString hitContextToolTip(const HitContext& context, const QString& chapterTitle);
// The same words for a screen reader: the context, then the chapter's title.
QString hitContextDescription(const HitContext& context, const QString& chapterTitle);

// What the result list says of a search: "99 نتيجة", or the notice that only the first 1000
// of more hits are listed.
QString hitCountText(int hits, bool truncated);

} // namespace qunut::search
