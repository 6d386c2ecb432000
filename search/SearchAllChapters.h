#pragma once

#include "content/Catalogue.h"

#include <QString>
#include <QStringView>

#include <array>
#include <functional>

namespace qunut::content {
class ScratchFolder;
}
namespace qunut::rtf {
class RichTextModel;
}

namespace qunut::search {

// One hit: where it lies in its chapter as the view reported it after selecting it.
struct Tser_table {
    int FoundStart = 0;
    int FoundLength = 0;
    int ChapterNo = 0;
    QString ChapterTitle;
};

inline constexpr int SearchResultCapacity = 1000;
// Spaces between the search text and the chapter's title in a result line.
inline constexpr int ResultLineSpaces = 21;

inline constexpr QStringView NoResultsMessage = u"ليس هناك نتائج للبحث";
// "النتائج أكثر من 1000، وهذه أول 1000 نتيجة", with the table's capacity.
QString tooManyResultsMessage();

// The unit's tables, once for the whole run. Records past the last search's count keep what an
// earlier search left in them.
extern std::array<QString, content::ChapterCount> ChapterTitles;
extern std::array<Tser_table, SearchResultCapacity> SearchResults;

// What the search needs of a rich text view: the window's hidden view or a bare model.
class SearchView {
public:
    virtual ~SearchView() = default;
    virtual void LoadFromFile(const QString& path) = 0;
    virtual int TextLength() const = 0;
    // The whole text, paragraph breaks as CR LF.
    virtual QStringView Text() const = 0;
    // First match in [start, start + length) under the book's finding rule, or -1;
    // *matchLength receives the match's length in the text.
    virtual int FindText(const QString& text, int start, int length, int* matchLength) = 0;
    virtual int SelStart() const = 0;
    virtual int SelLength() const = 0;
    virtual void SetSelStart(int position) = 0;
    virtual void SetSelLength(int count) = 0;
};

// A SearchView over a model without a widget (the content probe, tests, benchmarks).
class ModelSearchView final : public SearchView {
public:
    explicit ModelSearchView(rtf::RichTextModel& model) : model_(model) {}
    void LoadFromFile(const QString& path) override;
    int TextLength() const override;
    QStringView Text() const override;
    int FindText(const QString& text, int start, int length, int* matchLength) override;
    int SelStart() const override;
    int SelLength() const override;
    void SetSelStart(int position) override;
    void SetSelLength(int count) override;

private:
    rtf::RichTextModel& model_;
};

// Where the search shows its lines and its messages.
struct SearchSink {
    std::function<void()> clearList;
    std::function<void(const QString& line)> addLine;
    // Right after each addLine, when set: the hit of that line and the text of its chapter.
    std::function<void(const Tser_table& record, QStringView chapterText)> lineAdded;
    // Once at the end: NoResultsMessage when nothing was found, tooManyResultsMessage() when the
    // table filled up and further hits were left out.
    std::function<void(QStringView message)> showMessage;
};

struct SearchSummary {
    int hits = 0;           // records written, lines added
    bool truncated = false; // more hits than the table holds
};

// The search text, 21 spaces, the chapter's title.
QString resultLine(const QString& text, const QString& chapterTitle);

// Every occurrence of text in the ten chapters, in chapter order and then by position: each
// chapter is extracted to the chapter file, loaded into view and searched from 0; each find after
// a hit starts at that hit's end. Record k and line k describe the same hit. At most 1000 are
// recorded; the remaining chapters are still extracted and loaded, so the chapter file and the
// view hold chapter 10 afterwards. An extraction or load error propagates, and the lines and
// records added before it stay.
SearchSummary SearchAllChapters(const QString& text, SearchView& view, const content::ScratchFolder& scratch,
                                const SearchSink& sink);

} // namespace qunut::search
