// libFuzzer entry for the Word HTML passes and Qt's HTML reader behind them, as the page viewer
// runs them: whatever the bytes, the passes write no more than a few times their input, and the
// document Qt builds from it holds no image object and no more tables, rows, columns and
// nesting than the page limits allow; laid out within the height bound, it either stays within
// that bound or is left unlaid.
#include "pages/PageMarkup.h"
#include "pages/WordHtml.h"
#include "textlayout/LayoutLimit.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

struct Totals {
    qint64 cells = 0;
};

// Every frame below the root comes from a table of the page, a table Qt lays out as a
// plain frame (-qt-table-type) too.
void checkFrame(QTextFrame* frame, int depth, Totals& totals)
{
    const QList<QTextFrame*> children = frame->childFrames();
    for (QTextFrame* child : children) {
        check(depth + 1 <= qunut::pages::limits::TableDepth);
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            check(table->rows() <= qunut::pages::limits::Rows);
            check(table->columns() <= qunut::pages::limits::Columns);
            totals.cells += qint64(table->rows()) * table->columns();
        }
        checkFrame(child, depth + 1, totals);
    }
}

void checkDocument(QTextDocument& doc)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            check(!it.fragment().charFormat().isImageFormat());
    Totals totals;
    checkFrame(doc.rootFrame(), 0, totals);
    check(totals.cells <= qunut::pages::limits::Cells);
}

} // namespace

// Fontconfig keeps the fonts a new family lookup finds beyond any pointer LeakSanitizer sees.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    // Qt's font set-up happens once, at the first layout, and stays.
    QTextDocument warm;
    warm.setHtml(QStringLiteral("<p>a</p>"));
    warm.size();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString page = qunut::pages::decodePage(input);
    // Every pass the viewer runs over a page file that is not one of the stored pages.
    std::vector<bool> reversed;
    const QString html = qunut::pages::pageMarkup(input, &reversed);
    // The mirroring may fill short rows, one empty cell per slot at most.
    check(html.size() <= 6 * page.size() + 16 * qunut::pages::limits::Cells + 64);

    QTextDocument doc;
    doc.setHtml(html);
    // Laid out as the viewer lays a page out, within the height bound, then to its end.
    doc.setLayoutEnabled(false);
    doc.setPageSize(QSizeF(706, -1));
    qunut::layOutWithinLimit(doc);
    check(!doc.isLayoutEnabled() || doc.size().height() <= qunut::MaxLayoutHeight);
    checkDocument(doc);
    return 0;
}
