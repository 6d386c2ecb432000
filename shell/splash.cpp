#include "shell/splash.h"

#include "content/Catalogue.h"
#include "content/StoredItem.h"
#include "shell/main.h"
#include "toolkit/Application.h"
#include "toolkit/Picture.h"
#include "toolkit/Timer.h"

Tsplashf* splashf = nullptr;

using namespace qunut;

Tsplashf::Tsplashf() : Form(QStringLiteral("splashf"))
{
    setFixedSize(552, 316);
    // Announced by the book's title, which its picture draws.
    setAccessibleName(QStringLiteral("شرح دعاء القنوت"));

    Image1 = new Picture(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->move(0, 0);
    // Painted as soon as it exists: decoded once, for that first paint.
    Image1->loadJpeg(content::OpenStoredItem(content::TypePicture, QStringLiteral("splashf")).bytes(),
                     QStringLiteral("splashf"), true);
    Image1->OnClick = [this] { Image1Click(); };

    Timer1 = new Timer(this, 3000, false);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->OnTimer = [this] { Timer1Timer(); };
    Timer2 = new Timer(this, 1500, false);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->OnTimer = [this] { Timer2Timer(); };

    OnShow = [this] { FormShow(); };
    // The splash has no close hotspot; Esc is a click on its picture.
    OnEscape = [this] { Image1Click(); };
}

void Tsplashf::FormShow()
{
    ExitArmed = false;
    Timer1->SetEnabled(true);
}

void Tsplashf::Timer1Timer()
{
    // A start held past the tick while the splash first paints (stopped, or a starved machine)
    // gets here before the menu exists: the next tick opens it.
    if (!mainf)
        return;
    // The timer keeps running: the menu's own 100-ms tick stops it.
    mainf->Timer1->SetEnabled(true);
    mainf->ShowModal();
}

void Tsplashf::Image1Click()
{
    if (ExitArmed) {
        Application::Terminate();
        return;
    }
    Timer1->SetEnabled(false);
    mainf->ShowModal();
}

void Tsplashf::Timer2Timer()
{
    Timer2->SetEnabled(false);
    Application::Terminate();
}
