#include "pages/HtmlView.h"

#include "core/Error.h"
#include "pages/PreparedPages.h"
#include "textlayout/LayoutLimit.h"
#include "textlayout/TextProperties.h"
#include "textlayout/WordJustification.h"
#include "textlayout/Zoom.h"
#include "toolkit/Announcement.h"
#include "toolkit/Skin.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QFile>
#include <QHash>
#include <QKeyEvent>
#include <QPalette>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextObjectInterface>
#include <QTextOption>
#include <QTextTable>
#include <QWheelEvent>

#include <vector>

namespace qunut {

namespace {

// Stands in for Qt's image handler, which reads a picture straight from the file its name
// gives whenever the resource hook declines it: an image object here takes no room and draws
// nothing, whatever markup put it in the document.
class NoImage : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;
    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat&) override { return {}; }
    void drawObject(QPainter*, const QRectF&, QTextDocument*, int, const QTextFormat&) override {}
};

// QTextDocument's own loadResource reads any local file a page names (img, link, background,
// @import) when the view declines it; this document declines for good, and its layout has
// no image handler that could read one.
// Again before each parse: a layout or document set since would bring Qt's handler back.
void guardImages(QTextDocument* doc)
{
    auto* handler = doc->findChild<NoImage*>(QString(), Qt::FindDirectChildrenOnly);
    if (!handler)
        handler = new NoImage(doc);
    doc->documentLayout()->registerHandler(QTextFormat::ImageObject, handler);
}

class PageDocument : public QTextDocument {
public:
    explicit PageDocument(QObject* parent) : QTextDocument(parent) { guardImages(this); }

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// Image objects out of the parsed page, so that no copy of the document (a print, a drag)
// meets one with Qt's own handler.
void removeImageObjects(QTextDocument* doc)
{
    std::vector<int> positions;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                for (int i = 0; i < it.fragment().length(); ++i)
                    positions.push_back(it.fragment().position() + i);
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (auto at = positions.rbegin(); at != positions.rend(); ++at) {
        cursor.setPosition(*at);
        cursor.setPosition(*at + 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.endEditBlock();
}

void tablesInOrder(QTextFrame* frame, std::vector<QTextTable*>& tables)
{
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child))
            tables.push_back(table);
        tablesInOrder(child, tables);
    }
}

// Marks the tables the page's HTML gave with reversed rows. Qt keeps no trace of a table's
// dir; the tables come in the order their tags opened, unless Qt dropped one (a table with
// no cells), when none is marked.
void markReversedTables(QTextDocument* doc, const std::vector<bool>& reversed)
{
    std::vector<QTextTable*> tables;
    tablesInOrder(doc->rootFrame(), tables);
    if (tables.size() != reversed.size())
        return;
    for (size_t i = 0; i < tables.size(); ++i) {
        if (!reversed[i])
            continue;
        QTextTableFormat format = tables[i]->format();
        format.setProperty(ReversedRows, true);
        tables[i]->setFormat(format);
    }
}

// A cell's text, its paragraphs on lines of their own.
QString cellText(const QTextTableCell& cell)
{
    QTextCursor cursor = cell.firstCursorPosition();
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return cursor.selection().toPlainText();
}

// Copies a table to the end of target, a reversed one's rows put back in reading order (and
// its cells' content likewise), and its cells' text to plain, a row a line.
void copyTableInReadingOrder(const QTextTable& table, QTextCursor& target, QString& plain)
{
    const bool reversed = table.format().boolProperty(ReversedRows);
    QTextTableFormat format = table.format();
    format.clearProperty(ReversedRows);
    if (reversed)
        format.setLayoutDirection(Qt::RightToLeft);
    const int rows = table.rows();
    const int columns = table.columns();
    QTextTable* copy = target.insertTable(rows, columns, format);
    if (!plain.isEmpty() && !plain.endsWith(u'\n'))
        plain += u'\n';
    const std::vector<std::vector<QTextTableCell>> order = cellsInReadingOrder(table);
    for (int r = 0; r < rows; ++r) {
        QStringList cells;
        for (const QTextTableCell& cell : order[size_t(r)]) {
            const int at = reversed ? columns - cell.column() - cell.columnSpan() : cell.column();
            if (cell.rowSpan() > 1 || cell.columnSpan() > 1)
                copy->mergeCells(r, at, cell.rowSpan(), cell.columnSpan());
            QTextTableCell into = copy->cellAt(r, at);
            into.setFormat(cell.format());
            QTextCursor content = cell.firstCursorPosition();
            content.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            QTextCursor place = into.firstCursorPosition();
            place.insertFragment(content.selection());
            cells << cellText(cell);
        }
        plain += cells.join(u'\t') + u'\n';
    }
    target.movePosition(QTextCursor::End);
}

