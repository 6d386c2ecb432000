#include "content/ScratchFolder.h"
#include "core/Platform.h"
#include "shell/Program.h"
#include "shell/SingleInstance.h"
#include "toolkit/Application.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <tuple>

namespace {

QtMessageHandler qtHandler = nullptr;
QList<std::tuple<QtMsgType, QString, QString>> heldMessages;

// Qt gives up inside QApplication's constructor with a fatal message and an abort when no
// platform plugin can reach a display; the book says so in one line and ends with status 1
// instead. What Qt says while it tries is held back, and passed on once the display is open.
void endWithoutDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fputs("qunut needs a graphical desktop session: no display could be opened\n", stderr);
        std::_Exit(1);
    }
    heldMessages.append({type, QString::fromUtf8(context.category), message});
}

void passHeldMessages()
{
    qInstallMessageHandler(qtHandler);
    for (const auto& [type, category, message] : heldMessages) {
        const QByteArray name = category.toUtf8();
        const QMessageLogContext context(nullptr, 0, nullptr, name.constData());
        qtHandler(type, context, message);
    }
    heldMessages.clear();
}

} // namespace

int main(int argc, char** argv)
{
    qunut::choosePlatform();
    qunut::content::ignoreFileSizeSignal();
    // One book per user: a later start brings the running one to the front and ends, before it
    // has opened the display.
    using qunut::shell::SingleInstance;
    SingleInstance instance(SingleInstance::defaultFolder());
    switch (instance.start()) {
    case SingleInstance::Start::HandedOver:
        return 0;
    case SingleInstance::Start::NoAnswer:
        std::fputs("qunut: the book is running already but does not answer\n", stderr);
        return 1;
    case SingleInstance::Start::First:
    case SingleInstance::Start::Alone:
        break;
    }
    qtHandler = qInstallMessageHandler(endWithoutDisplay);
    QApplication app(argc, argv);
    passHeldMessages();
    // Ties the windows to the desktop entry, so the taskbar shows the book's one entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("qunut"));
    instance.serve([] { qunut::Application::BringToFront(); });
    qunut::shell::StartProgram();
    qunut::shell::RunProgram();
    qunut::shell::EndProgram();
    instance.stop();
    return 0;
}
