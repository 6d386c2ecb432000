#include "reader/book.h"

#include "content/Catalogue.h"
#include "content/ScratchFolder.h"
#include "content/StoredItem.h"
#include "reader/DocumentsFolder.h"
#include "reader/PdfExport.h"
#include "reader/ReadingView.h"
#include "reader/RichTextView.h"
#include "search/SearchAllChapters.h"
#include "search/search.h"
#include "toolkit/Announcement.h"
#include "toolkit/Application.h"
#include "toolkit/ArabicKeyboard.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Guard.h"
#include "toolkit/Hotspot.h"
#include "toolkit/Picture.h"
#include "toolkit/Skin.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QScopedValueRollback>
#include <QScrollBar>

Tbookf* bookf = nullptr;

using namespace qunut;

namespace {

constexpr QStringView HideMarksCaption = u"إخفاء التشكيل";
constexpr QStringView ShowMarksCaption = u"إظهار التشكيل";
constexpr QStringView MarksHiddenAnnouncement = u"التشكيل مخفي";
constexpr QStringView MarksShownAnnouncement = u"التشكيل ظاهر";

// The chapter's page on paper, printed or saved: left, top, right, bottom in device units.
void setPaperPage(RichTextView& view)
{
    view.SetPageRect(100, 100, 4300, 6400);
}

// What SetWindowPos with HWND_TOPMOST on the application's owner window does: every window of
// the application goes into the topmost band, unmoved, unsized and not activated. On X11 the
// stay-on-top forms carry that hint from their first showing, so it remains to raise them, in
// creation order, which keeps their order among themselves.
void raiseApplicationIntoTopmostBand()
{
    for (Form* form : Form::allForms()) {
        if (form->isVisible() && form->GetFormStyle() == fsStayOnTop)
            form->raise();
    }
}

} // namespace