// Copies what lies between from and to in source to the end of target, with every reversed
// table's rows put back in reading order (and its cells' content likewise).
void copyInReadingOrder(const QTextDocument& source, QTextFrame* frame, QTextCursor& target, QString& plain)
{
    QTextFrame::iterator it = frame->begin();
    bool firstBlock = true;
    for (; !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            if (auto* table = qobject_cast<QTextTable*>(child))
                copyTableInReadingOrder(*table, target, plain);
            else
                copyInReadingOrder(source, child, target, plain);
            continue;
        }
        const QTextBlock block = it.currentBlock();
        if (!firstBlock || frame != source.rootFrame() || !target.atStart()) {
            target.insertBlock(block.blockFormat(), block.charFormat());
        } else {
            target.setBlockFormat(block.blockFormat());
            target.setBlockCharFormat(block.charFormat());
        }
        firstBlock = false;
        QTextCursor content(block);
        content.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        target.insertFragment(content.selection());
        if (!plain.isEmpty() && !plain.endsWith(u'\n'))
            plain += u'\n';
        plain += block.text();
    }
}

// HTML's left and right are the page's own sides; Qt reads an alignment without AlignAbsolute
// as mirrored in a right-to-left paragraph, so text-align:right would land on the left.
void makeAlignmentsAbsolute(QTextDocument* doc)
{
    QTextCursor cursor(doc);
    // One edit: the layout would otherwise follow each block, over every cell of a table.
    cursor.beginEditBlock();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (!format.hasProperty(QTextFormat::BlockAlignment))
            continue;
        const Qt::Alignment alignment = format.alignment();
        if ((alignment & (Qt::AlignLeft | Qt::AlignRight)) && !(alignment & Qt::AlignAbsolute)) {
            format.setAlignment(alignment | Qt::AlignAbsolute);
            cursor.setPosition(block.position());
            cursor.setBlockFormat(format);
        }
    }
    cursor.endEditBlock();
}

// Qt scales a heading's text (and <big>, <small>) from the view's font by a size adjustment
// that wins over the page's own font-size: an h1 of 22pt came out at twice the desktop's size.
// Where the page gives a size, that size alone counts.
void keepExplicitSizes(QTextDocument* doc)
{
    // Found first and set afterwards: setting a format merges fragments under the iterator.
    struct Range {
        int from;
        int to;
        QTextCharFormat format;
    };
    std::vector<Range> ranges;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (!format.hasProperty(QTextFormat::FontSizeAdjustment)
                || !(format.hasProperty(QTextFormat::FontPointSize)
                     || format.hasProperty(QTextFormat::FontPixelSize)))
                continue;
            format.clearProperty(QTextFormat::FontSizeAdjustment);
            ranges.push_back({fragment.position(), fragment.position() + fragment.length(), format});
        }
    }
    QTextCursor cursor(doc);
    for (const Range& range : ranges) {
        cursor.setPosition(range.from);
        cursor.setPosition(range.to, QTextCursor::KeepAnchor);
        cursor.setCharFormat(range.format);
    }
}

