/*
 * Answers assistive technology in reading offsets, which part from document positions where a
 * table's cells are stored reversed. The overrides ask the view each time and store nothing here,
 * so text, length and conversions rest on the same ReadingOrder. Qt creates these objects through
 * the factory that installPageAccessible registers.
 */
#include "pages/PageAccessible.h"

#include "pages/HtmlView.h"

#include <QTextCursor>

namespace qunut {

namespace {

QAccessibleInterface* pageAccessible(const QString& className, QObject* object)
{
    // Qt also tries the names of base classes, so a subclass of HtmlView matches too; the cast
    // relies on this name.
    if (className == u"qunut::HtmlView" && object && object->isWidgetType())
        return new PageAccessible(static_cast<HtmlView*>(object));
    // Null lets Qt go on to its other factories.
    return nullptr;
}

} // namespace

void installPageAccessible()
{
    // The static's initializer runs once, so repeated calls do not register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(pageAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

// A document a screen reader walks with its caret, line by line.
PageAccessible::PageAccessible(HtmlView* view) : DocumentAccessible(view, QAccessible::Document)
{
}

HtmlView* PageAccessible::page() const
{
    // The downcast holds because the constructor takes only an HtmlView.
    return static_cast<HtmlView*>(view());
}

QString PageAccessible::wholeText() const
{
    return page()->readingOrder().text();
}

int PageAccessible::characterCount() const
{
    return page()->readingOrder().size();
}

int PageAccessible::toPosition(int offset) const
{
    return page()->readingOrder().toPosition(offset);
}

int PageAccessible::toOffset(int position) const
{
    return page()->readingOrder().toOffset(position);
}

std::pair<int, int> PageAccessible::offsetsOf(int from, int to) const
{
    return page()->readingOrder().offsetsOf(from, to);
}

void PageAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
    const QTextCursor cursor = page()->textCursor();
    // A text cursor has one selection, index 0; any other index, or a bare caret, leaves both
    // offsets 0.
    if (selectionIndex != 0 || !cursor.hasSelection())
        return;
    // A selection of table cells covers the cells, read in their order.
    std::tie(*startOffset, *endOffset) = page()->readingOffsets(cursor);
}

} // namespace qunut
