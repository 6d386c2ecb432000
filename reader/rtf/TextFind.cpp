#include "reader/rtf/TextFind.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstdint>

namespace qunut::rtf {

namespace {

constexpr char16_t Tatweel = 0x0640;
constexpr char16_t Alef = 0x0627;
constexpr char16_t AlefMadda = 0x0622;
constexpr char16_t AlefHamzaAbove = 0x0623;
constexpr char16_t AlefHamzaBelow = 0x0625;

inline bool isHaraka(char16_t c)
{
    return c >= 0x064B && c <= 0x0652;
}

inline std::uint8_t harakaBit(char16_t c)
{
    return std::uint8_t(1u << (c - 0x064B));
}

inline bool isMark(char16_t c)
{
    return isHaraka(c) || c == Tatweel;
}

inline bool isAlefForm(char16_t c)
{
    return c == Alef || c == AlefMadda || c == AlefHamzaAbove || c == AlefHamzaBelow;
}

inline bool letterMatches(char16_t needle, char16_t text)
{
    return needle == text || (needle == Alef && isAlefForm(text));
}

// One letter of the needle with the harakat written after it, or (letter false) the harakat that
// come before the needle's first letter. Any code unit is a letter, U+0000 included.
struct Unit {
    char16_t base = 0;
    std::uint8_t harakat = 0;
    bool letter = true;
};

// The end of the harakat and tatweels that start at pos, and which harakat they hold.
inline int markRun(QStringView text, int pos, int to, std::uint8_t* harakat)
{
    std::uint8_t seen = 0;
    while (pos < to && isMark(text[pos].unicode())) {
        if (isHaraka(text[pos].unicode()))
            seen |= harakaBit(text[pos].unicode());
        ++pos;
    }
    *harakat = seen;
    return pos;
}

using Units = QVarLengthArray<Unit, 32>;

int matchAt(QStringView text, const Units& units, int s, int to)
{
    int t = s;
    qsizetype k = 0;
    std::uint8_t seen = 0;
    if (!units[0].letter) {
        const char16_t c = text[s].unicode();
        if (!isHaraka(c) || !(units[0].harakat & harakaBit(c)))
            return -1;
        t = markRun(text, s, to, &seen);
        if (units[0].harakat & ~seen)
            return -1;
        k = 1;
    }
    for (; k < units.size(); ++k) {
        if (t >= to)
            return -1;
        const char16_t c = text[t].unicode();
        if (isMark(c) || !letterMatches(units[k].base, c))
            return -1;
        t = markRun(text, t + 1, to, &seen);
        if (units[k].harakat & ~seen)
            return -1;
    }
    return t;
}

// The needle as letters with their harakat; tatweels are left out.
Units needleUnits(QStringView needle)
{
    Units units;
    for (QChar qc : needle) {
        const char16_t c = qc.unicode();
        if (c == Tatweel)
            continue;
        if (isHaraka(c)) {
            if (units.empty())
                units.push_back(Unit {0, 0, false});
            units.back().harakat |= harakaBit(c);
        } else {
            units.push_back(Unit {c, 0, true});
        }
    }
    return units;
}

Match hitFrom(QStringView hay, const Units& units, int s, int to)
{
    int end = matchAt(hay, units, s, to);
    if (end < 0)
        return {};
    // The hit ends after the last letter's harakat; tatweels after them are not its own.
    while (end > s && hay[end - 1].unicode() == Tatweel)
        --end;
    return Match {s, end - s};
}

// The last letter of the needle that matches only itself (not a bare alef), or -1.
int anchorOf(const Units& units)
{
    if (!units[0].letter)
        return -1;
    for (int k = int(units.size()) - 1; k >= 0; --k) {
        if (units[k].base != Alef)
            return k;
    }
    return -1;
}

// The anchor letter is looked for with a vector scan; each place found names the one start its
// match can have, reached by stepping back over the letters before it, each with its harakat and
// tatweels.
Match findAnchored(QStringView hay, const Units& units, int anchor, int from, int to)
{
    const QChar anchorLetter(units[anchor].base);
    for (qsizetype a = hay.indexOf(anchorLetter, from); a >= 0; a = hay.indexOf(anchorLetter, a + 1)) {
        int s = int(a);
        bool fits = true;
        for (int k = anchor - 1; k >= 0 && fits; --k) {
            --s;
            while (s >= from && isMark(hay[s].unicode()))
                --s;
            fits = s >= from && letterMatches(units[k].base, hay[s].unicode());
        }
        if (!fits)
            continue;
        const Match m = hitFrom(hay, units, s, to);
        if (m.start >= 0)
            return m;
    }
    return {};
}

Match findUnanchored(QStringView hay, const Units& units, int from, int to)
{
    const bool leadingHarakat = !units[0].letter;
    for (int s = from; s < to; ++s) {
        // Find the next place where the first unit can start before trying a whole match.
        if (leadingHarakat) {
            while (s < to
                   && !(isHaraka(hay[s].unicode()) && (units[0].harakat & harakaBit(hay[s].unicode()))))
                ++s;
        } else {
            while (s < to && !isAlefForm(hay[s].unicode()))
                ++s;
        }
        if (s >= to)
            break;
        const Match m = hitFrom(hay, units, s, to);
        if (m.start >= 0)
            return m;
    }
    return {};
}

} // namespace

Match findText(QStringView text, QStringView needle, int from, int to)
{
    const int size = int(text.size());
    from = std::clamp(from, 0, size);
    to = std::clamp(to, from, size);

    const Units units = needleUnits(needle);
    if (units.empty() || from >= to)
        return {};

    const QStringView hay = text.first(to);
    const int anchor = anchorOf(units);
    if (anchor >= 0)
        return findAnchored(hay, units, anchor, from, to);
    return findUnanchored(hay, units, from, to);
}

} // namespace qunut::rtf