Tbookf::Tbookf() : Form(QStringLiteral("bookf"))
{
    SetFormStyle(fsStayOnTop);
    SetKeyPreview(true);
    // The stored size; every showing widens the window to its picture.
    setFixedSize(792, 600);
    setWindowFont(this);
    // Announced as the main menu's button names it; the splash has the book's title.
    setAccessibleName(QStringLiteral("الفهرس"));

    Image1 = new Picture(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->move(0, 0);
    Image1->loadJpeg(content::OpenStoredItem(content::TypePicture, QStringLiteral("bookf")).bytes(),
                     QStringLiteral("bookf"));

    // In creation order: a later hotspot lies above an earlier one.
    Label4 = addHotspot(
        this, "Label4", QRect(720, 192, 73, 33), QStringLiteral("ابحث"), [this] { Button2Click(); },
        [this] { Label4MouseMove(); }, [this] { Label4MouseLeave(); });
    const auto hand = [this] { Label1MouseMove(); };
    const auto arrow = [this] { Label1MouseLeave(); };
    Label1 = addHotspot(
        this, "Label1", QRect(761, 4, 33, 28), QStringLiteral("إغلاق"), [this] { Label1Click(); }, hand,
        arrow);
    Label2 = addHotspot(
        this, "Label2", QRect(727, 4, 33, 28), QStringLiteral("تصغير"), [this] { Label2Click(); }, hand,
        arrow);
    Label3 = addHotspot(
        this, "Label3", QRect(710, 565, 65, 28), QStringLiteral("عودة"), [this] { Label1Click(); }, hand,
        arrow);
    Label5 = addHotspot(
        this, "Label5", QRect(32, 555, 80, 28), QStringLiteral("طباعة"), [this] { Label5Click(); }, hand,
        arrow);

    // Each control is named after the caption its picture draws beside it.
    ListBox1 = new ListBox(this, 13);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setAccessibleName(QStringLiteral("الفهرس"));
    ListBox1->setGeometry(44, 57, 713, 112);
    setControlColor(ListBox1, cream());
    for (const content::ChapterEntry& chapter : content::chapters())
        ListBox1->addItem(chapter.readerTitle.toString());
    // Marks the current line as set, so the first focus does not make line 1 current.
    ListBox1->SetItemIndex(-1);

    RichEdit1 = new RichTextView(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setAccessibleName(QStringLiteral("النص"));
    RichEdit1->setGeometry(45, 243, 711, 308);
    RichEdit1->setLayoutDirection(Qt::RightToLeft);
    RichEdit1->SetColor(cream());
    RichEdit1->SetReadOnly(true);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(QStringLiteral("نسخ"));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = PopupMenu1->addAction(HideMarksCaption.toString());
    N2->setObjectName(QStringLiteral("N2"));
    N2->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    N3 = PopupMenu1->addAction(QStringLiteral("حفظ الفصل PDF"));
    N3->setObjectName(QStringLiteral("N3"));
    N3->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    N4 = PopupMenu1->addAction(QStringLiteral("قراءة بملء الشاشة"));
    N4->setObjectName(QStringLiteral("N4"));
    N4->setShortcut(QKeySequence(Qt::Key_F11));
    // The keys are the window's (FormKeyDown); the menu only shows them.
    N2->setShortcutContext(Qt::WidgetShortcut);
    N3->setShortcutContext(Qt::WidgetShortcut);
    N4->setShortcutContext(Qt::WidgetShortcut);
    RichEdit1->SetPopupMenu(PopupMenu1);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setAccessibleName(QStringLiteral("البحث في هذا الفصل"));
    Edit1->setGeometry(569, 194, 141, 25);
    Edit1->setLayoutDirection(Qt::RightToLeft);
    setControlColor(Edit1, cream());

    setTabOrder(ListBox1, RichEdit1);
    setTabOrder(RichEdit1, Edit1);

    ListBox1->OnClick = [this] { ListBox1Click(); };
    connect(N1, &QAction::triggered, this, [this] { guarded([this] { N1Click(); }); });
    connect(N2, &QAction::triggered, this, [this] { guarded([this] { N2Click(); }); });
    connect(N3, &QAction::triggered, this, [this] { guarded([this] { N3Click(); }); });
    connect(N4, &QAction::triggered, this, [this] { guarded([this] { N4Click(); }); });
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { updateMenu(); });
    // The marks belong to the text they were found for.
    connect(Edit1, &QLineEdit::textChanged, this, [this] {
        if (!emptyingBox_)
            RichEdit1->clearMarkedHits();
    });
    // For the keyboard: Esc closes, as the close hotspot does; Ctrl+F goes to the search box.
    OnEscape = [this] { Label1Click(); };
    setSearchBox(Edit1);

    OnCreate = [this] { FormCreate(); };
    OnShow = [this] { guarded([this] { FormShow(); }); };
    OnKeyDown = [this](int& key, Qt::KeyboardModifiers shift) { FormKeyDown(key, shift); };
}

void Tbookf::FormCreate()
{
    ArabicKeyboard::instance()->activate();
}

void Tbookf::FormShow()
{
    SetWidth(800);
    SetHeight(600);
    // The picture's first paint takes its pixels decoded meanwhile, while the window is made
    // and mapped.
    if (!Visible())
        Image1->decodeAhead();
    {
        // The marks of a hit just opened stay: they are the search window's, not the box's.
        // Any other marks go with the box's text, also when the box was empty already.
        const bool keepMarks = hitMarksPending_;
        hitMarksPending_ = false;
        const QScopedValueRollback keep(emptyingBox_, true);
        Edit1->clear();
        if (!keepMarks)
            RichEdit1->clearMarkedHits();
    }
    ListBox1->SetItemIndex((searchf ? searchf->HitChapter : 0) - 1);
    RichEdit1->SetFocus();
    RichEdit1->SetSelLength(searchf ? searchf->HitLength : 0);
    RichEdit1->Perform(EM_SCROLLCARET);
    raiseApplicationIntoTopmostBand();
}

void Tbookf::showEvent(QShowEvent* event)
{
    Form::showEvent(event);
    // The view lays its text out only once it is shown, so the caret scrolled into view while
    // the window was still hidden is scrolled again now that there are lines to scroll.
    if (!event->spontaneous())
        RichEdit1->Perform(EM_SCROLLCARET);
}

void Tbookf::ListBox1Click()
{
    const int n = ListBox1->ItemIndex() + 1;
    const content::ScratchFolder& scratch = content::programScratch();
    scratch.EnsureScratchFolder();
    scratch.ExtractChapter(n);
    RichEdit1->LoadFromFile(scratch.chapterFilePath());
    noteShownChapter(n);
    RichEdit1->Perform(EM_SCROLLCARET);
}

void Tbookf::Button2Click()
{
    const int start = RichEdit1->SelLength() != 0 ? RichEdit1->SelStart() + RichEdit1->SelLength() : 0;
    const int length = RichEdit1->TextLength() - start;
    const int found = RichEdit1->FindText(Edit1->text(), start, length);
    if (found == -1) {
        ShowMessage(search::NoResultsMessage.toString());
        return;
    }
    // The hit's own length: a vowelled word found by its bare letters is selected whole.
    const int matched = RichEdit1->lastFindLength();
    if (RichEdit1->markedText() != Edit1->text() || RichEdit1->markedHits().empty())
        RichEdit1->markHits(Edit1->text());
    RichEdit1->SetFocus();
    RichEdit1->SetSelStart(found);
    RichEdit1->Perform(EM_SCROLLCARET);
    RichEdit1->SetSelLength(matched);
}

void Tbookf::FormKeyDown(int& Key, Qt::KeyboardModifiers Shift)
{
    // Enter whatever the modifiers; the key goes on to the focused control.
    if (Key == VK_RETURN) {
        Button2Click();
        return;
    }
    const Qt::KeyboardModifiers mods =
        Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (Key == 'H' && mods == Qt::ControlModifier) {
        Key = 0;
        guarded([this] { N2Click(); });
    } else if (Key == 'S' && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        Key = 0;
        guarded([this] { N3Click(); });
    } else if (Key == virtualKeyCode(Qt::Key_F11) && mods == Qt::NoModifier) {
        Key = 0;
        guarded([this] { N4Click(); });
    }
}

void Tbookf::N1Click()
{
    RichEdit1->CopyToClipboard();
}

void Tbookf::N2Click()
{
    RichEdit1->setVowelMarksHidden(!RichEdit1->vowelMarksHidden());
    updateMenu();
    // Heard, as the change is seen.
    announce(this,
             (RichEdit1->vowelMarksHidden() ? MarksHiddenAnnouncement : MarksShownAnnouncement).toString());
}

void Tbookf::N3Click()
{
    const int chapter = shownChapter();
    if (chapter == 0)
        return; // nothing of the book's to save
    const QString title = content::chapters()[size_t(chapter - 1)].readerTitle.toString();
    setPaperPage(*RichEdit1);
    const QString path = RichEdit1->saveAsPdf(title, documentsFolder());
    ShowMessage(pdfSavedMessage(path));
}

ReadingView* Tbookf::readingView()
{
    if (reading_)
        return reading_;
    reading_ = new ReadingView(this);
    reading_->setWindowTitle(Application::Title());
    reading_->OnChapterWanted = [this](int chapter) { guarded([this, chapter] { readChapter(chapter); }); };
    reading_->OnLeave = [this](int chapter, int position) {
        guarded([this, chapter, position] { readingLeft(chapter, position); });
    };
    reading_->OnNotFound = [] { ShowMessage(search::NoResultsMessage.toString()); };
    reading_->OnPrint = [this] { guarded([this] { Label5Click(); }); };
    reading_->OnSavePdf = [this] { guarded([this] { N3Click(); }); };
    reading_->OnVowelMarksHidden = [this](bool hidden) {
        RichEdit1->setVowelMarksHidden(hidden);
        updateMenu();
    };
    return reading_;
}

void Tbookf::N4Click()
{
    int position = RichEdit1->SelStart();
    int length = RichEdit1->SelLength();
    if (shownChapter() == 0) {
        ListBox1->SetItemIndex(0);
        ListBox1Click();
        position = 0;
        length = 0;
    } else if (length == 0 && RichEdit1->isRendered()
               && !RichEdit1->viewport()->rect().contains(RichEdit1->cursorRect().center())) {
        // Scrolled away from the caret: the start of the line at the top of the view.
        const QPoint top(RichEdit1->viewport()->width() - 2, 1);
        position = RichEdit1->fromDocumentPosition(RichEdit1->cursorForPosition(top).position());
    }
    const int chapter = shownChapter();
    ReadingView* view = readingView();
    view->setVowelMarksHidden(RichEdit1->vowelMarksHidden());
    if (view->chapter() != chapter || view->document().text() != RichEdit1->Text())
        view->setChapter(chapter, content::ChapterCount,
                         content::chapters()[size_t(chapter - 1)].readerTitle.toString(),
                         RichEdit1->model().document());
    view->open(screen(), position, length);
}

// The view and the reader hold the same chapter, so print and save act on the one read.
void Tbookf::readChapter(int chapter)
{
    ListBox1->SetItemIndex(chapter - 1);
    ListBox1Click();
    readingView()->setChapter(chapter, content::ChapterCount,
                              content::chapters()[size_t(chapter - 1)].readerTitle.toString(),
                              RichEdit1->model().document());
}

void Tbookf::readingLeft(int chapter, int position)
{
    if (chapter != shownChapter() && chapter >= 1) {
        ListBox1->SetItemIndex(chapter - 1);
        ListBox1Click();
    }
    activateWindow();
    RichEdit1->SetFocus();
    RichEdit1->SetSelStart(position);
    RichEdit1->Perform(EM_SCROLLCARET);
    // The place read last at the top of the reader, as it was at the top of the page.
    QScrollBar* bar = RichEdit1->verticalScrollBar();
    bar->setValue(bar->value() + RichEdit1->cursorRect().top());
}

int Tbookf::shownChapter() const
{
    return shownChapter_ != 0 && RichEdit1->model().revision() == shownRevision_ ? shownChapter_ : 0;
}

void Tbookf::noteShownChapter(int chapter)
{
    shownChapter_ = chapter;
    shownRevision_ = RichEdit1->model().revision();
}

void Tbookf::markHitsForShowing(const QString& text)
{
    RichEdit1->markHits(text);
    hitMarksPending_ = true;
}

void Tbookf::updateMenu()
{
    N2->setText((RichEdit1->vowelMarksHidden() ? ShowMarksCaption : HideMarksCaption).toString());
    N3->setEnabled(shownChapter() != 0);
}

void Tbookf::Label5Click()
{
    setPaperPage(*RichEdit1);
    if (printer_)
        RichEdit1->Print(QStringLiteral("print"), *printer_);
    else
        RichEdit1->Print(QStringLiteral("print"));
}

void Tbookf::Label1Click()
{
    Close();
}

void Tbookf::Label2Click()
{
    Application::Minimize();
}

void Tbookf::Label1MouseMove()
{
    SetCursor(crHandPoint);
}

void Tbookf::Label1MouseLeave()
{
    SetCursor(crDefault);
}

void Tbookf::Label4MouseMove()
{
    SetCursor(crHandPoint);
}

void Tbookf::Label4MouseLeave()
{
    SetCursor(crDefault);
}
