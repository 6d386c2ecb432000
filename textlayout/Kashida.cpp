#include "textlayout/Kashida.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace qunut {

namespace {

bool isTransparent(QChar c)
{
    // The hidden vowel mark stands where a mark was, and is passed over as the mark is.
    return c.joiningType() == QChar::Joining_Transparent || c.unicode() == 0xFEFF;
}

bool joinsNext(QChar c)
{
    const QChar::JoiningType type = c.joiningType();
    return type == QChar::Joining_Dual || type == QChar::Joining_Causing;
}

bool joinsPrevious(QChar c)
{
    const QChar::JoiningType type = c.joiningType();
    return type == QChar::Joining_Dual || type == QChar::Joining_Right || type == QChar::Joining_Causing;
}

bool isAlef(char16_t c)
{
    return c == 0x0622 || c == 0x0623 || c == 0x0625 || c == 0x0627 || c == 0x0671;
}

bool isOneOf(char16_t c, std::u16string_view set)
{
    return set.find(c) != std::u16string_view::npos;
}

// Ranks, best first.
enum Rank {
    AfterTatweel,
    AfterSeen,
    BeforeFinalHeh,
    BeforeFinalAlef,
    BeforeMedialBeh,
    BeforeFinalWaw,
    BeforeFinal,
    NotAllowed
};

struct Letter {
    int index;
    char16_t c;
};

// The rank of the join between letters[i - 1] and letters[i], both joined to each other.
Rank rankOf(const std::vector<Letter>& letters, size_t i, bool final)
{
    const char16_t before = letters[i - 1].c;
    const char16_t at = letters[i].c;
    if (before == Tatweel)
        return AfterTatweel;
    if (isOneOf(before, u"\u0633\u0634\u0635\u0636"))
        return AfterSeen;
    if (!final)
        return NotAllowed;
    if (isOneOf(at, u"\u0647\u0629\u062F\u0630"))
        return BeforeFinalHeh;
    if (isAlef(at) || isOneOf(at, u"\u0637\u0638\u0644\u0643\u06A9\u06AF"))
        return BeforeFinalAlef;
    if (isOneOf(at, u"\u0648\u0624\u0639\u063A\u0642\u0641"))
        return BeforeFinalWaw;
    return BeforeFinal;
}

bool hasNameOfGod(const std::vector<Letter>& letters)
{
    for (size_t i = 2; i < letters.size(); ++i) {
        if (letters[i - 2].c == 0x0644 && letters[i - 1].c == 0x0644 && letters[i].c == 0x0647)
            return true;
    }
    return false;
}

bool joined(const Letter& a, const Letter& b)
{
    return joinsNext(QChar(a.c)) && joinsPrevious(QChar(b.c)) && !(a.c == 0x0644 && isAlef(b.c));
}

} // namespace

int kashidaPlace(QStringView word)
{
    std::vector<Letter> letters;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (!isTransparent(word[i]))
            letters.push_back({int(i), word[i].unicode()});
    }
    if (hasNameOfGod(letters))
        return -1;
    Rank best = NotAllowed;
    int place = -1;
    const auto consider = [&](Rank rank, int index) {
        if (rank <= best) {
            best = rank;
            place = index;
        }
    };
    for (size_t i = 1; i < letters.size(); ++i) {
        if (!joined(letters[i - 1], letters[i]))
            continue;
        // Final: the last letter of its joined group.
        const bool final = i + 1 == letters.size() || !joined(letters[i], letters[i + 1]);
        consider(rankOf(letters, i, final), letters[i].index);
        // A final reh or yeh after a medial beh-like letter: before that letter.
        if (final && i >= 2 && isOneOf(letters[i].c, u"\u0631\u0632\u064A\u0649\u0626")
            && isOneOf(letters[i - 1].c, u"\u0628\u062A\u062B\u0646\u064A\u0626\u067E")
            && joined(letters[i - 2], letters[i - 1]) && letters[i - 2].c != Tatweel)
            consider(BeforeMedialBeh, letters[i - 1].index);
    }
    return place;
}

void Kashidas::clear()
{
    added_.clear();
    done_.clear();
}

void Kashidas::takeOut(QTextDocument& document)
{
    if (!added_.empty()) {
        QTextCursor cursor(&document);
        cursor.beginEditBlock();
        removeFrom(document, added_.front(), added_.back());
        cursor.endEditBlock();
    }
    done_.clear();
}

