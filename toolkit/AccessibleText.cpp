/*
 * Finds the character, word, sentence or paragraph around an offset for an accessibility client,
 * along with the range it covers. The at, before and after queries settle the ends of the text
 * first; then itemAt narrows to one paragraph, textItemAt finds the item within it, and item
 * writes out the range and returns its text. Ranges exclude their end, and -1 in both offsets
 * means there is no such item. One query fetches wholeText several times, so the text must not
 * change meanwhile.
 */
#include "toolkit/AccessibleText.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace qunut {

namespace {

bool isParagraphEnd(QChar c)
{
    return c == u'\n' || c == QChar::ParagraphSeparator;
}

} // namespace

// local must index a character of text, so that local + 1 stays within it. A line counts as the
// whole paragraph passed in. For words in "ab cd", local 4 steps back to 3 and on to 5, giving {3,
// 5}; local 2 is itself a boundary and gives the space, {2, 3}.
std::pair<int, int> textItemAt(const QString& text, int local, QAccessible::TextBoundaryType type)
{
    const int length = int(text.size());
    if (type == QAccessible::NoBoundary || type == QAccessible::LineBoundary
        || type == QAccessible::ParagraphBoundary)
        return {0, length};
    const auto finderType = type == QAccessible::CharBoundary   ? QTextBoundaryFinder::Grapheme
                            : type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                : QTextBoundaryFinder::Sentence;
    // One step each way from a place inside the text: the finder never walks past either end.
    QTextBoundaryFinder finder(finderType, text);
    finder.setPosition(local);
    int start = finder.isAtBoundary() ? local : int(finder.toPreviousBoundary());
    if (start < 0)
        start = 0;
    // start may have been set to 0 by hand after a failed step back, so the finder is placed there
    // again before it looks forward.
    finder.setPosition(start);
    int end = int(finder.toNextBoundary());
    if (end < 0 || end > length)
        end = length;
    return {start, std::max(end, local + 1)};
}

QString AccessibleText::text(int startOffset, int endOffset) const
{
    const QString all = wholeText();
    // The start is clamped first and then bounds the end, so a reversed range such as 4 to 2 gives
    // an empty string.
    startOffset = std::clamp(startOffset, 0, int(all.size()));
    endOffset = std::clamp(endOffset, startOffset, int(all.size()));
    return all.mid(startOffset, endOffset - startOffset);
}

int AccessibleText::characterCount() const
{
    return int(wholeText().size());
}

// Needs 0 <= offset < characterCount(). In "ab\ncd", offset 1 lies in paragraph {0, 3}, its mark
// included, and offset 4 in {3, 5}.
std::pair<int, int> AccessibleText::itemAt(int offset, QAccessible::TextBoundaryType boundaryType) const
{
    const QString all = wholeText();
    if (boundaryType == QAccessible::NoBoundary)
        return {0, int(all.size())};
    int first = offset;
    while (first > 0 && !isParagraphEnd(all.at(first - 1)))
        --first;
    int last = offset;
    while (last < all.size() && !isParagraphEnd(all.at(last)))
        ++last;
    // A paragraph's mark belongs to it.
    last = std::min(last + 1, int(all.size()));
    const auto [start, end] = textItemAt(all.mid(first, last - first), offset - first, boundaryType);
    return {first + start, first + end};
}

// Treats the whole text as one run without attributes of its own, whatever the offset.
QString AccessibleText::runAt(int, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

QString AccessibleText::item(std::pair<int, int> range, int* startOffset, int* endOffset) const
{
    *startOffset = range.first;
    *endOffset = range.second;
    if (range.first < 0)
        return {};
    return text(range.first, range.second);
}

QString AccessibleText::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                     int* endOffset) const
{
    const int count = characterCount();
    if (offset < 0 || offset > count)
        return item({-1, -1}, startOffset, endOffset);
    if (boundaryType == QAccessible::NoBoundary)
        return item({0, count}, startOffset, endOffset);
    // The caret after the last character: no character there, but the word, line or paragraph
    // it ends, which a screen reader asks for at the end of a box.
    if (offset == count) {
        // Also keeps count - 1 below from becoming -1 on an empty text.
        if (count == 0 || boundaryType == QAccessible::CharBoundary)
            return item({count, count}, startOffset, endOffset);
        return item(itemAt(count - 1, boundaryType), startOffset, endOffset);
    }
    return item(itemAt(offset, boundaryType), startOffset, endOffset);
}

QString AccessibleText::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int* startOffset, int* endOffset) const
{
    const int count = characterCount();
    if (boundaryType == QAccessible::NoBoundary || offset <= 0 || offset > count)
        return item({-1, -1}, startOffset, endOffset);
    if (offset == count)
        return item(itemAt(count - 1, boundaryType), startOffset, endOffset);
    // The character just before this item's start belongs to the previous item; a start of 0 means
    // there is none.
    const int start = itemAt(offset, boundaryType).first;
    if (start == 0)
        return item({-1, -1}, startOffset, endOffset);
    return item(itemAt(start - 1, boundaryType), startOffset, endOffset);
}

QString AccessibleText::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                        int* startOffset, int* endOffset) const
{
    const int count = characterCount();
    if (boundaryType == QAccessible::NoBoundary || offset < 0 || offset >= count)
        return item({-1, -1}, startOffset, endOffset);
    // An item's end is the next one's first character, so it can be passed to itemAt unless the
    // text stops there.
    const int end = itemAt(offset, boundaryType).second;
    if (end >= count)
        return item({-1, -1}, startOffset, endOffset);
    return item(itemAt(end, boundaryType), startOffset, endOffset);
}

QString AccessibleText::attributes(int offset, int* startOffset, int* endOffset) const
{
    const int count = characterCount();
    if (offset < 0 || offset > count) {
        *startOffset = -1;
        *endOffset = -1;
        return {};
    }
    QString language = QStringLiteral("language:%1;").arg(TextLanguage);
    // An empty text has no last character to ask runAt about, so it reports the language over {0,
    // 0}.
    if (count == 0) {
        *startOffset = 0;
        *endOffset = 0;
        return language;
    }
    // After the last character, the run it ends.
    return language + runAt(std::min(offset, count - 1), startOffset, endOffset);
}

} // namespace qunut