// Qt draws a font at a whole number of pixels (16 pt at 96 dpi at 21 px, not 21.33), so a page's
// lines came out narrower than a browser sets them and broke elsewhere: every size the page
// gives is drawn as wide as it is exactly.
void setExactSizes(QTextDocument* doc)
{
    const qreal dpi = ScreenTextDpi();
    const QStringList families = doc->defaultFont().families();
    // Found first and set afterwards, each format measured once.
    struct Range {
        int from;
        int to;
        QTextCharFormat format;
    };
    std::vector<Range> ranges;
    QHash<int, QTextCharFormat> exact;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.hasProperty(QTextFormat::FontPointSize) || format.hasProperty(ExactAdvances))
                continue;
            auto known = exact.find(fragment.charFormatIndex());
            if (known == exact.end()) {
                QTextCharFormat sized = format;
                // Measured in the face the text is drawn in.
                if (!sized.hasProperty(QTextFormat::FontFamilies))
                    sized.setFontFamilies(families);
                SetExactPointSize(sized, sized.fontPointSize(), dpi);
                known = exact.insert(fragment.charFormatIndex(), sized);
            }
            ranges.push_back({fragment.position(), fragment.position() + fragment.length(), *known});
        }
    }
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (const Range& range : ranges) {
        cursor.setPosition(range.from);
        cursor.setPosition(range.to, QTextCursor::KeepAnchor);
        cursor.setCharFormat(range.format);
    }
    cursor.endEditBlock();
}

// A link as Qt's keyboard focus finds it: the fragments of one block in a row that carry the
// same href.
struct Link {
    int start;
    int end;
};

std::vector<Link> linksIn(const QTextDocument& doc)
{
    std::vector<Link> links;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QString href;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const bool anchor = format.isAnchor() && format.hasProperty(QTextFormat::AnchorHref);
            if (!href.isNull() && (!anchor || format.anchorHref() != href)) {
                links.back().end = fragment.position();
                href = QString();
            }
            if (anchor && href.isNull()) {
                href = format.anchorHref();
                links.push_back({fragment.position(), block.position() + block.length() - 1});
            }
        }
    }
    return links;
}

} // namespace

HtmlView::HtmlView(QWidget* parent)
    : QTextBrowser(parent), opener_([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    setDocument(new PageDocument(this));
    // Qt's text control announces the caret and every change at document positions, which in a
    // reversed table are not where the text is read; the view announces them in reading order.
    for (QObject* child : children()) {
        if (qstrcmp(child->metaObject()->className(), "QWidgetTextControl") == 0)
            control_ = child;
    }
    if (control_
        && disconnect(control_, SIGNAL(cursorPositionChanged()), this, SLOT(_q_cursorPositionChanged())))
        connect(control_, SIGNAL(cursorPositionChanged()), this, SLOT(announceCursor()));
    quietDocumentOrderEvents();
    connect(document(), &QTextDocument::contentsChange, this, [this] { order_.reset(); });
    setReadOnly(true);
    // A caret the keys move, which a screen reader follows line by line.
    setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setLayoutDirection(Qt::RightToLeft);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lines break between words only, as in a browser; a table column is then at least as
    // wide as its longest word.
    setWordWrapMode(QTextOption::WordWrap);
    // Lines wrap to the view. Qt counts a hanging first line of a right-to-left paragraph
    // (Word's list items) as reaching past the page, which alone would bring up a horizontal
    // bar and shift the page sideways; the page stays against its right edge instead.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this](int minimum, int maximum) {
        horizontalScrollBar()->setValue(isRightToLeft() ? maximum : minimum);
    });
    connect(this, &QTextBrowser::anchorClicked, this, &HtmlView::followLink);
    // A page is black on white where it gives no colours of its own, as a browser shows it,
    // whatever the desktop's theme: its own dark headings stay legible on a dark desktop.
    setControlColor(this, Qt::white);
    applyPageDefaults();
}

void HtmlView::prepareExactSizes(QByteArrayView page) const
{
    PageDocument doc(nullptr);
    doc.setDefaultFont(document()->defaultFont());
    doc.setLayoutEnabled(false);
    doc.setHtml(pages::viewMarkup(page).html);
    keepExplicitSizes(&doc);
    setExactSizes(&doc);
}

void HtmlView::setPageReadHandler(std::function<void()> handler)
{
    pageRead_ = std::move(handler);
}

void HtmlView::setUrlOpener(UrlOpener opener)
{
    opener_ = std::move(opener);
}

QVariant HtmlView::loadResource(int, const QUrl&)
{
    return {};
}

