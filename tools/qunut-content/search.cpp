#include "commands.h"
#include "content/ScratchFolder.h"
#include "core/Error.h"
#include "output.h"
#include "reader/rtf/RichTextModel.h"
#include "search/SearchAllChapters.h"

#include <QTemporaryDir>
#include <QTextStream>

// The search over all chapters as the search window runs it, in a private folder of its own that
// goes at the end, so it neither disturbs a running book nor is disturbed by it. Standard output gets one
// line per record, "k<TAB>FoundStart<TAB>FoundLength<TAB>ChapterNo<TAB>ChapterTitle" with k from 0, in UTF-8
// and nothing else. The messages the window would show (no result, more than 1000) go to standard error. Exit
// 0 with or without hits, 1 with the error's text on standard error.
int runSearch(const QStringList& args)
{
    QTextStream err(stderr);
    if (args.size() != 1) {
        err << "usage: qunut-content search TEXT\n";
        return 2;
    }
    using namespace qunut::search;
    qunut::rtf::RichTextModel model;
    ModelSearchView view(model);
    SearchSink sink;
    sink.showMessage = [&err](QStringView message) { err << message << '\n'; };
    QTemporaryDir folder;
    if (!folder.isValid()) {
        err << "cannot create a temporary folder\n";
        return 1;
    }
    SearchSummary summary;
    try {
        summary = SearchAllChapters(args.first(), view, qunut::content::ScratchFolder(folder.path()), sink);
    } catch (const qunut::Error& e) {
        // A search that did not complete prints no records.
        err << e.text() << '\n';
        return 1;
    }

    QByteArray out;
    for (int k = 0; k < summary.hits; ++k) {
        const Tser_table& r = SearchResults[size_t(k)];
        out += QStringLiteral("%1\t%2\t%3\t%4\t%5\n")
                   .arg(k)
                   .arg(r.FoundStart)
                   .arg(r.FoundLength)
                   .arg(r.ChapterNo)
                   .arg(r.ChapterTitle)
                   .toUtf8();
    }
    return writeOut(out) ? 0 : 1;
}
