/*
 * Presents a page of reading to assistive technology as a read-only text document. Qt calls
 * readingFactory for an object that needs an accessible interface; a widget that is also a
 * ReadablePage gets an adapter around it. The adapter keeps no text of its own and asks the page
 * again at each query, so an answer follows the page shown at that moment. Requests to select,
 * move the caret or scroll are accepted and do nothing.
 */
#include "reader/ReadingAccessible.h"

#include "reader/ReadablePage.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace qunut {

namespace {

class ReadingAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    ReadingAccessible(QWidget* widget, const ReadablePage& page)
        : QAccessibleWidget(widget, QAccessible::Document), page_(page)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The text interface is the second base, so its address can differ from this; the cast
        // adjusts it before it becomes a void*.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override
    {
        switch (type) {
        case QAccessible::Name: return page_.title();
        case QAccessible::Description: return page_.pageStatus();
        case QAccessible::Value: return {};
        default: return QAccessibleWidget::text(type);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        return s;
    }

    // The page is read, not selected: a screen reader's caret starts at its top.
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        // The interface speaks of an end offset and mid() of a length: text(10, 25) becomes
        // mid(10, 15).
        return page_.pageText().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(page_.pageText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // The whole page is one run without attributes, so a client stepping from run to run reaches
    // the end in one step.
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = std::max(offset, characterCount());
        return {};
    }

private:
    // The widget itself, seen as its page: Qt drops the interface once the widget goes.
    const ReadablePage& page_;
};

QAccessibleInterface* readingFactory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    // A cast across to a base that QObject knows nothing of. It gives null for an ordinary widget,
    // and the nullptr returned then leaves the object to Qt's other factories.
    const auto* page = dynamic_cast<const ReadablePage*>(object);
    return page ? new ReadingAccessible(static_cast<QWidget*>(object), *page) : nullptr;
}

} // namespace

void installReadingAccessible()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(readingFactory);
}

} // namespace qunut
