#include "pages/html.h"

#include "content/Catalogue.h"
#include "content/StoredItem.h"
#include "core/Memory.h"
#include "pages/HtmlView.h"
#include "toolkit/Application.h"
#include "toolkit/Hotspot.h"
#include "toolkit/Picture.h"

Thtmlf* htmlf = nullptr;

using namespace qunut;

Thtmlf::Thtmlf()
    : Form(QStringLiteral("htmlf"))
{
    SetFormStyle(fsStayOnTop);
    setFixedSize(792, 566);
    setLayoutDirection(Qt::RightToLeft);

    // The picture lies under everything else, so it is made first.
    Image1 = new Picture(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->move(0, 0);
    Image1->SetStretch(true);
    Image1->LoadJpeg(content::OpenStoredItem(content::TypePicture, QStringLiteral("htmlf")).bytes(),
                     QStringLiteral("htmlf"));

    Label1 = new Hotspot(this, QRect(761, 4, 33, 29), QStringLiteral("إغلاق"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new Hotspot(this, QRect(727, 4, 33, 28), QStringLiteral("تصغير"));
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3 = new Hotspot(this, QRect(700, 565, 57, 28), QStringLiteral("عودة"));
    Label3->setObjectName(QStringLiteral("Label3"));

    WebBrowser1 = new HtmlView(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->setGeometry(47, 66, 706, 481);

    Label1->OnClick = [this] { Label1Click(); };
    Label2->OnClick = [this] { Label2Click(); };
    Label3->OnClick = [this] { Label1Click(); };
    for (Hotspot* h : {Label1, Label2, Label3}) {
        h->OnMouseMove = [this] { Label1MouseMove(); };
        h->OnMouseLeave = [this] { Label1MouseLeave(); };
    }

    OnShow = [this] { FormShow(); };
}

void Thtmlf::FormShow()
{
    SetWidth(800);
    SetHeight(600);
}

void Thtmlf::Label1Click()
{
    Close();
}

void Thtmlf::Label2Click()
{
    Application::Minimize();
}

void Thtmlf::Label1MouseMove()
{
    SetCursor(crHandPoint);
}

void Thtmlf::Label1MouseLeave()
{
    SetCursor(crDefault);
}

void OpenPage(int k)
{
    const content::ScratchFolder& scratch = content::ProgramScratch();
    scratch.ExtractPage(k);
    const QString path = scratch.pageFilePath(k);
    htmlf->WebBrowser1->Navigate(path);
    // The HTML parser's node tree, several times the page's size, has just been freed.
    ReturnFreedMemory();
    htmlf->ShowModal();
    content::DeleteScratchFile(path);
}
