#include "toolkit/Skin.h"

#include "toolkit/Hotspot.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <iterator>

namespace qunut {
namespace {

// Qt's own light palette (Fusion's, as Qt draws it on a desktop without a theme), which the
// windows were drawn against. Written out: Fusion's standard palette follows a dark desktop.
struct RoleColours {
    QPalette::ColorRole role;
    QRgb active;
    QRgb disabled;
    QRgb inactive;
};

constexpr RoleColours LightColours[] = {
    {QPalette::WindowText, 0xff000000, 0xffbebebe, 0xff000000},
    {QPalette::Button, 0xffefefef, 0xffefefef, 0xffefefef},
    {QPalette::Light, 0xffffffff, 0xffffffff, 0xffffffff},
    {QPalette::Midlight, 0xffcacaca, 0xffcacaca, 0xffcacaca},
    {QPalette::Dark, 0xff9f9f9f, 0xffbebebe, 0xff9f9f9f},
    {QPalette::Mid, 0xffb8b8b8, 0xffb8b8b8, 0xffb8b8b8},
    {QPalette::Text, 0xff000000, 0xffbebebe, 0xff000000},
    {QPalette::BrightText, 0xffffffff, 0xffffffff, 0xffffffff},
    {QPalette::ButtonText, 0xff000000, 0xffbebebe, 0xff000000},
    {QPalette::Base, 0xffffffff, 0xffefefef, 0xffffffff},
    {QPalette::Window, 0xffefefef, 0xffefefef, 0xffefefef},
    {QPalette::Shadow, 0xff767676, 0xffb1b1b1, 0xff767676},
    {QPalette::Highlight, 0xff308cc6, 0xff919191, 0xff308cc6},
    {QPalette::HighlightedText, 0xffffffff, 0xffffffff, 0xffffffff},
    {QPalette::Link, 0xff0000ff, 0xff0000ff, 0xff0000ff},
    {QPalette::LinkVisited, 0xffff00ff, 0xffff00ff, 0xffff00ff},
    {QPalette::AlternateBase, 0xfff7f7f7, 0xfff7f7f7, 0xfff7f7f7},
    {QPalette::NoRole, 0xff000000, 0xff000000, 0xff000000},
    {QPalette::ToolTipBase, 0xffffffdc, 0xffffffdc, 0xffffffdc},
    {QPalette::ToolTipText, 0xff000000, 0xff000000, 0xff000000},
    {QPalette::PlaceholderText, 0x80000000, 0x80000000, 0x80000000},
};
static_assert(std::size(LightColours) == QPalette::NColorRoles, "a colour for every role");

// Sees the theme changes Qt delivers to every window, and once they are all through, gives the
// application the palette the style now stands for.
class PaletteFollower : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ThemeChange && !pending_) {
            pending_ = true;
            QTimer::singleShot(0, this, [this] {
                pending_ = false;
                const QPalette desktop = QApplication::style()->standardPalette();
                if (desktop != QApplication::palette())
                    QApplication::setPalette(desktop);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool pending_ = false;
};

} // namespace

QColor cream()
{
    return QColor(0xFF, 0xFF, 0xEC);
}

QPalette controlPalette(const QColor& background)
{
    // Every role of every group given, so none is taken from the window, the application or a
    // palette the desktop changes while the book runs.
    QPalette p;
    for (const RoleColours& c : LightColours) {
        p.setColor(QPalette::Active, c.role, QColor::fromRgba(c.active));
        p.setColor(QPalette::Disabled, c.role, QColor::fromRgba(c.disabled));
        p.setColor(QPalette::Inactive, c.role, QColor::fromRgba(c.inactive));
    }
    for (const auto group : {QPalette::Active, QPalette::Disabled, QPalette::Inactive})
        p.setColor(group, QPalette::Base, background);
    return p;
}

void setControlColor(QWidget* control, const QColor& color)
{
    control->setPalette(controlPalette(color));
}

void followDesktopPalette()
{
    static QPointer<PaletteFollower> follower;
    if (follower || !qApp)
        return;
    if (QApplication::palette() != QApplication::style()->standardPalette())
        return;
    follower = new PaletteFollower(qApp);
    qApp->installEventFilter(follower);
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
