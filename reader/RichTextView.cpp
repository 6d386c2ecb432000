#include "reader/RichTextView.h"

#include "reader/PdfExport.h"
#include "reader/PrintJob.h"
#include "reader/VowelMarks.h"
#include "textlayout/JustifiedLines.h"
#include "textlayout/LayoutLimit.h"
#include "textlayout/Zoom.h"
#include "toolkit/Announcement.h"
#include "toolkit/DocumentAccessible.h"
#include "toolkit/Skin.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QWheelEvent>

#include <algorithm>

namespace qunut {

RichTextView::RichTextView(QWidget* parent) : QTextEdit(parent)
{
    // Qt's own interface walks past the text's ends for out-of-range offsets.
    installDocumentAccessible("qunut::RichTextView", QAccessible::EditableText);
    setLayoutDirection(Qt::RightToLeft);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setUndoRedoEnabled(false);
    SetReadOnly(true);
    connect(this, &QTextEdit::cursorPositionChanged, this, &RichTextView::pullSelection);
    connect(this, &QTextEdit::selectionChanged, this, &RichTextView::pullSelection);
}

RichTextView::~RichTextView() = default;

void RichTextView::LoadFromFile(const QString& path)
{
    model_.loadFromFile(path);
    contentReplaced();
}

void RichTextView::setRichDocument(rtf::RichDocument document)
{
    model_.setDocument(std::move(document));
    contentReplaced();
}

void RichTextView::contentReplaced()
{
    lastFindLength_ = 0;
    marks_.clear();
    markedText_.clear();
    renderIfShown();
}

int RichTextView::FindText(const QString& text, int start, int length)
{
    int matchLength = 0;
    const int found = model_.findText(text, start, length, &matchLength);
    lastFindLength_ = found >= 0 ? matchLength : 0;
    return found;
}

void RichTextView::SetSelStart(int position)
{
    model_.setSelStart(position);
    renderIfShown();
    pushSelection();
}

void RichTextView::SetSelLength(int count)
{
    model_.setSelLength(count);
    renderIfShown();
    pushSelection();
}

void RichTextView::SetFocus()
{
    renderIfShown();
    setFocus(Qt::OtherFocusReason);
}

void RichTextView::scrollCaret()
{
    renderIfShown();
    if (isRendered())
        ensureCursorVisible();
}

int RichTextView::Perform(int message, int /*wParam*/, int /*lParam*/)
{
    if (message == EM_SCROLLCARET)
        scrollCaret();
    return 0;
}

void RichTextView::CopyToClipboard()
{
    const int start = SelStart();
    const int length = SelLength();
    if (length <= 0)
        return;
    ensureRendered();
    QGuiApplication::clipboard()->setMimeData(selectionMimeData(start, length));
}

QMimeData* RichTextView::selectionMimeData(int start, int length) const
{
    // With its marks hidden the view's document holds stand-ins for them; the copy is made from
    // the document as it is written, built without a layout.
    QTextDocument written;
    const QTextDocument* source = document();
    if (marksHidden_) {
        buildTextDocument(model_.document(), written);
        source = &written;
    }
    QTextCursor cursor(const_cast<QTextDocument*>(source));
    cursor.setPosition(toDocumentPosition(start));
    cursor.setPosition(toDocumentPosition(start + length), QTextCursor::KeepAnchor);

    QString plain = Text().mid(start, length);
    plain.replace(QChar(0x000B), QStringLiteral("\r\n")); // a line break pastes as one, not as a control code
    auto* mime = new QMimeData;
    QTextDocumentFragment fragment(cursor);
    if (zoom_ != 1.0) {
        // The chapter's own sizes on the clipboard, not the zoomed ones shown.
        QTextDocument unzoomed;
        QTextCursor(&unzoomed).insertFragment(fragment);
        zoomDocument(unzoomed, 1.0);
        fragment = QTextDocumentFragment(&unzoomed);
    }
    mime->setHtml(fragment.toHtml());
    mime->setText(plain);
    return mime;
}

QMimeData* RichTextView::createMimeDataFromSelection() const
{
    // The control's own copy and drag, as it makes them, unless the marks are hidden.
    if (!marksHidden_)
        return QTextEdit::createMimeDataFromSelection();
    QTextDocument written;
    buildTextDocument(model_.document(), written);
    const QTextCursor shown = textCursor();
    QTextCursor cursor(&written);
    cursor.setPosition(shown.selectionStart());
    cursor.setPosition(shown.selectionEnd(), QTextCursor::KeepAnchor);
    const QTextDocumentFragment fragment(cursor);
    auto* mime = new QMimeData;
    mime->setHtml(fragment.toHtml());
    mime->setText(fragment.toPlainText());
    return mime;
}

void RichTextView::SetPageRect(int left, int top, int right, int bottom)
{
    pageRect_ = QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

void RichTextView::Print(const QString& title)
{
    printDocumentOnDefaultPrinter(model_.document(), pageRect_, title, PrintOptions {marksHidden_});
}

void RichTextView::Print(const QString& title, QPrinter& printer)
{
    printDocument(model_.document(), pageRect_, title, printer, PrintOptions {marksHidden_});
}

QString RichTextView::saveAsPdf(const QString& name, const QString& folder)
{
    return saveDocumentAsPdf(model_.document(), pageRect_, name, folder, PrintOptions {marksHidden_});
}

QColor RichTextView::hitMarkColor()
{
    // Light on the cream box, and unlike the selection's colour under any palette.
    return QColor(0xFF, 0xDE, 0x7A);
}

void RichTextView::markHits(const QString& text)
{
    marks_.clear();
    markedText_ = text;
    const int length = TextLength();
    int matchLength = 0;
    int p = model_.findText(text, 0, length, &matchLength);
    while (p >= 0 && matchLength > 0) {
        marks_.push_back(rtf::Match {p, matchLength});
        const int e = p + matchLength;
        p = model_.findText(text, e, length - e, &matchLength);
    }
    applyMarks();
}

void RichTextView::clearMarkedHits()
{
    marks_.clear();
    markedText_.clear();
    applyMarks();
}

void RichTextView::applyMarks()
{
    if (!isRendered())
        return; // applied when the document is built
    QList<QTextEdit::ExtraSelection> selections;
    selections.reserve(qsizetype(marks_.size()));
    QTextCharFormat format;
    format.setBackground(hitMarkColor());
    for (const rtf::Match& mark : marks_) {
        QTextCursor cursor(document());
        cursor.setPosition(toDocumentPosition(mark.start));
        cursor.setPosition(toDocumentPosition(mark.start + mark.length), QTextCursor::KeepAnchor);
        selections.append({cursor, format});
    }
    setExtraSelections(selections);
}

void RichTextView::setVowelMarksHidden(bool hidden)
{
    if (hidden == marksHidden_)
        return;
    marksHidden_ = hidden;
    if (!isRendered())
        return; // built with the choice when it is next rendered
    pushing_ = true;
    qunut::setVowelMarksHidden(*document(), model_.document(), hidden);
    pushing_ = false;
    // The stand-ins replaced characters under the selection and the marks: set them again.
    pushSelection();
    applyMarks();
}

void RichTextView::SetHideSelection(bool hide)
{
    hideSelection_ = hide;
    viewport()->update();
}

void RichTextView::SetReadOnly(bool readOnly)
{
    setReadOnly(readOnly);
    // Read-only text keeps a caret and keyboard selection, as a rich edit control does.
    if (readOnly)
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void RichTextView::SetColor(const QColor& color)
{
    // Every colour role at once, so the text stays dark on the box under a dark desktop theme.
    setControlColor(this, color);
}

int RichTextView::toDocumentPosition(int textPosition) const
{
    return positionMap().toDocument(textPosition);
}

int RichTextView::fromDocumentPosition(int documentPosition) const
{
    return positionMap().toText(documentPosition);
}

const PositionMap& RichTextView::positionMap() const
{
    if (mapRevision_ != model_.revision()) {
        map_ = PositionMap(model_.document());
        mapRevision_ = model_.revision();
    }
    return map_;
}

void RichTextView::setZoom(double zoom)
{
    if (zoom == zoom_)
        return;
    zoom_ = zoom;
    if (!isRendered())
        return;      // the next build takes it
    pushing_ = true; // sizes only: the model keeps the chapter's own
    // Laid out once, at sizes it can be laid out at.
    QTextDocument& shown = *document();
    shown.setLayoutEnabled(false);
    zoomDocument(shown, zoom_);
    layOutWithinLimit(shown, zoom_, [this] { laidOutInFull(); });
    pushing_ = false;
}

void RichTextView::keyPressEvent(QKeyEvent* event)
{
    if (const auto zoom = zoomFromKey(*event, zoom_)) {
        setZoom(*zoom);
        announce(window(), zoomAnnouncement(zoom_));
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void RichTextView::wheelEvent(QWheelEvent* event)
{
    if (const auto zoom = zoomFromWheel(*event, zoom_)) {
        setZoom(*zoom);
        announce(window(), zoomAnnouncement(zoom_));
        event->accept();
        return;
    }
    QTextEdit::wheelEvent(event);
}

void RichTextView::showEvent(QShowEvent* event)
{
    if (!event->spontaneous())
        focusedSinceShown_ = hasFocus();
    ensureRendered();
    QTextEdit::showEvent(event);
}

void RichTextView::renderIfShown()
{
    if (isVisible())
        ensureRendered();
}

void RichTextView::ensureRendered()
{
    if (isRendered())
        return;
    auto* rendered = new QTextDocument(this);
    buildTextDocument(marksHidden_ ? withVowelMarksHidden(model_.document()) : model_.document(), *rendered);
    if (zoom_ != 1.0)
        zoomDocument(*rendered, zoom_);
    // QTextEdit lays a new document out when it takes it, again when it sets its wrap mode and
    // again at the viewport's width. With the wrap mode given beforehand, no page size yet and
    // the layout off until the view has set its width, the layout within the limit is the only
    // pass.
    QTextOption option = rendered->defaultTextOption();
    option.setWrapMode(lineWrapMode() == QTextEdit::NoWrap ? QTextOption::NoWrap : wordWrapMode());
    rendered->setDefaultTextOption(option);
    rendered->setPageSize(QSizeF(0, 0));
    rendered->setLayoutEnabled(false);
    // A document set with its layout off is empty to the view, which would hide its scroll bar,
    // lay the document out at the wider column and again once the bar is back.
    const Qt::ScrollBarPolicy bar = verticalScrollBarPolicy();
    if (verticalScrollBar()->isVisible())
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pushing_ = true;
    setDocument(rendered);
    layOutWithinLimit(*rendered, zoom_, [this] { laidOutInFull(); });
    pushing_ = false;
    setVerticalScrollBarPolicy(bar);
    // The control deletes only the document it made itself. The old one goes once the new one
    // is on the screen: freeing a laid-out chapter is not worth a wait before it shows.
    if (rendered_)
        rendered_->deleteLater();
    rendered_ = rendered;
    connect(rendered, &QTextDocument::contentsChanged, this, &RichTextView::documentEdited);
    built_ = true;
    builtRevision_ = model_.revision();
    ++buildCount_;
    pushSelection();
    applyMarks();
}

void RichTextView::laidOutInFull()
{
    // A caret in a part laid out later could not be scrolled to; the view goes there now unless
    // the reader has scrolled meanwhile.
    if (verticalScrollBar()->value() == 0 && textCursor().position() > 0
        && !viewport()->rect().intersects(cursorRect()))
        ensureCursorVisible();
}

void RichTextView::pushSelection()
{
    if (!isRendered())
        return;
    const int start = SelStart();
    QTextCursor cursor(document());
    cursor.setPosition(toDocumentPosition(start));
    cursor.setPosition(toDocumentPosition(start + SelLength()), QTextCursor::KeepAnchor);
    pushing_ = true;
    setTextCursor(cursor);
    pushing_ = false;
}

void RichTextView::pullSelection()
{
    if (pushing_ || !isRendered())
        return;
    const QTextCursor cursor = textCursor();
    int from = fromDocumentPosition(cursor.selectionStart());
    int to = fromDocumentPosition(cursor.selectionEnd());
    if (marksHidden_ && to > from) {
        // A hidden mark is a caret stop of its own; a selection keeps a letter's marks with it.
        const QString& text = Text();
        while (to < text.size() && isVowelMark(text[to].unicode()))
            ++to;
        while (from < to && isVowelMark(text[from].unicode()))
            ++from;
    }
    model_.setSelStart(from);
    model_.setSelLength(to - from);
}

// Only a view made writable is edited by the user; the model then takes the edited content, so
// text, finding and printing stay those of what is shown.
void RichTextView::documentEdited()
{
    if (pushing_ || !isRendered())
        return;
    model_.setDocument(readTextDocument(*document()));
    builtRevision_ = model_.revision();
    marks_.clear();
    markedText_.clear();
    pullSelection();
}

void RichTextView::paintEvent(QPaintEvent* event)
{
    alignJustifiedRightToLeftLines(*document(), verticalScrollBar()->value(), event->rect());
    paintedSelectionHidden_ = false;
    if (!hideSelection_ || hasFocus() || !textCursor().hasSelection()) {
        QTextEdit::paintEvent(event);
        return;
    }
    // Without the focus a hidden selection is not drawn: paint the text alone. A window just
    // shown gets its focus only once the window manager activates it; its first frame shows
    // the selection already, as it will look then (the opened hit, at once).
    QPainter painter(viewport());
    const QScrollBar* h = horizontalScrollBar();
    const int x = isRightToLeft() ? h->maximum() - h->value() : h->value();
    const int y = verticalScrollBar()->value();
    const QRect area = event->rect().translated(x, y);
    painter.translate(-x, -y);
    painter.setClipRect(area);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.clip = area;
    // The marked hits show whether the view has the focus or not.
    for (const QTextEdit::ExtraSelection& mark : extraSelections())
        context.selections.append({mark.cursor, mark.format});
    if (awaitingFocus()) {
        QTextCharFormat format;
        format.setBackground(palette().brush(QPalette::Active, QPalette::Highlight));
        format.setForeground(palette().brush(QPalette::Active, QPalette::HighlightedText));
        QStyleOption option;
        option.initFrom(this);
        if (style()->styleHint(QStyle::SH_RichText_FullWidthSelection, &option, this))
            format.setProperty(QTextFormat::FullWidthSelection, true);
        context.selections.append({textCursor(), format});
    } else {
        paintedSelectionHidden_ = true;
    }
    document()->documentLayout()->draw(&painter, context);
}

bool RichTextView::awaitingFocus() const
{
    return !focusedSinceShown_ && window()->focusWidget() == this && !window()->isActiveWindow();
}

void RichTextView::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    focusedSinceShown_ = true;
    // The selection already drawn needs no second frame.
    if (paintedSelectionHidden_)
        viewport()->update();
}

void RichTextView::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    viewport()->update();
}

void RichTextView::contextMenuEvent(QContextMenuEvent* event)
{
    if (popupMenu_)
        popupMenu_->exec(event->globalPos());
    event->accept();
}

} // namespace qunut
