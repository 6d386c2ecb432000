#include "toolkit/DocumentAccessible.h"

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>

namespace qunut {

namespace {

QHash<QString, QAccessible::Role>& documentClasses()
{
    static QHash<QString, QAccessible::Role> classes;
    return classes;
}

QAccessibleInterface* documentAccessible(const QString& className, QObject* object)
{
    const auto found = documentClasses().constFind(className);
    if (found == documentClasses().constEnd() || !object || !object->isWidgetType())
        return nullptr;
    return new DocumentAccessible(static_cast<QTextEdit*>(object), *found);
}

QString colourName(const QColor& colour)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

QString alignmentName(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignJustify)
        return QStringLiteral("justify");
    if (alignment & Qt::AlignHCenter)
        return QStringLiteral("center");
    if (alignment & Qt::AlignLeft)
        return QStringLiteral("left");
    if (alignment & Qt::AlignRight)
        return QStringLiteral("right");
    return {};
}

} // namespace

void installDocumentAccessible(const char* className, QAccessible::Role role)
{
    static const bool installed = [] {
        QAccessible::installFactory(documentAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    documentClasses().insert(QString::fromLatin1(className), role);
}

DocumentAccessible::DocumentAccessible(QTextEdit* view, QAccessible::Role role)
    : QAccessibleWidget(view, role)
{
}

QTextEdit* DocumentAccessible::view() const
{
    return static_cast<QTextEdit*>(widget());
}

void* DocumentAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State DocumentAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = view()->isReadOnly();
    state.editable = !view()->isReadOnly();
    state.selectableText = true;
    state.multiLine = true;
    state.focusable = view()->focusPolicy() != Qt::NoFocus;
    return state;
}

QString DocumentAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return wholeText();
    return QAccessibleWidget::text(t);
}

QString DocumentAccessible::wholeText() const
{
    // One character per position: paragraph, cell and table marks read as line breaks.
    QString all = view()->document()->toRawText();
    for (QChar& c : all) {
        const char16_t u = c.unicode();
        if (u == QChar::ParagraphSeparator || u == QChar::LineSeparator || u == 0xfdd0 || u == 0xfdd1)
            c = u'\n';
        else if (u == QChar::Nbsp)
            c = u' ';
    }
    return all;
}

int DocumentAccessible::toPosition(int offset) const
{
    return offset;
}

int DocumentAccessible::toOffset(int position) const
{
    return std::clamp(position, 0, characterCount());
}

std::pair<int, int> DocumentAccessible::offsetsOf(int from, int to) const
{
    return {toOffset(from), toOffset(std::max(from, to))};
}

int DocumentAccessible::cursorPosition() const
{
    return toOffset(view()->textCursor().position());
}

void DocumentAccessible::setCursorPosition(int position)
{
    QTextCursor cursor = view()->textCursor();
    cursor.setPosition(toPosition(std::clamp(position, 0, characterCount())));
    view()->setTextCursor(cursor);
}

int DocumentAccessible::selectionCount() const
{
    return view()->textCursor().hasSelection() ? 1 : 0;
}

void DocumentAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
    const QTextCursor cursor = view()->textCursor();
    if (selectionIndex != 0 || !cursor.hasSelection())
        return;
    std::tie(*startOffset, *endOffset) = offsetsOf(cursor.selectionStart(), cursor.selectionEnd());
}

void DocumentAccessible::addSelection(int startOffset, int endOffset)
{
    // The view holds one selection.
    setSelection(0, startOffset, endOffset);
}

void DocumentAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex != 0)
        return;
    QTextCursor cursor = view()->textCursor();
    cursor.clearSelection();
    view()->setTextCursor(cursor);
}

void DocumentAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    const int count = characterCount();
    const int from = std::clamp(std::min(startOffset, endOffset), 0, count);
    const int to = std::clamp(std::max(startOffset, endOffset), 0, count);
    QTextCursor cursor(view()->document());
    cursor.setPosition(toPosition(from));
    // After the last character read, wherever the document keeps it.
    if (to > from)
        cursor.setPosition(toPosition(to - 1) + 1, QTextCursor::KeepAnchor);
    view()->setTextCursor(cursor);
}

std::pair<int, int> DocumentAccessible::itemAt(int offset, QAccessible::TextBoundaryType boundaryType) const
{
    const int count = characterCount();
    if (boundaryType == QAccessible::NoBoundary)
        return {0, count};
    const int position = toPosition(offset);
    const QTextBlock block = view()->document()->findBlock(position);
    // A block lies within one cell, so it is read in one piece, its mark at its end.
    const int first = toOffset(block.position());
    const int last = std::min(first + block.length(), count);
    switch (boundaryType) {
    case QAccessible::LineBoundary: {
        const QTextLayout* layout = block.layout();
        const QTextLine line =
            layout ? layout->lineForTextPosition(position - block.position()) : QTextLine();
        if (!line.isValid())
            return {first, last};
        const int start = first + line.textStart();
        const bool lastLine = line.lineNumber() == layout->lineCount() - 1;
        return {start, lastLine ? last : start + line.textLength()};
    }
    case QAccessible::ParagraphBoundary: return {first, last};
    case QAccessible::CharBoundary:
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary: {
        const auto [start, end] = textItemAt(text(first, last), offset - first, boundaryType);
        return {first + start, first + end};
    }
    case QAccessible::NoBoundary: break;
    }
    return {0, count};
}

