#include "commands.h"
#include "content/ScratchFolder.h"
#include "core/Error.h"
#include "output.h"
#include "pages/HtmlView.h"
#include "pages/html.h"
#include "ranges.h"
#include "reader/RichTextView.h"
#include "reader/book.h"
#include "shell/Program.h"
#include "textlayout/JustifiedLines.h"
#include "textlayout/WordJustification.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFileInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextStream>

#include <memory>

namespace {

constexpr auto Usage = "usage: qunut-content lines chapter N|page K|page FILE [--width PX]\n";

// The view's text column: where lines are set inside the viewport, the root frame's margin,
// padding and border left out on both sides.
struct Column {
    qreal left = 0;
    qreal width = 0;
};

qreal insetOf(const QTextFrameFormat& f, bool left)
{
    return (left ? f.leftMargin() : f.rightMargin()) + f.padding() + f.border();
}

Column columnOf(const QTextEdit& view)
{
    const QTextDocument* doc = view.document();
    const QTextFrameFormat root = doc->rootFrame()->frameFormat();
    const qreal left = insetOf(root, true);
    return {left, view.viewport()->width() - left - insetOf(root, false)};
}

// Widens or narrows the view until its column is width px; the scroll bar may come or go on
// the way, which changes the viewport again.
bool setColumnWidth(QTextEdit& view, int width)
{
    for (int round = 0; round < 4; ++round) {
        const qreal now = columnOf(view).width;
        if (qAbs(now - width) < 0.01)
            return true;
        view.resize(view.width() + qRound(width - now), view.height());
        QCoreApplication::processEvents();
    }
    return qAbs(columnOf(view).width - width) < 0.01;
}

QString escaped(QString text)
{
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'\t', QStringLiteral("\\t"));
    text.replace(u'\n', QStringLiteral("\\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\\n"));
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\\n"));
    return text;
}

// One row per laid-out line of the view's document, in document order (the blocks of table
// cells where they stand).
void printLines(const QTextEdit& view, QTextStream& out)
{
    const QTextDocument* doc = view.document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    const Column column = columnOf(view);
    int number = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        ++number;
        const QTextLayout* text = block.layout();
        if (!text || !block.isVisible())
            continue;
        // Layout positions count from the block's frame (a table cell's from its cell); the
        // bounding rectangle is in document coordinates.
        const QPointF origin = layout->blockBoundingRect(block).topLeft();
        const QString characters = block.text();
        for (int i = 0; i < text->lineCount(); ++i) {
            const QTextLine line = text->lineAt(i);
            qreal left = qInf();
            qreal right = -qInf();
            for (const QGlyphRun& run : line.glyphRuns()) {
                const QRawFont font = run.rawFont();
                const QList<quint32> glyphs = run.glyphIndexes();
                const QList<QPointF> positions = run.positions();
                for (qsizetype g = 0; g < glyphs.size(); ++g) {
                    const QRectF ink = font.boundingRect(glyphs[g]);
                    if (ink.isEmpty())
                        continue;
                    left = qMin(left, positions[g].x() + ink.left());
                    right = qMax(right, positions[g].x() + ink.right());
                }
            }
            if (left > right) // nothing drawn: the line's place
                left = right = line.x() + (block.textDirection() == Qt::RightToLeft ? line.width() : 0);
            qreal fontPx = 0;
            const QList<QGlyphRun> first = line.glyphRuns(line.textStart(), 1);
            if (!first.isEmpty())
                fontPx = first.first().rawFont().pixelSize();
            else
                fontPx = QFontInfo(block.charFormat().font().resolve(doc->defaultFont())).pixelSize();
            const qreal x = origin.x() - column.left;
            out << number << '\t' << (i + 1) << '\t' << QString::number(x + left, 'f', 1) << '\t'
                << QString::number(x + right, 'f', 1) << '\t'
                << QString::number(origin.y() + line.y(), 'f', 1) << '\t' << QString::number(fontPx, 'g', 4)
                << '\t' << escaped(characters.mid(line.textStart(), line.textLength())) << '\n';
        }
    }
}

} // namespace

int runLines(int argc, char** argv)
{
    // The same layout on any machine: the offscreen platform at 96 dpi unless one is chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(2);
    QTextStream err(stderr);
    int width = -1;
    if (const qsizetype at = args.indexOf(QStringLiteral("--width")); at >= 0) {
        bool ok = false;
        width = at + 1 < args.size() ? args[at + 1].toInt(&ok) : -1;
        if (!ok || width < 1 || width > 100000) {
            err << "--width takes a width in px\n";
            return 2;
        }
        args.remove(at, 2);
    }
    bool isNumber = false;
    const int number = args.size() == 2 ? args[1].toInt(&isNumber) : 0;
    const bool chapter = args.value(0) == u"chapter";
    // A page file of one's own, laid out as the viewer lays out a stored page.
    const QString pageFile = !chapter && !isNumber && args.size() == 2 ? args[1] : QString();
    if ((!isNumber && pageFile.isEmpty()) || (!chapter && args.value(0) != u"page")) {
        err << Usage;
        return 2;
    }
    if (!pageFile.isEmpty() && !QFileInfo(pageFile).isFile()) {
        err << "cannot read " << pageFile << '\n';
        return 1;
    }
    if (pageFile.isEmpty() && !(chapter ? isChapterNumber(number, err) : isPageNumber(number, err)))
        return 2;

    qunut::shell::registerFonts();
    QTemporaryDir folder;
    if (!folder.isValid()) {
        err << "cannot create a temporary folder\n";
        return 1;
    }
    const qunut::content::ScratchFolder scratch(folder.path());
    // The windows themselves, so the views have their own geometry, fonts and settings.
    std::unique_ptr<QWidget> window;
    QTextEdit* view = nullptr;
    try {
        scratch.EnsureScratchFolder();
        if (chapter) {
            auto* reader = new Tbookf();
            window.reset(reader);
            scratch.ExtractChapter(number);
            reader->RichEdit1->LoadFromFile(scratch.chapterFilePath());
            view = reader->RichEdit1;
        } else {
            auto* viewer = new Thtmlf();
            window.reset(viewer);
            if (pageFile.isEmpty()) {
                scratch.ExtractPage(number);
                viewer->WebBrowser1->Navigate(scratch.pageFilePath(number));
            } else {
                viewer->WebBrowser1->Navigate(pageFile);
            }
            view = viewer->WebBrowser1;
        }
    } catch (const qunut::Error& e) {
        err << e.text() << '\n';
        return 1;
    }
    window->resize(800, 600);
    window->show();
    QCoreApplication::processEvents();
    if (width > 0 && !setColumnWidth(*view, width)) {
        err << "cannot set the text column to " << width << " px\n";
        return 1;
    }
    // As the views do before they paint.
    if (chapter)
        qunut::alignJustifiedRightToLeftLines(*view->document());
    else
        qunut::justifyBetweenWords(*view->document());
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    printLines(*view, out);
    return finishedWith(out, 0);
}
