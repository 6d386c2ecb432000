#include "toolkit/Dialogs.h"

#include "toolkit/MessageAccessible.h"
#include "toolkit/Platform.h"
#include "toolkit/Title.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <cstdio>

namespace qunut {
namespace {

// Centred on the whole screen rather than over a window, as the original boxes are.
class CentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        centre();
        // A screen reader reads the message out as it comes up.
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }

    // Only once the window manager has framed the box does the frame have a size, which Qt
    // learns without an event of its own, and mutter places a dialog over its transient parent
    // whatever the box asked for: centred again once active, and whenever the frame is seen to
    // have changed. A drag by the user keeps the frame's size, so the box stays where it goes.
    bool event(QEvent* event) override
    {
        const bool handled = QMessageBox::event(event);
        const QEvent::Type type = event->type();
        const bool first = type == QEvent::WindowActivate && !activated;
        const bool seen = type == QEvent::Move || type == QEvent::Resize || type == QEvent::Paint
                          || type == QEvent::WindowActivate;
        if (first || (seen && frameGeometry().size() != framed)) {
            activated = activated || first;
            centre();
        }
        return handled;
    }

private:
    void centre()
    {
        QScreen* target = screen() ? screen() : QGuiApplication::primaryScreen();
        if (!target)
            return;
        const QRect desk = target->geometry();
        framed = frameGeometry().size();
        // move() places the frame's top left corner.
        move(desk.x() + qMax(0, (desk.width() - framed.width()) / 2),
             desk.y() + qMax(0, (desk.height() - framed.height()) / 2));
    }

    QSize framed;
    bool activated = false;
};

void runBox(QMessageBox::Icon icon, const QString& text)
{
    installMessageAccessible();
    CentredMessageBox box;
    box.setIcon(icon);
    box.setWindowTitle(applicationTitle());
    box.setAccessibleName(messageBoxName(icon == QMessageBox::Critical));
    // Found by its role, as the forms are by theirs.
    box.setWindowRole(QStringLiteral("message"));
    // Above the stay-on-top windows, which would otherwise hide it.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setText(text);
    // QMessageBox wraps the text at words once it is wider than the box may grow.
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    // The book keeps its one taskbar entry: the box is one of its windows, not one of its own.
    box.winId();
    setTaskbarListed(box.windowHandle(), false);
    // The book's windows are not transient for one another (one taskbar entry), so the window
    // manager need not give the keyboard back to the window the box came up over.
    const QPointer<QWidget> before = QApplication::activeWindow();
    box.exec();
    if (QWidget* w = before.data(); w && !w->isHidden()) {
        w->raise();
        w->activateWindow();
    }
}

} // namespace

void ShowMessage(const QString& text)
{
    runBox(QMessageBox::NoIcon, text);
}

void showErrorReport(const QString& text)
{
    const QString shown = errorReportText(text);
    // Also on standard error, where a terminal or a desktop session's log keeps it.
    std::fprintf(stderr, "%s: %s\n", applicationTitle().toLocal8Bit().constData(),
                 shown.toLocal8Bit().constData());
    runBox(QMessageBox::Critical, shown);
}

QString errorReportText(const QString& text)
{
    if (text.endsWith(QLatin1Char('.')))
        return text;
    return text + QLatin1Char('.');
}

} // namespace qunut
