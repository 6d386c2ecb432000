#pragma once

#include <QAccessible>

#include <utility>

namespace qunut {

// The language every text of the book is written in, as assistive technology names it (the
// "language" text attribute and each object's locale), so a screen reader reads it with its
// Arabic voice whatever the desktop's language.
inline constexpr QLatin1StringView TextLanguage {"ar"};

// What every text object of the book answers assistive technology, whatever the object: each
// query answered at once, out-of-range offsets included, items of every boundary type whole,
// attribute runs never empty and always with the language.
class AccessibleText : public QAccessibleTextInterface {
public:
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

protected:
    // The text as read, one character per offset.
    virtual QString wholeText() const = 0;
    // The offsets of the item of boundaryType that holds offset, 0 <= offset < characterCount():
    // by default paragraphs end at line feeds, a line is its paragraph.
    virtual std::pair<int, int> itemAt(int offset, QAccessible::TextBoundaryType boundaryType) const;
    // The attributes of the run of one format that holds offset (same range as itemAt), each
    // "name:value;", the language left out; by default the whole text is one run of none.
    virtual QString runAt(int offset, int* startOffset, int* endOffset) const;

private:
    QString item(std::pair<int, int> range, int* startOffset, int* endOffset) const;
};

// The item of type that holds local in a paragraph's text, 0 <= local < text.size().
std::pair<int, int> textItemAt(const QString& text, int local, QAccessible::TextBoundaryType type);

} // namespace qunut
