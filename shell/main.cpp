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
#include "toolkit/Timer.h"

Tmainf* mainf = nullptr;

using namespace qunut;

namespace {

Hotspot* makeHotspot(Tmainf* form, const char* name, const QRect& rect, const QString& says)
{
    auto* h = new Hotspot(form, rect, says);
    h->setObjectName(QLatin1String(name));
    h->OnMouseMove = [form] { form->Label4MouseMove(); };
    h->OnMouseLeave = [form] { form->Label4MouseLeave(); };
    return h;
}

} // namespace

Tmainf::Tmainf()
    : Form(QStringLiteral("mainf"))
{
    SetFormStyle(fsStayOnTop);
    setFixedSize(640, 480);

    Image1 = new Picture(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->move(0, 0);
    Image1->LoadJpeg(content::OpenStoredItem(content::TypePicture, QStringLiteral("mainf")).bytes(),
                     QStringLiteral("mainf"));

    Label4 = makeHotspot(this, "Label4", QRect(496, 56, 129, 49), QStringLiteral("الفهرس"));
    Label5 = makeHotspot(this, "Label5", QRect(496, 136, 129, 49), QStringLiteral("بحث"));
    Label6 = makeHotspot(this, "Label6", QRect(496, 216, 129, 49), QStringLiteral("نبذة عن حياة الشيخ"));
    Label7 = makeHotspot(this, "Label7", QRect(496, 296, 129, 49), QStringLiteral("التعريف بالمؤسسة"));
    Label8 = makeHotspot(this, "Label8", QRect(496, 376, 129, 49), QStringLiteral("بيان بمؤلفات الشيخ"));
    Label9 = makeHotspot(this, "Label9", QRect(604, 5, 33, 25), QStringLiteral("إغلاق"));
    Label10 = makeHotspot(this, "Label10", QRect(570, 6, 33, 25), QStringLiteral("تصغير"));
    Label11 = makeHotspot(this, "Label11", QRect(553, 456, 73, 25), QStringLiteral("خروج"));

    Label4->OnClick = [this] { Button1Click(); };
    Label5->OnClick = [this] { Button2Click(); };
    Label6->OnClick = [this] { Button3Click(); };
    Label7->OnClick = [this] { Button6Click(); };
    Label8->OnClick = [this] { Button5Click(); };
    Label9->OnClick = [this] { Label9Click(); };
    Label10->OnClick = [this] { Label10Click(); };
    Label11->OnClick = [this] { Label9Click(); };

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
