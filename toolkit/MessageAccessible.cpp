/*
 * Gives assistive technology an object of our own for the text labels of a QMessageBox. After
 * installMessageAccessible() registers the factory, Qt offers it objects that need an interface,
 * and a null answer leaves them to other factories. The object keeps no copy of the text: both its
 * name and its text interface read the label at each call.
 */
#include "toolkit/MessageAccessible.h"

#include <QLabel>
#include <QMessageBox>

namespace qunut {

namespace {

QAccessibleInterface* messageAccessible(const QString& className, QObject* object)
{
    // The box's text; its icon and the labels of other windows keep Qt's interface.
    if (className != u"QLabel" || !object || !qobject_cast<QMessageBox*>(object->parent())
        || (object->objectName() != u"qt_msgbox_label"
            && object->objectName() != u"qt_msgbox_informativelabel"))
        return nullptr;
    return new MessageAccessible(static_cast<QLabel*>(object));
}

} // namespace

void installMessageAccessible()
{
    static const bool installed = [] {
        QAccessible::installFactory(messageAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

QString messageBoxName(bool errorReport)
{
    return errorReport ? QStringLiteral("رسالة خطأ") : QStringLiteral("رسالة");
}

MessageAccessible::MessageAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText)
{
}

const QLabel* MessageAccessible::label() const
{
    return static_cast<const QLabel*>(object());
}

void* MessageAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The caller casts the void pointer straight back to the text interface, so it must point at
    // that base, whose address differs from this object's start.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString MessageAccessible::text(QAccessible::Text t) const
{
    // A name set with setAccessibleName() wins over the label's text.
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
        return wholeText();
    return QAccessibleWidget::text(t);
}

QString MessageAccessible::wholeText() const
{
    return label()->text();
}

void MessageAccessible::selection(int, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
}

} // namespace qunut