int Kashidas::toDrawn(int plainPosition) const
{
    const auto before = std::upper_bound(added_.begin(), added_.end(), plainPosition);
    return plainPosition + int(before - added_.begin());
}

int Kashidas::toPlain(int drawnPosition) const
{
    // The j-th added tatweel is drawn at added_[j] + j, a rising sequence.
    int low = 0;
    int high = int(added_.size());
    while (low < high) {
        const int middle = (low + high) / 2;
        if (added_[size_t(middle)] + middle < drawnPosition)
            low = middle + 1;
        else
            high = middle;
    }
    return drawnPosition - low;
}

bool Kashidas::isAdded(int drawnPosition) const
{
    const int plain = toPlain(drawnPosition);
    // Drawn positions of the tatweel added before plain run up to toDrawn(plain) - 1.
    return drawnPosition < toDrawn(plain) && std::binary_search(added_.begin(), added_.end(), plain);
}

void Kashidas::add(int plainPosition, int count)
{
    const auto at = std::upper_bound(added_.begin(), added_.end(), plainPosition);
    added_.insert(at, size_t(count), plainPosition);
}

void Kashidas::removeFrom(QTextDocument& document, int plainStart, int plainEnd)
{
    const auto first = std::lower_bound(added_.begin(), added_.end(), plainStart);
    const auto last = std::upper_bound(added_.begin(), added_.end(), plainEnd);
    if (first == last)
        return;
    QTextCursor cursor(&document);
    const int drawnStart = toDrawn(*first) - int(std::count(first, last, *first));
    const int drawnEnd = toDrawn(*(last - 1));
    // Backwards, so the drawn positions still to remove stay where they are.
    for (int p = drawnEnd - 1; p >= drawnStart; --p) {
        if (!isAdded(p))
            continue;
        cursor.setPosition(p);
        cursor.setPosition(p + 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    added_.erase(first, last);
}

namespace {

struct Place {
    int index; // in the block's text
    qreal tatweel;
    int count = 0;
};

// The character formats of a block's runs, and the width of a tatweel in each of their fonts.
class BlockFormats {
public:
    explicit BlockFormats(const QTextBlock& block)
    {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            runs_.push_back({fragment.position() - block.position(), fragment.charFormat()});
        }
        if (runs_.empty())
            runs_.push_back({0, block.charFormat()});
    }
    const QTextCharFormat& at(int index) const
    {
        const auto after = std::upper_bound(runs_.begin(), runs_.end(), index,
                                            [](int i, const Run& run) { return i < run.start; });
        return after == runs_.begin() ? runs_.front().format : (after - 1)->format;
    }
    qreal tatweelAt(int index)
    {
        const QFont font = at(index).font();
        const auto it = widths_.constFind(font);
        if (it != widths_.constEnd())
            return *it;
        const qreal width = QFontMetricsF(font).horizontalAdvance(QChar(Tatweel));
        widths_.insert(font, width);
        return width;
    }

private:
    struct Run {
        int start;
        QTextCharFormat format;
    };
    std::vector<Run> runs_;
    QHash<QFont, qreal> widths_;
};

// The places of the line's words, their tatweel as many as its slack holds.
std::vector<Place> placesOfLine(const QTextBlock& block, BlockFormats& formats, const QTextLine& line)
{
    // A line set to both margins already is wider than the room it has (JustifiedLines).
    const qreal room = std::min(line.width(), block.document()->textWidth());
    std::vector<Place> places;
    const QString text = block.text();
    const int end = line.textStart() + line.textLength();
    int start = line.textStart();
    while (start < end) {
        int stop = start;
        while (stop < end && !text[stop].isSpace())
            ++stop;
        if (stop > start) {
            const int at = kashidaPlace(QStringView(text).mid(start, stop - start));
            if (at > 0)
                places.push_back({start + at, formats.tatweelAt(start + at - 1)});
        }
        start = stop + 1;
    }
    if (places.empty())
        return places;
    // Kept short of the full slack: a join drawn out may lose a ligature and come out wider.
    qreal slack = room - line.naturalTextWidth() - places.front().tatweel;
    for (int round = 0; round < Kashidas::MaxPerPlace; ++round) {
        bool added = false;
        for (Place& place : places) {
            if (place.tatweel > 0 && slack >= place.tatweel) {
                ++place.count;
                slack -= place.tatweel;
                added = true;
            }
        }
        if (!added)
            break;
    }
    return places;
}

bool isJustified(const QTextBlock& block)
{
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() < 2)
        return false;
    const QTextOption option = layout->textOption();
    return option.textDirection() == Qt::RightToLeft
           && (option.alignment() & Qt::AlignHorizontal_Mask) == Qt::AlignJustify;
}

std::vector<int> lineStarts(const QTextBlock& block)
{
    std::vector<int> starts;
    const QTextLayout* layout = block.layout();
    starts.reserve(size_t(layout->lineCount()));
    for (int i = 0; i < layout->lineCount(); ++i)
        starts.push_back(layout->lineAt(i).textStart());
    return starts;
}

} // namespace

