#include "search/search.h"

#include "content/Catalogue.h"
#include "content/StoredItem.h"
#include "core/Memory.h"
#include "reader/RichTextView.h"
#include "reader/book.h"
#include "search/HiddenViewSearch.h"
#include "search/ResultList.h"
#include "search/SearchAllChapters.h"
#include "toolkit/Application.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Hotspot.h"
#include "toolkit/Picture.h"

#include <QLineEdit>

Tsearchf* searchf = nullptr;

namespace qunut::search {
namespace {

// The cream of the reader's list and box, so the two windows match.
const QColor Cream(0xFF, 0xFF, 0xEC);

} // namespace

} // namespace qunut::search

using namespace qunut;

Tsearchf::Tsearchf()
    : Form(QStringLiteral("searchf"))
{
    SetFormStyle(fsStayOnTop);
    SetKeyPreview(true);
    setFixedSize(640, 251);
    // A sans with Arabic coverage at 8 points; the embedded naskh where it is missing.
    QFont font(QStringLiteral("Noto Sans Arabic"));
    font.setFamilies({QStringLiteral("Noto Sans Arabic"), QStringLiteral("Noto Naskh Arabic")});
    font.setPointSize(8);
    setFont(font);

    // Widgets with windows of their own lie above the picture and the hotspots, so those are
    // made first.
    Image1 = new Picture(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->move(0, 0);
    Image1->LoadJpeg(content::OpenStoredItem(content::TypePicture, QStringLiteral("searchf")).bytes(),
                     QStringLiteral("searchf"));

    Label4 = new Hotspot(this, QRect(360, 24, 65, 33), QStringLiteral("بحث"));
    Label4->setObjectName(QStringLiteral("Label4"));
    Label1 = new Hotspot(this, QRect(610, 7, 25, 20), QStringLiteral("إغلاق"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new Hotspot(this, QRect(583, 6, 29, 25), QStringLiteral("تصغير"));
    Label2->setObjectName(QStringLiteral("Label2"));

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(220, 30, 127, 21);
    Edit1->setLayoutDirection(Qt::RightToLeft);
    SetControlColor(Edit1, search::Cream);

    RichEdit1 = new RichTextView(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setGeometry(8, 0, 185, 49);
    RichEdit1->setLayoutDirection(Qt::RightToLeft);
    // Hidden for good: it only holds the chapter being searched and never builds a layout.
    RichEdit1->setVisible(false);
    RichEdit1->setFocusPolicy(Qt::NoFocus);

    ListBox1 = new search::ResultList(this, 13);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(20, 74, 601, 142);
    SetControlColor(ListBox1, search::Cream);

    setTabOrder(Edit1, RichEdit1);
    setTabOrder(RichEdit1, ListBox1);

    Label4->OnClick = [this] { Button1Click(); };
    Label1->OnClick = [this] { Label1Click(); };
    Label2->OnClick = [this] { Label2Click(); };
    for (Hotspot* h : {Label4, Label1, Label2}) {
        h->OnMouseMove = [this] { Label4MouseMove(); };
        h->OnMouseLeave = [this] { Label4MouseLeave(); };
    }
    ListBox1->OnDblClick = [this] { ListBox1DblClick(); };
    OnKeyDown = [this](int& key, Qt::KeyboardModifiers shift) { FormKeyDown(key, shift); };
}

void Tsearchf::SearchAllChapters()
{
    search::HiddenViewSearch view(*RichEdit1);
    search::SearchSink sink;
    sink.clearList = [this] { ListBox1->Clear(); };
    sink.addLine = [this](const QString& line) { ListBox1->Add(line); };
    sink.showMessage = [](QStringView message) { ShowMessage(message.toString()); };
    search::SearchAllChapters(Edit1->text(), view, content::ProgramScratch(), sink);
    // Ten chapters were read and let go one after another.
    ReturnFreedMemory();
}

void Tsearchf::Button1Click()
{
    SearchAllChapters();
}

void Tsearchf::FormKeyDown(int& Key, Qt::KeyboardModifiers)
{
    // Enter whatever the modifiers; the key goes on to the control that has the focus.
    if (Key == VK_RETURN)
        SearchAllChapters();
}

void Tsearchf::ListBox1DblClick()
{
    const int k = ListBox1->ItemIndex();
    if (k == -1)
        return;
    const search::Tser_table& r = search::SearchResults[size_t(k)];
    const content::ScratchFolder& scratch = content::ProgramScratch();
    scratch.ExtractChapter(r.ChapterNo);
    bookf->RichEdit1->LoadFromFile(scratch.chapterFilePath());
    HitStart = r.FoundStart;
    HitLength = r.FoundLength;
    HitChapter = r.ChapterNo;
    bookf->RichEdit1->SetSelStart(HitStart);
    // Without modality, over this window, which stays in its own modal run behind it.
    bookf->Show();
    content::DeleteScratchFile(scratch.chapterFilePath());
}

void Tsearchf::Label1Click()
{
    Close();
}

void Tsearchf::Label2Click()
{
    Application::Minimize();
}

void Tsearchf::Label4MouseMove()
{
    SetCursor(crHandPoint);
}

void Tsearchf::Label4MouseLeave()
{
    SetCursor(crDefault);
}
