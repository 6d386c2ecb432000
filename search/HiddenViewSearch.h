#pragma once

#include "reader/RichTextView.h"
#include "search/SearchAllChapters.h"

namespace qunut::search {

// The search run in a hidden rich text view, through the view's own operations, as the search
// window runs it.
class HiddenViewSearch final : public SearchView {
public:
    explicit HiddenViewSearch(RichTextView& view) : view_(view) {}
    void LoadFromFile(const QString& path) override { view_.LoadFromFile(path); }
    int TextLength() const override { return view_.TextLength(); }
    QStringView Text() const override { return view_.Text(); }
    int FindText(const QString& text, int start, int length, int* matchLength) override
    {
        const int found = view_.FindText(text, start, length);
        if (matchLength)
            *matchLength = view_.lastFindLength();
        return found;
    }
    int SelStart() const override { return view_.SelStart(); }
    int SelLength() const override { return view_.SelLength(); }
    void SetSelStart(int position) override { view_.SetSelStart(position); }
    void SetSelLength(int count) override { view_.SetSelLength(count); }

private:
    RichTextView& view_;
};

} // namespace qunut::search