void HtmlView::Navigate(const QString& path)
{
    QString html;
    std::vector<bool> reversed;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Cannot open file %1").arg(path));
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw Error(QStringLiteral("Cannot open file %1").arg(path));
        pages::ViewMarkup markup = pages::viewMarkup(bytes);
        html = std::move(markup.html);
        reversed = std::move(markup.reversed);
    }
    // The parse below is the page's high-water mark: the file's bytes are gone by then, and
    // the text keeps no room it grew into.
    html.squeeze();

    // Laid out once, when the page is complete: the passes below change formats all over it,
    // and a laid-out document (its tables above all) is laid out anew on every change.
    QTextDocument* const doc = document();
    doc->setLayoutEnabled(false);
    doc->setBaseUrl(QUrl());
    doc->setMetaInformation(QTextDocument::DocumentUrl, QString());
    applyPageDefaults();
    guardImages(doc);
    const QString before = QAccessible::isActive() ? readingOrder().text() : QString();
    navigating_ = true;
    setHtml(html);
    quietDocumentOrderEvents();
    // The document holds the page now.
    html = QString();
    if (pageRead_)
        pageRead_();
    removeImageObjects(doc);
    applyPageDefaults();
    makeAlignmentsAbsolute(doc);
    keepExplicitSizes(doc);
    setExactSizes(doc);
    markReversedTables(doc, reversed);
    if (zoom_ != 1.0)
        zoomDocument(*doc, zoom_);
    doc->setPageSize(QSizeF(layoutWidth(), -1));
    layOutWithinLimit(*doc, zoom_);

    // The body's bgcolor lands on the root frame; the viewport below a short page shows it too.
    QPalette pal = palette();
    const QBrush background = doc->rootFrame()->frameFormat().background();
    if (background.style() != Qt::NoBrush)
        pal.setBrush(QPalette::Base, background);
    viewport()->setPalette(pal);

    moveCursor(QTextCursor::Start);
    verticalScrollBar()->setValue(0);
    navigating_ = false;
    // The table marks are formats of frames, which Qt does not count as a change of content.
    order_.reset();
    announceText(before);
    announceCursor();
}

void HtmlView::quietDocumentOrderEvents()
{
    // Qt connects it again whenever the control takes new content.
    if (control_)
        disconnect(document(), SIGNAL(contentsChange(int, int, int)), control_, nullptr);
}

void HtmlView::announceText(const QString& before)
{
    if (!QAccessible::isActive())
        return;
    const QString& after = readingOrder().text();
    if (before == after)
        return;
    if (before.isEmpty()) {
        QAccessibleTextInsertEvent event(this, 0, after);
        QAccessible::updateAccessibility(&event);
    } else if (after.isEmpty()) {
        QAccessibleTextRemoveEvent event(this, 0, before);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextUpdateEvent event(this, 0, before, after);
        QAccessible::updateAccessibility(&event);
    }
}

void HtmlView::announceCursor()
{
    if (navigating_)
        return;
    emit cursorPositionChanged();
    const QString cell = enteredCell();
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent event(this, readingOrder().toOffset(textCursor().position()));
        QAccessible::updateAccessibility(&event);
    }
    // After the line, which it would otherwise cut short.
    if (!cell.isEmpty())
        announce(window(), cell);
}

QString HtmlView::enteredCell()
{
    const QTextCursor cursor = textCursor();
    QTextTable* table = cursor.currentTable();
    const QTextTableCell cell = table ? table->cellAt(cursor) : QTextTableCell();
    const std::tuple<const QTextTable*, int, int> place =
        cell.isValid() ? std::tuple<const QTextTable*, int, int> {table, cell.row(), cell.column()}
                       : std::tuple<const QTextTable*, int, int> {nullptr, -1, -1};
    if (place == lastCell_)
        return {};
    lastCell_ = place;
    if (!cell.isValid())
        return {};
    // Columns count from where the table is read: a reversed table's from its last stored one.
    const bool reversed = table->format().boolProperty(ReversedRows);
    const int column = reversed ? table->columns() - cell.column() - cell.columnSpan() : cell.column();
    // Its text as read, nested cells in their order.
    const auto [from, to] = readingOrder().offsetsOf(cell.firstPosition(), cell.lastPosition());
    const QString text = readingOrder().text().mid(from, to - from).simplified();
    return QStringLiteral("الصف %1، العمود %2: %3").arg(cell.row() + 1).arg(column + 1).arg(text.left(200));
}

