#include "reader/PrintJob.h"

#include "core/Error.h"
#include "reader/DocumentBuilder.h"
#include "reader/VowelMarks.h"
#include "textlayout/JustifiedLines.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace qunut {

namespace {

bool printing = false; // one job at a time for the whole program

// Walks the laid-out lines in order and tells where each page ends: the position of the first
// line that starts below the page, or the text's end.
class PageWalker {
public:
    PageWalker(const QTextDocument& document, qreal pageHeight)
        : document_(document), pageHeight_(pageHeight), block_(document.begin())
    {
    }

    int positionAfterPage(int page)
    {
        const qreal bottom = pageHeight_ * (page + 1);
        for (; block_.isValid(); block_ = block_.next(), line_ = 0) {
            const QTextLayout* layout = block_.layout();
            if (!layout)
                continue;
            const qreal top = layout->position().y();
            for (; line_ < layout->lineCount(); ++line_) {
                const QTextLine line = layout->lineAt(line_);
                if (top + line.y() >= bottom)
                    return block_.position() + line.textStart();
            }
        }
        return document_.characterCount() - 1;
    }

private:
    const QTextDocument& document_;
    qreal pageHeight_;
    QTextBlock block_;
    int line_ = 0;
};

// The job on a device already set up at resolution, its painter's origin at the paper's corner.
int printPages(const rtf::RichDocument& document, const QRect& pageRect, QPagedPaintDevice& printer,
               int resolution, const PrintOptions& options)
{
    const QScopedValueRollback guard(printing, true);
    QPainter painter;
    if (!painter.begin(&printer))
        throw Error(QStringLiteral("Printer selected is not valid"));

    // Device units count from the corner of the printable area; in full-page mode the painter's
    // origin is the paper's corner, so step in by the printer's own margins.
    QPageLayout printable = printer.pageLayout();
    printable.setMargins(printable.minimumMargins());
    const QRect area = printable.paintRectPixels(resolution);

    const int dpiX = printer.logicalDpiX();
    const int dpiY = printer.logicalDpiY();
    QRect rect = pageRect.isEmpty() ? QRect(QPoint(0, 0), area.size()) : pageRect;
    // The rectangle goes to twips and back, as the page is formatted in twips.
    const int twLeft = rect.left() * TwipsPerInch / dpiX;
    const int twTop = rect.top() * TwipsPerInch / dpiY;
    const int twRight = (rect.left() + rect.width()) * TwipsPerInch / dpiX;
    const int twBottom = (rect.top() + rect.height()) * TwipsPerInch / dpiY;
    rect = QRect(QPoint(twLeft * dpiX / TwipsPerInch, twTop * dpiY / TwipsPerInch),
                 QSize((twRight - twLeft) * dpiX / TwipsPerInch, (twBottom - twTop) * dpiY / TwipsPerInch));
    if (rect.width() <= 0 || rect.height() <= 0)
        rect = QRect(QPoint(0, 0), area.size());

    QTextDocument pages;
    buildTextDocument(options.hideVowelMarks ? withVowelMarksHidden(document) : document, pages, dpiY);
    pages.setDocumentMargin(0);
    QAbstractTextDocumentLayout* layout = pages.documentLayout();
    layout->setPaintDevice(&printer);
    pages.setPageSize(QSizeF(rect.size()));
    alignJustifiedRightToLeftLines(pages); // lays the whole document out, so the walker sees every line

    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);

    const int textLength = pages.characterCount() - 1;
    PageWalker walker(pages, rect.height());
    int sent = 0;
    for (int page = 0;; ++page) {
        if (page > 0)
            printer.newPage();
        painter.save();
        painter.translate(area.topLeft() + rect.topLeft());
        painter.setClipRect(QRect(QPoint(0, 0), rect.size()));
        painter.translate(0, -qreal(page) * rect.height());
        // Lines that touch the page's edges from outside are not drawn at all (a clipped line
        // would still leave its text in the job).
        context.clip = QRectF(0, qreal(page) * rect.height() + 0.5, rect.width(), rect.height() - 1.0);
        layout->draw(&painter, context);
        painter.restore();
        ++sent;
        const int reached = walker.positionAfterPage(page);
        // The windows go on handling their events while the job is sent.
        QCoreApplication::processEvents();
        if (reached >= textLength || reached == -1)
            break;
    }
    painter.end();
    return sent;
}

} // namespace

int printDocument(const rtf::RichDocument& document, const QRect& pageRect, const QString& title,
                  QPrinter& printer, const PrintOptions& options)
{
    if (printing)
        throw Error(QStringLiteral("Printing in progress"));
    printer.setDocName(title);
    printer.setFullPage(true);
    // The rectangle the reader asks for was laid down for 600 dpi printers, where it is a 7 by
    // 10.5 in block; taken at a 1200 dpi queue's own resolution it would shrink to a quarter of
    // the page. Every job is set at 600 dpi, so the block is the same on every printer.
    printer.setResolution(PrintDpi);
    return printPages(document, pageRect, printer, printer.resolution(), options);
}

int printDocument(const rtf::RichDocument& document, const QRect& pageRect, const QString& title,
                  QPdfWriter& writer, const PrintOptions& options)
{
    if (printing)
        throw Error(QStringLiteral("Printing in progress"));
    writer.setTitle(title);
    writer.setResolution(PrintDpi);
    // A PDF page has no unprintable edge: the whole sheet, as a PDF printer gives it.
    writer.setPageMargins(QMarginsF());
    return printPages(document, pageRect, writer, writer.resolution(), options);
}

int printDocumentOnDefaultPrinter(const rtf::RichDocument& document, const QRect& pageRect,
                                  const QString& title, const PrintOptions& options)
{
    if (printing)
        throw Error(QStringLiteral("Printing in progress"));
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        throw Error(QStringLiteral("There is no default printer currently selected"));
    QPrinter printer(info, QPrinter::HighResolution);
    if (!printer.isValid())
        throw Error(QStringLiteral("Printer selected is not valid"));
    return printDocument(document, pageRect, title, printer, options);
}

} // namespace qunut
