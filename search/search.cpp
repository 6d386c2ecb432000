#include "search/search.h"

#include "content/Catalogue.h"
#include "content/ScratchFolder.h"
#include "content/StoredItem.h"
#include "core/Memory.h"
#include "reader/RichTextView.h"
#include "reader/book.h"
#include "search/HiddenViewSearch.h"
#include "search/HitContext.h"
#include "search/SearchAllChapters.h"
#include "toolkit/Announcement.h"
#include "toolkit/Application.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Hotspot.h"
#include "toolkit/ListBox.h"
#include "toolkit/Picture.h"
#include "toolkit/Skin.h"

#include <QLineEdit>
#include <QListWidgetItem>
#include <QVariant>

#include <utility>

Tsearchf* searchf = nullptr;

using namespace qunut;

namespace {

// A result line whose tooltip and description are written from its hit's words only when
// asked for: a search lists up to 1000 lines, and few are ever hovered or read out.
class HitLine final : public QListWidgetItem {
public:
    explicit HitLine(const QString& text) : QListWidgetItem(text) {}

    void setHit(search::HitContext context, const QString& chapterTitle)
    {
        context_ = std::move(context);
        chapterTitle_ = chapterTitle;
    }

    QVariant data(int role) const override
    {
        if (role == Qt::ToolTipRole)
            return search::hitContextToolTip(context_, chapterTitle_);
        if (role == Qt::AccessibleDescriptionRole)
            return search::hitContextDescription(context_, chapterTitle_);
        return QListWidgetItem::data(role);
    }

private:
    search::HitContext context_;
    QString chapterTitle_;
};

} // namespace

Tsearchf::Tsearchf() : Form(QStringLiteral("searchf"))
{
    SetFormStyle(fsStayOnTop);
    SetKeyPreview(true);
    setFixedSize(640, 251);
    setWindowFont(this);
    // Announced by the caption its picture draws at the top.
    setAccessibleName(QStringLiteral("البحث في الكتاب"));

    // Widgets with windows of their own lie above the picture and the hotspots, so those are
    // made first.
    Image1 = new Picture(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->move(0, 0);
    Image1->loadJpeg(content::OpenStoredItem(content::TypePicture, QStringLiteral("searchf")).bytes(),
                     QStringLiteral("searchf"));

    const auto hand = [this] { Label4MouseMove(); };
    const auto arrow = [this] { Label4MouseLeave(); };
    Label4 = addHotspot(
        this, "Label4", QRect(360, 24, 65, 33), QStringLiteral("بحث"), [this] { Button1Click(); }, hand,
        arrow);
    Label1 = addHotspot(
        this, "Label1", QRect(610, 7, 25, 20), QStringLiteral("إغلاق"), [this] { Label1Click(); }, hand,
        arrow);
    Label2 = addHotspot(
        this, "Label2", QRect(583, 6, 29, 25), QStringLiteral("تصغير"), [this] { Label2Click(); }, hand,
        arrow);

    // The box and the list have no colour of their own: they take the desktop's.
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // Named after the hint its picture draws beside it.
    Edit1->setAccessibleName(QStringLiteral("اكتب كلمة أو عبارة"));
    Edit1->setGeometry(220, 30, 127, 21);
    Edit1->setLayoutDirection(Qt::RightToLeft);

    RichEdit1 = new RichTextView(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setGeometry(8, 0, 185, 49);
    RichEdit1->setLayoutDirection(Qt::RightToLeft);
    // Hidden for good: it only holds the chapter being searched and never builds a layout.
    RichEdit1->setVisible(false);
    RichEdit1->setFocusPolicy(Qt::NoFocus);

    ListBox1 = new ListBox(this, 13);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    // The picture draws no caption beside the list.
    ListBox1->setAccessibleName(QStringLiteral("نتائج البحث"));
    ListBox1->setGeometry(20, 74, 601, 142);

    setTabOrder(Edit1, RichEdit1);
    setTabOrder(RichEdit1, ListBox1);

    ListBox1->OnDblClick = [this] { ListBox1DblClick(); };
    // For the keyboard: Esc closes, as the close hotspot does; Ctrl+F goes to the search box.
    OnEscape = [this] { Label1Click(); };
    setSearchBox(Edit1);
    OnKeyDown = [this](int& key, Qt::KeyboardModifiers shift) { FormKeyDown(key, shift); };
}

void Tsearchf::SearchAllChapters()
{
    search::HiddenViewSearch view(*RichEdit1);
    search::SearchSink sink;
    sink.clearList = [this] { ListBox1->Clear(); };
    sink.addLine = [this](const QString& line) { ListBox1->addItem(new HitLine(line)); };
    sink.lineAdded = [this](const search::Tser_table& record, QStringView chapterText) {
        auto* line = static_cast<HitLine*>(ListBox1->item(ListBox1->count() - 1));
        line->setHit(search::hitContext(chapterText, record.FoundStart, record.FoundLength),
                     record.ChapterTitle);
    };
    sink.showMessage = [](QStringView message) { ShowMessage(message.toString()); };
    searchedText_ = Edit1->text();
    const auto countLines = [this](bool truncated) {
        const QString count = search::hitCountText(ListBox1->Count(), truncated);
        ListBox1->setToolTip(count);
        ListBox1->setAccessibleDescription(count);
    };
    search::SearchSummary summary;
    try {
        summary = search::SearchAllChapters(searchedText_, view, content::programScratch(), sink);
    } catch (...) {
        // The lines added before the failure stay, and are counted.
        countLines(false);
        throw;
    }
    countLines(summary.truncated);
    // Heard where the focus stays; no line at all was said by the message.
    if (ListBox1->Count() > 0)
        announce(this, ListBox1->accessibleDescription());
    // Ten chapters were read and let go one after another.
    returnFreedMemory();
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
    // The reader opened from a hit covers this window until it is closed.
    if (k == -1 || bookf->Visible())
        return;
    const search::Tser_table& r = search::SearchResults[size_t(k)];
    const content::ScratchFolder& scratch = content::programScratch();
    scratch.ExtractChapter(r.ChapterNo);
    bookf->RichEdit1->LoadFromFile(scratch.chapterFilePath());
    bookf->noteShownChapter(r.ChapterNo);
    // Every place of the chapter that the search found, the opened one among them.
    bookf->markHitsForShowing(searchedText_);
    HitStart = r.FoundStart;
    HitLength = r.FoundLength;
    HitChapter = r.ChapterNo;
    bookf->RichEdit1->SetSelStart(HitStart);
    // Without modality, over this window, which stays in its own modal run behind it and
    // takes no input until the reader is closed, wherever the reader is moved.
    bookf->ShowOver(this);
    content::deleteScratchFile(scratch.chapterFilePath());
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
