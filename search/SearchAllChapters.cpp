#include "search/SearchAllChapters.h"

#include "content/ScratchFolder.h"
#include "reader/rtf/RichTextModel.h"

namespace qunut::search {

std::array<QString, content::ChapterCount> ChapterTitles;
std::array<Tser_table, SearchResultCapacity> SearchResults;

void ModelSearchView::LoadFromFile(const QString& path)
{
    model_.loadFromFile(path);
}
int ModelSearchView::TextLength() const
{
    return model_.textLength();
}
QStringView ModelSearchView::Text() const
{
    return model_.text();
}
int ModelSearchView::FindText(const QString& text, int start, int length, int* matchLength)
{
    return model_.findText(text, start, length, matchLength);
}
int ModelSearchView::SelStart() const
{
    return model_.selStart();
}
int ModelSearchView::SelLength() const
{
    return model_.selLength();
}
void ModelSearchView::SetSelStart(int position)
{
    model_.setSelStart(position);
}
void ModelSearchView::SetSelLength(int count)
{
    model_.setSelLength(count);
}

QString resultLine(const QString& text, const QString& chapterTitle)
{
    return text + QString(ResultLineSpaces, QLatin1Char(' ')) + chapterTitle;
}

SearchSummary SearchAllChapters(const QString& text, SearchView& view, const content::ScratchFolder& scratch,
                                const SearchSink& sink)
{
    const auto chapters = content::chapters();
    for (const content::ChapterEntry& entry : chapters)
        ChapterTitles[size_t(entry.number - 1)] = entry.searchTitle.toString();
    if (sink.clearList)
        sink.clearList();
    scratch.EnsureScratchFolder();

    SearchSummary summary;
    for (int n = 1; n <= content::ChapterCount; ++n) {
        scratch.ExtractChapter(n);
        view.LoadFromFile(scratch.chapterFilePath());
        view.SetSelStart(0);
        view.SetSelLength(0);
        if (summary.truncated)
            continue; // the table is full; the chapter file must still end with chapter 10
        const QString& title = ChapterTitles[size_t(n - 1)];

        int matchLength = 0;
        int length = view.TextLength();
        int p = view.FindText(text, 0, length, &matchLength);
        while (p != -1) {
            // A match of no length would be found again at the same place, for ever.
            if (matchLength <= 0)
                break;
            if (summary.hits == SearchResultCapacity) {
                summary.truncated = true;
                break;
            }
            const int c = ++summary.hits;
            view.SetSelStart(p);
            view.SetSelLength(matchLength);
            Tser_table& record = SearchResults[size_t(c - 1)];
            record.FoundStart = view.SelStart();
            record.FoundLength = view.SelLength();
            record.ChapterNo = n;
            record.ChapterTitle = title;

            const int e = view.SelStart() + view.SelLength();
            length = view.TextLength();
            p = view.FindText(text, e, length - e, &matchLength);
            if (sink.addLine)
                sink.addLine(resultLine(text, title));
            if (sink.lineAdded)
                sink.lineAdded(record, view.Text());
        }
    }

    if (sink.showMessage) {
        if (summary.hits == 0)
            sink.showMessage(NoResultsMessage);
        else if (summary.truncated)
            sink.showMessage(tooManyResultsMessage());
    }
    return summary;
}

QString tooManyResultsMessage()
{
    return QStringLiteral("النتائج أكثر من %1، وهذه أول %1 نتيجة").arg(SearchResultCapacity);
}

} // namespace qunut::search
