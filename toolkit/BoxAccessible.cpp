#include "toolkit/BoxAccessible.h"

#include <QLineEdit>
#include <QTextLayout>
#include <QVariant>

#include <algorithm>

namespace qunut {

namespace {

QAccessibleInterface* boxAccessible(const QString& className, QObject* object)
{
    if (className == u"QLineEdit" && object && object->isWidgetType())
        return new BoxAccessible(static_cast<QLineEdit*>(object));
    return nullptr;
}

} // namespace

void installBoxAccessible()
{
    static const bool installed = [] {
        QAccessible::installFactory(boxAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

BoxAccessible::BoxAccessible(QLineEdit* box) : QAccessibleWidget(box, QAccessible::EditableText)
{
}

QLineEdit* BoxAccessible::box() const
{
    return static_cast<QLineEdit*>(widget());
}

void* BoxAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State BoxAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = !box()->isReadOnly();
    state.readOnly = box()->isReadOnly();
    state.selectableText = true;
    state.focusable = box()->focusPolicy() != Qt::NoFocus;
    return state;
}

QString BoxAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return box()->text();
    return QAccessibleWidget::text(t);
}

void BoxAccessible::setText(QAccessible::Text t, const QString& text)
{
    if (t != QAccessible::Value) {
        QAccessibleWidget::setText(t, text);
        return;
    }
    box()->setText(text);
}

QString BoxAccessible::wholeText() const
{
    return box()->text();
}

int BoxAccessible::cursorPosition() const
{
    return box()->cursorPosition();
}

void BoxAccessible::setCursorPosition(int position)
{
    box()->setCursorPosition(std::clamp(position, 0, characterCount()));
}

int BoxAccessible::selectionCount() const
{
    return box()->hasSelectedText() ? 1 : 0;
}

void BoxAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
    if (selectionIndex != 0 || !box()->hasSelectedText())
        return;
    *startOffset = box()->selectionStart();
    *endOffset = *startOffset + box()->selectionLength();
}

void BoxAccessible::addSelection(int startOffset, int endOffset)
{
    // The box holds one selection.
    setSelection(0, startOffset, endOffset);
}

void BoxAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        box()->deselect();
}

void BoxAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    const int count = characterCount();
    const int from = std::clamp(std::min(startOffset, endOffset), 0, count);
    const int to = std::clamp(std::max(startOffset, endOffset), 0, count);
    box()->setSelection(from, to - from);
}

QRect BoxAccessible::characterRect(int offset) const
{
    const QString all = wholeText();
    if (offset < 0 || offset >= all.size())
        return {};
    // The box's own layout is private: the caret's place on screen anchors a layout of the
    // same text in the same font.
    QTextLayout layout(all, box()->font());
    QTextOption option;
    option.setTextDirection(box()->layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return {};
    const qreal caretX = line.cursorToX(box()->cursorPosition());
    const QRect caret = box()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const qreal shift = caret.center().x() - caretX;
    const qreal x1 = line.cursorToX(offset, QTextLine::Leading);
    const qreal x2 = line.cursorToX(offset + 1, QTextLine::Leading);
    const QRect local(int(std::min(x1, x2) + shift), caret.top(), std::max(1, int(std::abs(x2 - x1))),
                      caret.height());
    return {box()->mapToGlobal(local.topLeft()), local.size()};
}

int BoxAccessible::offsetAtPoint(const QPoint& point) const
{
    const QPoint local = box()->mapFromGlobal(point);
    if (!box()->rect().contains(local))
        return -1;
    return box()->cursorPositionAt(local);
}

void BoxAccessible::scrollToSubstring(int startIndex, int)
{
    // The box scrolls to show its caret.
    setCursorPosition(startIndex);
}

void BoxAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void BoxAccessible::insertText(int offset, const QString& text)
{
    replaceText(offset, offset, text);
}

void BoxAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    if (box()->isReadOnly())
        return;
    QString all = wholeText();
    const int from = std::clamp(std::min(startOffset, endOffset), 0, int(all.size()));
    const int to = std::clamp(std::max(startOffset, endOffset), 0, int(all.size()));
    all.replace(from, to - from, text);
    box()->setText(all);
    box()->setCursorPosition(from + int(text.size()));
}

} // namespace qunut
