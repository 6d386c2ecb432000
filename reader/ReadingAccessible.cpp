#include "reader/ReadingAccessible.h"

#include "reader/ReadingView.h"

#include <QAccessibleWidget>

namespace qunut {

namespace {

class ReadingAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ReadingAccessible(ReadingView* view) : QAccessibleWidget(view, QAccessible::Document) {}

    ReadingView* view() const { return static_cast<ReadingView*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override
    {
        switch (type) {
        case QAccessible::Name: return view()->title();
        case QAccessible::Description: return view()->pageStatus();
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
        return view()->pageText().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(view()->pageText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = std::max(offset, characterCount());
        return {};
    }
};

QAccessibleInterface* readingFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("qunut::ReadingView") && object && object->isWidgetType())
        return new ReadingAccessible(static_cast<ReadingView*>(object));
    return nullptr;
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