QRectF DocumentAccessible::characterBox(int position) const
{
    QTextDocument* doc = view()->document();
    const QTextBlock block = doc->findBlock(position);
    const QTextLayout* layout = block.layout();
    if (!block.isValid() || !layout)
        return {};
    int lead = position - block.position();
    int trail = lead;
    const QTextLine line = layout->lineForTextPosition(lead);
    if (!line.isValid())
        return {};
    // The layout's origin, as the view's cursorRect takes it.
    const QPointF origin = doc->documentLayout()->blockBoundingRect(block).topLeft();
    const qreal x1 = line.cursorToX(&lead, QTextLine::Leading);
    qreal x2 = line.cursorToX(&trail, QTextLine::Trailing);
    // Letters drawn as one glyph (lam-alef) each get their share, where the caret stops
    // between them.
    if (lead + 1 < line.textStart() + line.textLength()) {
        const qreal next = line.cursorToX(lead + 1);
        if (std::min(x1, x2) <= next && next <= std::max(x1, x2) && next != x1)
            x2 = next;
    }
    return {origin.x() + std::min(x1, x2), origin.y() + line.y(), std::abs(x2 - x1), line.height()};
}

QPointF DocumentAccessible::scrolled() const
{
    const QScrollBar* h = view()->horizontalScrollBar();
    const QScrollBar* v = view()->verticalScrollBar();
    // A right-to-left scroll area counts its horizontal offset from the right.
    const int x = view()->isRightToLeft() ? h->maximum() - h->value() : h->value();
    return {qreal(x), qreal(v->value())};
}

QRect DocumentAccessible::characterRect(int offset) const
{
    if (offset < 0 || offset >= characterCount())
        return {};
    const QRectF box = characterBox(toPosition(offset));
    if (box.isNull())
        return {};
    const QRect local = box.translated(-scrolled()).toRect();
    return {view()->viewport()->mapToGlobal(local.topLeft()), local.size()};
}

int DocumentAccessible::offsetAtPoint(const QPoint& point) const
{
    const QPointF at = QPointF(view()->viewport()->mapFromGlobal(point)) + scrolled();
    const int hit = view()->document()->documentLayout()->hitTest(at, Qt::ExactHit);
    if (hit < 0)
        return -1;
    // The hit is a caret place near the point, which inside a ligature may be a letter or two
    // away: the character is the one of its line whose box holds the point.
    const QTextBlock block = view()->document()->findBlock(hit);
    const QTextLine line =
        block.layout() ? block.layout()->lineForTextPosition(hit - block.position()) : QTextLine();
    if (line.isValid()) {
        const int first = block.position() + line.textStart();
        for (int position = first; position < first + line.textLength(); ++position) {
            if (characterBox(position).contains(at))
                return toOffset(position);
        }
    }
    return toOffset(std::min(hit, std::max(characterCount() - 1, 0)));
}

void DocumentAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    const int count = characterCount();
    if (count == 0)
        return;
    const int first = std::clamp(std::min(startIndex, endIndex), 0, count - 1);
    const int last = std::clamp(std::max(startIndex, endIndex) - 1, first, count - 1);
    const QRectF box = characterBox(toPosition(first)) | characterBox(toPosition(last));
    if (box.isNull())
        return;
    QScrollBar* bar = view()->verticalScrollBar();
    const int height = view()->viewport()->height();
    if (box.top() < bar->value())
        bar->setValue(int(box.top()));
    else if (box.bottom() > bar->value() + height)
        bar->setValue(int(std::min(box.top(), box.bottom() - height)));
}

QString DocumentAccessible::runAt(int offset, int* startOffset, int* endOffset) const
{
    const QTextDocument* doc = view()->document();
    const int position = toPosition(offset);
    const QTextBlock block = doc->findBlock(position);
    // The run of one format around the character; a block's mark takes the block's format.
    QTextCharFormat format = block.charFormat();
    int from = position;
    int to = position + 1;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().contains(position)) {
            format = it.fragment().charFormat();
            from = it.fragment().position();
            to = from + it.fragment().length();
            break;
        }
    }
    std::tie(*startOffset, *endOffset) = offsetsOf(from, to);
    // Never an empty run: the reader would drop the character.
    if (*endOffset <= offset) {
        *startOffset = offset;
        *endOffset = offset + 1;
    }

    const QFont font = format.font().resolve(doc->defaultFont());
    QString family = font.families().value(0, font.family());
    family.remove(u';').remove(u':').remove(u'"');
    QStringList attributes;
    attributes << QStringLiteral("font-family:\"%1\"").arg(family);
    if (font.pointSizeF() > 0)
        attributes << QStringLiteral("font-size:%1pt").arg(qRound(font.pointSizeF()));
    attributes << QStringLiteral("font-weight:%1").arg(font.weight() > QFont::Normal ? u"bold" : u"normal");
    attributes << QStringLiteral("font-style:%1").arg(font.italic() ? u"italic" : u"normal");
    if (font.underline() || format.fontUnderline())
        attributes << QStringLiteral("text-underline-style:solid");
    if (format.foreground().style() == Qt::SolidPattern)
        attributes << QStringLiteral("color:%1").arg(colourName(format.foreground().color()));
    if (format.background().style() == Qt::SolidPattern)
        attributes << QStringLiteral("background-color:%1").arg(colourName(format.background().color()));
    const QString alignment = alignmentName(block.blockFormat().alignment());
    if (!alignment.isEmpty())
        attributes << QStringLiteral("text-align:%1").arg(alignment);
    if (block.textDirection() == Qt::RightToLeft)
        attributes << QStringLiteral("writing-mode:rl");
    return attributes.join(u';') + u';';
}

} // namespace qunut
