#include "pages/html.h"

#include "content/Catalogue.h"
#include "content/StoredItem.h"
#include "core/Memory.h"
#include "pages/HtmlView.h"
#include "pages/PageAccessible.h"
#include "toolkit/Application.h"
#include "toolkit/Hotspot.h"
#include "toolkit/Picture.h"
#include "toolkit/Skin.h"

Thtmlf* htmlf = nullptr;

using namespace qunut;

Thtmlf::Thtmlf() : Form(QStringLiteral("htmlf"))
{
    SetFormStyle(fsStayOnTop);
    setFixedSize(792, 566);
    setLayoutDirection(Qt::RightToLeft);
    // Announced by the open page's title (OpenPage).

    // The picture lies under everything else, so it is made first.
    Image1 = new Picture(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->move(0, 0);
    Image1->SetStretch(true);
    Image1->loadJpeg(content::OpenStoredItem(content::TypePicture, QStringLiteral("htmlf")).bytes(),
                     QStringLiteral("htmlf"));

    const auto hand = [this] { Label1MouseMove(); };
    const auto arrow = [this] { Label1MouseLeave(); };
    Label1 = addHotspot(
        this, "Label1", QRect(761, 4, 33, 29), QStringLiteral("إغلاق"), [this] { Label1Click(); }, hand,
        arrow);
    Label2 = addHotspot(
        this, "Label2", QRect(727, 4, 33, 28), QStringLiteral("تصغير"), [this] { Label2Click(); }, hand,
        arrow);
    Label3 = addHotspot(
        this, "Label3", QRect(700, 565, 57, 28), QStringLiteral("عودة"), [this] { Label1Click(); }, hand,
        arrow);

    installPageAccessible();
    WebBrowser1 = new HtmlView(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->setGeometry(47, 66, 706, 481);
    // The picture around the page, decoded while the page is laid out, for the showing that
    // follows.
    WebBrowser1->setPageReadHandler([this] {
        if (!isVisible())
            Image1->decodeAhead();
    });

    // For the keyboard: Esc closes, as the close hotspots do.
    OnEscape = [this] { Label1Click(); };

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

QString PageTitle(int k)
{
    // As the main menu's buttons name the pages.
    switch (k) {
    case 1: return QStringLiteral("نبذة عن حياة الشيخ");
    case 2: return QStringLiteral("التعريف بالمؤسسة");
    case 3: return QStringLiteral("بيان بمؤلفات الشيخ");
    default: return {};
    }
}

void OpenPage(int k)
{
    const content::ScratchFolder& scratch = content::programScratch();
    scratch.ExtractPage(k);
    const QString path = scratch.pageFilePath(k);
    htmlf->WebBrowser1->Navigate(path);
    // Each page is a window of its own to a screen reader, and its text a document of that name.
    htmlf->setAccessibleName(PageTitle(k));
    htmlf->WebBrowser1->setAccessibleName(PageTitle(k));
    // The HTML parser's node tree, several times the page's size, has just been freed.
    returnFreedMemory();
    htmlf->ShowModal();
    content::deleteScratchFile(path);
}
