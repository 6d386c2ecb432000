#include "content/ScratchFolder.h"
#include "shell/Program.h"
#include "toolkit/Platform.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler qtHandler = nullptr;

// Qt gives up inside QApplication's constructor with a fatal message and an abort when no
// platform plugin can reach a display; the book ends with its message and status 1 instead.
void endWithoutDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    qtHandler(type, context, message);
    if (type == QtFatalMsg) {
        std::fputs("qunut: no graphical display could be opened\n", stderr);
        std::_Exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    qunut::choosePlatform();
    qunut::content::ignoreFileSizeSignal();
    qtHandler = qInstallMessageHandler(endWithoutDisplay);
    QApplication app(argc, argv);
    qInstallMessageHandler(qtHandler);
    // Ties the windows to the desktop entry, so the taskbar shows the book's one entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("qunut"));
    qunut::shell::StartProgram();
    qunut::shell::RunProgram();
    qunut::shell::EndProgram();
    return 0;
}
