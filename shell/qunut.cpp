#include "content/ScratchFolder.h"
#include "shell/Program.h"
#include "toolkit/Application.h"
#include "toolkit/Platform.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (!qunut::choosePlatform()) {
        // Qt would abort with a core dump and a page about plugins; one line says it all.
        const QString title = qunut::titleFromExecutable(QString::fromLocal8Bit(argc > 0 ? argv[0] : "qunut"));
        std::fprintf(stderr, "%s\n", qunut::noDisplayMessage(title).toLocal8Bit().constData());
        return 1;
    }
    qunut::content::ignoreFileSizeSignal();
    QApplication app(argc, argv);
    qunut::endPlatformProbe();
    // Ties the windows to the desktop entry, so the taskbar shows the book's one entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("qunut"));
    qunut::shell::StartProgram();
    qunut::shell::RunProgram();
    qunut::shell::EndProgram();
    return 0;
}
