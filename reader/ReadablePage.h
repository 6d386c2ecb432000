#pragma once

#include <QString>

namespace qunut {

// What a screen reader is told of a view that shows a chapter a page at a time.
class ReadablePage {
public:
    virtual ~ReadablePage() = default;
    // The chapter's title.
    virtual QString title() const = 0;
    // Where the page is in the book, as the view's footer says it.
    virtual QString pageStatus() const = 0;
    // The page's text as it is read: paragraphs end in a line feed.
    virtual QString pageText() const = 0;
};

} // namespace qunut
