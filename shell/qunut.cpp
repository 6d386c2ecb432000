#include "content/ScratchFolder.h"
#include "shell/Program.h"
#include "shell/SingleInstance.h"
#include "toolkit/Application.h"
#include "toolkit/Platform.h"

#include <QApplication>

#include <cstdio>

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
    QApplication app(argc, argv);
    // Ties the windows to the desktop entry, so the taskbar shows the book's one entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("qunut"));
    instance.serve([] { qunut::Application::BringToFront(); });
    qunut::shell::StartProgram();
    qunut::shell::RunProgram();
    qunut::shell::EndProgram();
    instance.stop();
    return 0;
}
