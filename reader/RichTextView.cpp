#include "reader/RichTextView.h"

#include "reader/PrintJob.h"
#include "toolkit/Skin.h"
#include "toolkit/JustifiedLines.h"
#include "toolkit/Zoom.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace qunut {

using namespace Qt::Literals::StringLiterals;

RichTextView::RichTextView(QWidget* parent) : QTextEdit(parent)
{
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

void RichTextView::SetDocument(rtf::RichDocument document)
{
    model_.setDocument(std::move(document));
    contentReplaced();
}

void RichTextView::contentReplaced()
{
    lastFindLength_ = 0;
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

void RichTextView::ScrollCaret()
{
    renderIfShown();
    if (IsRendered())
        ensureCursorVisible();
}

int RichTextView::Perform(int message, int /*wParam*/, int /*lParam*/)
{
    if (message == EM_SCROLLCARET)
        ScrollCaret();
    return 0;
}

void RichTextView::CopyToClipboard()
{
    const int start = SelStart();
    const int length = SelLength();
    if (length <= 0)
        return;
    ensureRendered();
    QTextCursor cursor(document());
    cursor.setPosition(ToDocumentPosition(start));
    cursor.setPosition(ToDocumentPosition(start + length), QTextCursor::KeepAnchor);

    QString plain = Text().mid(start, length);
    plain.replace(QChar(0x000B), u"\r\n"_s);   // a line break pastes as one, not as a control code
    auto* mime = new QMimeData;
    QTextDocumentFragment fragment(cursor);
    if (zoom_ != 1.0) {
        // The chapter's own sizes on the clipboard, not the zoomed ones shown.
        QTextDocument unzoomed;
        QTextCursor(&unzoomed).insertFragment(fragment);
        ZoomDocument(unzoomed, 1.0);
        fragment = QTextDocumentFragment(&unzoomed);
    }
    mime->setHtml(fragment.toHtml());
    mime->setText(plain);
    QGuiApplication::clipboard()->setMimeData(mime);
}

void RichTextView::SetPageRect(int left, int top, int right, int bottom)
{
    pageRect_ = QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

void RichTextView::Print(const QString& title)
{
    PrintDocumentOnDefaultPrinter(model_.document(), pageRect_, title);
}

void RichTextView::Print(const QString& title, QPrinter& printer)
{
    PrintDocument(model_.document(), pageRect_, title, printer);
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
    SetControlColor(this, color);
}

int RichTextView::ToDocumentPosition(int textPosition) const
{
    return positionMap().toDocument(textPosition);
}

int RichTextView::FromDocumentPosition(int documentPosition) const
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

void RichTextView::SetZoom(double zoom)
{
    if (zoom == zoom_)
        return;
    zoom_ = zoom;
    if (!IsRendered())
        return;   // the next build takes it
    pushing_ = true;   // sizes only: the model keeps the chapter's own
    ZoomDocument(*document(), zoom_);
    pushing_ = false;
}

void RichTextView::keyPressEvent(QKeyEvent* event)
{
    if (const auto zoom = ZoomFromKey(*event, zoom_)) {
        SetZoom(*zoom);
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void RichTextView::wheelEvent(QWheelEvent* event)
{
    if (const auto zoom = ZoomFromWheel(*event, zoom_)) {
        SetZoom(*zoom);
        event->accept();
        return;
    }
    QTextEdit::wheelEvent(event);
}

void RichTextView::showEvent(QShowEvent* event)
{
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
    if (IsRendered())
        return;
    auto* rendered = new QTextDocument(this);
    BuildTextDocument(model_.document(), *rendered);
    if (zoom_ != 1.0)
        ZoomDocument(*rendered, zoom_);
    // QTextEdit lays a new document out when it takes it, again when it sets its wrap mode and
    // again at the viewport's width. With the wrap mode given beforehand and no page size yet,
    // the width the view sets is the only layout pass.
    QTextOption option = rendered->defaultTextOption();
    option.setWrapMode(lineWrapMode() == QTextEdit::NoWrap ? QTextOption::NoWrap : wordWrapMode());
    rendered->setDefaultTextOption(option);
    rendered->setPageSize(QSizeF(0, 0));
    pushing_ = true;
    setDocument(rendered);
    pushing_ = false;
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
}

void RichTextView::pushSelection()
{
    if (!IsRendered())
        return;
    const int start = SelStart();
    QTextCursor cursor(document());
    cursor.setPosition(ToDocumentPosition(start));
    cursor.setPosition(ToDocumentPosition(start + SelLength()), QTextCursor::KeepAnchor);
    pushing_ = true;
    setTextCursor(cursor);
    pushing_ = false;
}

void RichTextView::pullSelection()
{
    if (pushing_ || !IsRendered())
        return;
    const QTextCursor cursor = textCursor();
    const int from = FromDocumentPosition(cursor.selectionStart());
    const int to = FromDocumentPosition(cursor.selectionEnd());
    model_.setSelStart(from);
    model_.setSelLength(to - from);
}

// Only a view made writable is edited by the user; the model then takes the edited content, so
// text, finding and printing stay those of what is shown.
void RichTextView::documentEdited()
{
    if (pushing_ || !IsRendered())
        return;
    model_.setDocument(ReadTextDocument(*document()));
    builtRevision_ = model_.revision();
    pullSelection();
}

void RichTextView::paintEvent(QPaintEvent* event)
{
    AlignJustifiedRightToLeftLines(*this, event->rect());
    if (!hideSelection_ || hasFocus() || !textCursor().hasSelection()) {
        QTextEdit::paintEvent(event);
        return;
    }
    // Without the focus a hidden selection is not drawn: paint the text alone.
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
    document()->documentLayout()->draw(&painter, context);
}

void RichTextView::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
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
