#include "core/Platform.h"

#include <QtGlobal>

namespace qunut {

QByteArray platformFor(const QByteArray& qpaPlatform, const QByteArray& display)
{
    if (!qpaPlatform.isEmpty() || display.isEmpty())
        return {};
    // Qt tries the list in order: an X display that cannot be reached leaves Wayland.
    return QByteArrayLiteral("xcb;wayland");
}

void choosePlatform()
{
    const QByteArray platform =
        platformFor(qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"));
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
}

} // namespace qunut