QTextBlock firstBlockIn(QTextDocument& document, const QRectF& area)
{
    const int position = document.documentLayout()->hitTest(QPointF(0, area.top()), Qt::FuzzyHit);
    QTextBlock block = document.findBlock(std::max(0, position));
    // The block above as well, should the hit have landed in a gap between two.
    if (block.previous().isValid())
        block = block.previous();
    return block.isValid() ? block : document.begin();
}

void Kashidas::justify(QTextDocument& document, const QRectF& area)
{
    QAbstractTextDocumentLayout* documentLayout = document.documentLayout();
    struct Set {
        int number;
        int plainStart;
        int plainEnd;
        std::vector<int> starts; // of the lines, in plain positions
    };
    std::vector<Set> sets;
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (QTextBlock block = firstBlockIn(document, area); block.isValid(); block = block.next()) {
        const QRectF bounds = documentLayout->blockBoundingRect(block);
        if (bounds.bottom() < area.top())
            continue;
        if (bounds.top() > area.bottom())
            break;
        if (done_.contains(block.blockNumber()) || !isJustified(block))
            continue;
        done_.insert(block.blockNumber());
        // Not set before, so the block has no tatweel of ours yet.
        const int plainStart = toPlain(block.position());
        const QTextLayout* layout = block.layout();
        const QString text = block.text();
        std::vector<Place> places;
        BlockFormats formats(block);
        for (int i = 0; i + 1 < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int end = line.textStart() + line.textLength();
            // A line ended by a line break is not justified.
            if (end > 0 && end <= text.size() && text[end - 1] == QChar::LineSeparator)
                continue;
            const std::vector<Place> ofLine = placesOfLine(block, formats, line);
            places.insert(places.end(), ofLine.begin(), ofLine.end());
        }
        if (std::none_of(places.begin(), places.end(), [](const Place& p) { return p.count > 0; }))
            continue;
        Set set {block.blockNumber(), plainStart, plainStart + block.length() - 1, lineStarts(block)};
        // Laid out again once the tatweel are in; the glyphs of that layout are kept for what
        // follows it (the lines set to both margins, the paint), not shaped once more.
        block.layout()->setCacheEnabled(true);
        const int drawnStart = block.position();
        for (auto it = places.rbegin(); it != places.rend(); ++it) {
            if (it->count == 0)
                continue;
            cursor.setPosition(drawnStart + it->index);
            // In the format of the letter drawn out, so the join stays within its run.
            cursor.insertText(QString(it->count, QChar(Tatweel)), formats.at(it->index - 1));
            add(plainStart + it->index, it->count);
        }
        sets.push_back(std::move(set));
    }
    cursor.endEditBlock();
    if (sets.empty())
        return;
    // Where the lines would break elsewhere, the block keeps its spaces only.
    cursor.beginEditBlock();
    for (auto it = sets.rbegin(); it != sets.rend(); ++it) {
        const QTextBlock block = document.findBlockByNumber(it->number);
        std::vector<int> starts = lineStarts(block);
        for (int& start : starts)
            start = toPlain(block.position() + start) - it->plainStart;
        if (starts != it->starts)
            removeFrom(document, it->plainStart, it->plainEnd);
    }
    cursor.endEditBlock();
    // Off again: the glyphs stay until the block is next laid out, as those a paint shapes do.
    for (const Set& set : sets)
        document.findBlockByNumber(set.number).layout()->setCacheEnabled(false);
}

} // namespace qunut
