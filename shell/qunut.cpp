#include "content/ScratchFolder.h"
#include "shell/Program.h"
#include "shell/SingleInstance.h"
#include "toolkit/Application.h"
#include "toolkit/Platform.h"
#include "toolkit/Skin.h"
#include "toolkit/WindowScale.h"

#include <QApplication>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <tuple>

namespace {

QtMessageHandler qtHandler = nullptr;
QList<std::tuple<QtMsgType, QString, QString>> heldMessages;
QByteArray noDisplayLine;

QByteArray noDisplayText(int argc, char** argv)
{
    const QString title = qunut::titleFromExecutable(QString::fromLocal8Bit(argc > 0 ? argv[0] : "qunut"));
    return qunut::noDisplayMessage(title).toLocal8Bit() + '\n';
}

// A platform the user chose through QT_QPA_PLATFORM, or a display that answers the probe and
// then fails Qt, still ends inside QApplication's constructor with a fatal message and an
// abort; the book says the same one line and ends with status 1 instead. What Qt says while it
// tries is held back, and passed on once the display is open.
void endWithoutDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fputs(noDisplayLine.constData(), stderr);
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

// The reader and the page viewer, the largest windows.
constexpr QSize LargestWindow(800, 600);

} // namespace

int main(int argc, char** argv)
{
    if (!qunut::choosePlatform()) {
        // Qt would abort with a core dump and a page about plugins; one line says it all.
        std::fputs(noDisplayText(argc, argv).constData(), stderr);
        return 1;
    }
    qunut::content::ignoreFileSizeSignal();
    // One book per user: a later start brings the running one to the front and ends, before it
    // has opened the display.
    using qunut::shell::SingleInstance;
    SingleInstance instance(SingleInstance::defaultFolder());
    switch (instance.start()) {
    case SingleInstance::Start::HandedOver: return 0;
    case SingleInstance::Start::NoAnswer:
        std::fputs("qunut: the book is running already but does not answer\n", stderr);
        return 1;
    case SingleInstance::Start::Alone:
        if (!instance.problem().isEmpty())
            std::fprintf(stderr, "qunut: a later start will not find this book: %s\n",
                         instance.problem().toLocal8Bit().constData());
        break;
    case SingleInstance::Start::First: break;
    }
    noDisplayLine = noDisplayText(argc, argv);
    qtHandler = qInstallMessageHandler(endWithoutDisplay);
    std::optional<QApplication> app(std::in_place, argc, argv);
    // Qt takes its scale once, as it starts; where the desktop's is too large for the screen,
    // Qt starts again at the scale that fits, before any window exists.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QByteArray given = qgetenv("QT_SCALE_FACTOR");
        if (const auto factor = qunut::scaleFactorToFit(screen->availableGeometry().size(),
                                                        screen->devicePixelRatio(), given, LargestWindow)) {
            app.reset();
            qputenv("QT_SCALE_FACTOR", *factor);
            app.emplace(argc, argv);
        }
    }
    qunut::endPlatformProbe();
    qunut::followDesktopPalette();
    passHeldMessages();
    // Ties the windows to the desktop entry, so the taskbar shows the book's one entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("qunut"));
    // From the farewell on, a later start is the book to come, not this one.
    instance.serve([] { qunut::Application::BringToFront(); }, qunut::shell::exitBegun);
    qunut::shell::startProgram();
    qunut::shell::runProgram();
    qunut::shell::endProgram();
    instance.stop();
    return 0;
}
