#include "content/ScratchFolder.h"
#include "core/Platform.h"
#include "shell/Program.h"

#include <QApplication>

int main(int argc, char** argv)
{
    qunut::choosePlatform();
    qunut::content::ignoreFileSizeSignal();
    QApplication app(argc, argv);
    // Ties the windows to the desktop entry, so the taskbar shows the book's one entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("qunut"));
    qunut::shell::StartProgram();
    qunut::shell::RunProgram();
    qunut::shell::EndProgram();
    return 0;
}
