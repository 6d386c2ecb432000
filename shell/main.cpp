#include "shell/main.h"

#include "content/Catalogue.h"
#include "content/StoredItem.h"
#include "pages/html.h"
#include "reader/book.h"
#include "search/search.h"
#include "shell/splash.h"
#include "toolkit/Application.h"
#include "toolkit/Hotspot.h"
#include "toolkit/Picture.h"
#include "toolkit/Skin.h"
#include "toolkit/Timer.h"

Tmainf* mainf = nullptr;

using namespace qunut;

Tmainf::Tmainf() : Form(QStringLiteral("mainf"))
{
    SetFormStyle(fsStayOnTop);
    setFixedSize(640, 480);
    // Announced by the caption its picture draws at the top.
    setAccessibleName(QStringLiteral("القائمة الرئيسية"));

    Image1 = new Picture(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->move(0, 0);
    Image1->loadJpeg(content::OpenStoredItem(content::TypePicture, QStringLiteral("mainf")).bytes(),
                     QStringLiteral("mainf"));

    const auto hand = [this] { Label4MouseMove(); };
    const auto arrow = [this] { Label4MouseLeave(); };
    Label4 = addHotspot(
        this, "Label4", QRect(496, 56, 129, 49), QStringLiteral("الفهرس"), [this] { Button1Click(); }, hand,
        arrow);
    Label5 = addHotspot(
        this, "Label5", QRect(496, 136, 129, 49), QStringLiteral("بحث"), [this] { Button2Click(); }, hand,
        arrow);
    Label6 = addHotspot(
        this, "Label6", QRect(496, 216, 129, 49), QStringLiteral("نبذة عن حياة الشيخ"),
        [this] { Button3Click(); }, hand, arrow);
    Label7 = addHotspot(
        this, "Label7", QRect(496, 296, 129, 49), QStringLiteral("التعريف بالمؤسسة"),
        [this] { Button6Click(); }, hand, arrow);
    Label8 = addHotspot(
        this, "Label8", QRect(496, 376, 129, 49), QStringLiteral("بيان بمؤلفات الشيخ"),
        [this] { Button5Click(); }, hand, arrow);
    Label9 = addHotspot(
        this, "Label9", QRect(604, 5, 33, 25), QStringLiteral("إغلاق"), [this] { Label9Click(); }, hand,
        arrow);
    Label10 = addHotspot(
        this, "Label10", QRect(570, 6, 33, 25), QStringLiteral("تصغير"), [this] { Label10Click(); }, hand,
        arrow);
    Label11 = addHotspot(
        this, "Label11", QRect(553, 456, 73, 25), QStringLiteral("خروج"), [this] { Label9Click(); }, hand,
        arrow);
    // For the keyboard: the first command has the focus, and Esc is the exit.
    SetActiveControl(Label4);
    OnEscape = [this] { Label9Click(); };

    Timer1 = new Timer(this, 100, false);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->OnTimer = [this] { Timer1Timer(); };

    OnClose = [this](CloseAction& action) { FormClose(action); };
}

void Tmainf::Button1Click()
{
    bookf->ShowModal();
}

void Tmainf::Button2Click()
{
    searchf->ShowModal();
}

void Tmainf::Button3Click()
{
    OpenPage(1);
}

void Tmainf::Button6Click()
{
    OpenPage(2);
}

void Tmainf::Button5Click()
{
    OpenPage(3);
}

void Tmainf::Label9Click()
{
    splashf->ExitArmed = true;
    Close();
}

void Tmainf::Label10Click()
{
    Application::Minimize();
}

void Tmainf::Label4MouseMove()
{
    SetCursor(crHandPoint);
}

void Tmainf::Label4MouseLeave()
{
    SetCursor(crDefault);
}

void Tmainf::Timer1Timer()
{
    splashf->Hide();
    splashf->Timer1->SetEnabled(false);
    Timer1->SetEnabled(false);
}

void Tmainf::FormClose(CloseAction&)
{
    splashf->Show();
    splashf->ExitArmed = true;
    splashf->Timer2->SetEnabled(true);
}