bool HtmlView::moveCaretInReadingOrder(const QKeyEvent& event)
{
    const bool word = event.modifiers() == Qt::ControlModifier;
    if ((event.key() != Qt::Key_Left && event.key() != Qt::Key_Right)
        || (event.modifiers() != Qt::NoModifier && !word))
        return false;
    const ReadingOrder& order = readingOrder();
    QTextCursor cursor = textCursor();
    // Left goes on in a right-to-left paragraph, as the letters are read.
    const bool rtl = cursor.block().textDirection() == Qt::RightToLeft;
    const bool forward = (event.key() == Qt::Key_Left) == rtl;
    const QString& text = order.text();
    int offset = order.toOffset(cursor.position());
    const auto letter = [&](int at) { return text.at(at).isLetterOrNumber() || text.at(at).isMark(); };
    if (!word) {
        offset = std::clamp(offset + (forward ? 1 : -1), 0, order.size());
    } else if (forward) {
        while (offset < order.size() && letter(offset))
            ++offset;
        while (offset < order.size() && !letter(offset))
            ++offset;
    } else {
        while (offset > 0 && !letter(offset - 1))
            --offset;
        while (offset > 0 && letter(offset - 1))
            --offset;
    }
    cursor.setPosition(order.toPosition(offset));
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

const ReadingOrder& HtmlView::readingOrder() const
{
    if (!order_)
        order_.emplace(*document());
    return *order_;
}

std::pair<int, int> HtmlView::readingOffsets(const QTextCursor& cursor) const
{
    const ReadingOrder& order = readingOrder();
    if (!cursor.hasComplexSelection() || !cursor.currentTable())
        return order.offsetsOf(cursor.selectionStart(), cursor.selectionEnd());
    QTextTable* table = cursor.currentTable();
    int firstRow = 0;
    int rows = 0;
    int firstColumn = 0;
    int columns = 0;
    cursor.selectedTableCells(&firstRow, &rows, &firstColumn, &columns);
    int from = order.size();
    int to = 0;
    for (int r = firstRow; r < firstRow + rows; ++r) {
        for (int c = firstColumn; c < firstColumn + columns; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            const auto [start, end] = order.offsetsOf(cell.firstPosition(), cell.lastPosition());
            if (start < end) {
                from = std::min(from, start);
                to = std::max(to, end);
            }
        }
    }
    if (from >= to)
        return order.offsetsOf(cursor.selectionStart(), cursor.selectionEnd());
    return {from, to};
}

bool HtmlView::focusNextPrevChild(bool next)
{
    std::vector<Link> links = linksIn(*document());
    const ReadingOrder& order = readingOrder();
    std::stable_sort(links.begin(), links.end(), [&order](const Link& a, const Link& b) {
        return order.toOffset(a.start) < order.toOffset(b.start);
    });
    const QTextCursor cursor = textCursor();
    const Link* target = nullptr;
    if (!links.empty() && !cursor.hasSelection()) {
        target = next ? &links.front() : &links.back();
    } else if (!links.empty()) {
        const std::pair<int, int> selected = readingOffsets(cursor);
        const int from = selected.first;
        const int to = selected.second;
        if (next) {
            const auto it = std::find_if(links.begin(), links.end(),
                                         [&](const Link& l) { return order.toOffset(l.start) >= to; });
            target = it == links.end() ? nullptr : &*it;
        } else {
            const auto it = std::find_if(links.rbegin(), links.rend(), [&](const Link& l) {
                return order.toOffset(l.start) + (l.end - l.start) <= from;
            });
            target = it == links.rend() ? nullptr : &*it;
        }
    }
    if (!target) {
        if (cursor.hasSelection()) {
            QTextCursor collapsed = cursor;
            collapsed.clearSelection();
            setTextCursor(collapsed);
        }
        // Past QTextBrowser's own, which would start over at the first link in document order.
        return QTextEdit::focusNextPrevChild(next); // NOLINT(bugprone-parent-virtual-call): as above
    }
    focusLink(target->start, target->end);
    return true;
}

void HtmlView::focusLink(int start, int end)
{
    // Qt's own search, started just before the link, marks it as the keyboard's focus: drawn
    // as such, left when the focus goes, and Enter follows it.
    QTextCursor lead(document());
    if (start > 0) {
        lead.setPosition(start - 1);
        lead.setPosition(start, QTextCursor::KeepAnchor);
    }
    setTextCursor(lead);
    if (QTextBrowser::focusNextPrevChild(true) && textCursor().selectionStart() == start
        && textCursor().selectionEnd() == end)
        return;
    QTextCursor link(document());
    link.setPosition(start);
    link.setPosition(end, QTextCursor::KeepAnchor);
    setTextCursor(link);
}

void HtmlView::applyPageDefaults()
{
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(Qt::RightToLeft);
    document()->setDefaultTextOption(option);
}

void HtmlView::setZoom(double zoom)
{
    if (zoom == zoom_)
        return;
    zoom_ = zoom;
    QTextDocument& doc = *document();
    doc.setLayoutEnabled(false);
    zoomDocument(doc, zoom_);
    layOutWithinLimit(doc, zoom_);
}

qreal HtmlView::layoutWidth() const
{
    // The view's width is set before it is first shown, its viewport's only once it is; the
    // page is laid out for the column left once the scroll bar shows.
    return std::max(1, contentsRect().width() - verticalScrollBar()->sizeHint().width());
}

QMimeData* HtmlView::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return QTextBrowser::createMimeDataFromSelection();
    QTextDocument selected;
    QTextCursor(&selected).insertFragment(cursor.selection());
    std::vector<QTextTable*> tables;
    tablesInOrder(selected.rootFrame(), tables);
    // Without tables Qt's own copy is the same; with them, rows come as lines of cells
    // separated by tabs, as a spreadsheet takes them.
    if (tables.empty())
        return QTextBrowser::createMimeDataFromSelection();
    QTextDocument ordered;
    QTextCursor target(&ordered);
    QString plain;
    copyInReadingOrder(selected, selected.rootFrame(), target, plain);
    auto* mime = new QMimeData;
    plain.replace(QChar::Nbsp, u' ');
    plain.replace(QChar::LineSeparator, u'\n');
    if (plain.endsWith(u'\n'))
        plain.chop(1);
    mime->setText(plain);
    mime->setHtml(ordered.toHtml());
    return mime;
}

