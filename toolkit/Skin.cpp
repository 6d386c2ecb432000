#include "toolkit/Skin.h"

#include "toolkit/Hotspot.h"

#include <QFont>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <memory>

namespace qunut {
namespace {

const QPalette& lightPalette()
{
    static const QPalette palette = [] {
        // Fusion is built into Qt Widgets, so its light palette is there under any style.
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        return fusion ? fusion->standardPalette() : QPalette(Qt::white);
    }();
    return palette;
}

} // namespace

QColor cream()
{
    return QColor(0xFF, 0xFF, 0xEC);
}

QPalette controlPalette(const QColor& background)
{
    QPalette p = lightPalette();
    // Every role given explicitly, so none is taken from the window or the application.
    for (int g = 0; g < QPalette::NColorGroups; ++g) {
        const auto group = QPalette::ColorGroup(g);
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto role = QPalette::ColorRole(r);
            p.setBrush(group, role, p.brush(group, role));
        }
        p.setColor(group, QPalette::Base, background);
    }
    return p;
}

void setControlColor(QWidget* control, const QColor& color)
{
    control->setPalette(controlPalette(color));
}

void setWindowFont(QWidget* window)
{
    QFont font(QStringLiteral("Noto Sans Arabic"));
    font.setFamilies({QStringLiteral("Noto Sans Arabic"), QStringLiteral("Noto Naskh Arabic")});
    font.setPointSize(8);
    window->setFont(font);
}

Hotspot* addHotspot(QWidget* window, const char* name, const QRect& rect, const QString& says,
                    std::function<void()> onClick, std::function<void()> onMouseMove,
                    std::function<void()> onMouseLeave)
{
    auto* h = new Hotspot(window, rect, says);
    h->setObjectName(QLatin1String(name));
    h->OnClick = std::move(onClick);
    h->OnMouseMove = std::move(onMouseMove);
    h->OnMouseLeave = std::move(onMouseLeave);
    return h;
}

} // namespace qunut