void HtmlView::keyPressEvent(QKeyEvent* event)
{
    if (moveCaretInReadingOrder(*event)) {
        event->accept();
        return;
    }
    if (const auto zoom = zoomFromKey(*event, zoom_)) {
        setZoom(*zoom);
        announce(window(), zoomAnnouncement(zoom_));
        event->accept();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

void HtmlView::wheelEvent(QWheelEvent* event)
{
    if (const auto zoom = zoomFromWheel(*event, zoom_)) {
        setZoom(*zoom);
        announce(window(), zoomAnnouncement(zoom_));
        event->accept();
        return;
    }
    QTextBrowser::wheelEvent(event);
}

void HtmlView::paintEvent(QPaintEvent* event)
{
    justifyBetweenWords(*document(), verticalScrollBar()->value(), event->rect());
    QTextBrowser::paintEvent(event);
}

void HtmlView::resizeEvent(QResizeEvent* event)
{
    // The page is laid out again at the new width, from Qt's own lines.
    if (event->size().width() != event->oldSize().width())
        forgetWordJustification(*document());
    QTextBrowser::resizeEvent(event);
}

void HtmlView::followLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https" || scheme == u"mailto") {
        if (opener_)
            opener_(url);
        return;
    }
    if (url.isRelative() && url.path().isEmpty() && url.hasFragment()) {
        scrollToAnchor(url.fragment());
        return;
    }
    // Any other target (local files, the support folders, other schemes) stays unopened:
    // the view shows only the page it was directed to.
}

} // namespace qunut

#include "HtmlView.moc"
