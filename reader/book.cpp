#include "reader/book.h"

#include "content/Catalogue.h"
#include "content/StoredItem.h"
#include "reader/RichTextView.h"
#include "search/SearchAllChapters.h"
#include "search/search.h"
#include "toolkit/Application.h"
#include "toolkit/ArabicKeyboard.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Guard.h"
#include "toolkit/Hotspot.h"
#include "toolkit/Picture.h"

#include <QAction>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

using namespace Qt::Literals::StringLiterals;

Tbookf* bookf = nullptr;

namespace qunut {
namespace {

// The pale cream of the list, the view and the box.
const QColor Cream(0xFF, 0xFF, 0xEC);

// Milliseconds for keys that carry no time of their own.
quint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return quint64(clock.elapsed()) + 1;
}

} // namespace

void ChapterList::click()
{
    auto handler = OnClick;
    guarded(handler);
}

void ChapterList::keyPressEvent(QKeyEvent* event)
{
    keyTime_ = event->timestamp() ? quint64(event->timestamp()) : monotonicMs();
    keyShift_ = event->modifiers().testFlag(Qt::ShiftModifier);
    const int before = ItemIndex();
    // With no line selected the first key picks the first line, as a list box's does; the view
    // may have made a line current on its own when it took the focus.
    if (before == -1 && currentIndex().isValid())
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    QListWidget::keyPressEvent(event);
    const int after = ItemIndex();
    if (after != before && after != -1)
        click();
}

void ChapterList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressed_ = true;
    QListWidget::mousePressEvent(event);
}

void ChapterList::mouseReleaseEvent(QMouseEvent* event)
{
    QListWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    // A click on a line picks it even when it was selected already, as the list box notifies.
    if (ItemIndex() != -1)
        click();
}

void ChapterList::keyboardSearch(const QString& search)
{
    if (search.isEmpty() || count() == 0)
        return;
    // The Arabic key map applies to the list's typed letters as to the program's boxes.
    QString letters;
    const bool arabic = ArabicKeyboard::instance()->Active();
    for (const QChar c : search) {
        if (arabic && c.unicode() >= 0x20 && c.unicode() <= 0x7E)
            letters += ArabicKeyboard::map(c, keyShift_);
        else
            letters += c;
    }
    // Measured between the presses themselves, so the time a chapter takes to load after one
    // letter does not cut the next one off.
    const bool continues = typedAny_ && keyTime_ >= lastKeyTime_ &&
                           keyTime_ - lastKeyTime_ <= quint64(KeyboardSearchInterval);
    typedAny_ = true;
    lastKeyTime_ = keyTime_;
    typed_ = continues ? typed_ + letters : letters;

    // A longer prefix keeps the current line while it still matches; a new one steps past it,
    // so the same first letter typed again goes on to the next title that has it.
    const int current = ItemIndex();
    const int first = current < 0 ? 0 : (continues ? current : current + 1);
    for (int i = 0; i < count(); ++i) {
        const int r = (first + i) % count();
        if (item(r)->text().startsWith(typed_, Qt::CaseInsensitive)) {
            setCurrentRow(r, QItemSelectionModel::ClearAndSelect);
            return;
        }
    }
}

QItemSelectionModel::SelectionFlags ChapterList::selectionCommand(const QModelIndex& index,
                                                                  const QEvent* event) const
{
    QItemSelectionModel::SelectionFlags flags = QListWidget::selectionCommand(index, event);
    // A list box line cannot be unselected by the user, Ctrl held or not.
    if (index.isValid() && (flags & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))) {
        flags &= ~(QItemSelectionModel::Deselect | QItemSelectionModel::Toggle);
        flags |= QItemSelectionModel::ClearAndSelect;
    }
    return flags;
}

} // namespace qunut

using namespace qunut;

namespace {

Hotspot* makeHotspot(QWidget* parent, const char* name, const QRect& rect, const QString& says)
{
    auto* h = new Hotspot(parent, rect, says);
    h->setObjectName(QLatin1String(name));
    return h;
}

// What SetWindowPos with HWND_TOPMOST on the application's owner window does: every window of
// the application goes into the topmost band, unmoved, unsized and not activated. On X11 the
// stay-on-top forms carry that hint from their first showing, so it remains to raise them, in
// creation order, which keeps their order among themselves.
void raiseApplicationIntoTopmostBand()
{
    for (Form* form : Form::AllForms()) {
        if (form->isVisible() && form->GetFormStyle() == fsStayOnTop)
            form->raise();
    }
}

} // namespace

Tbookf::Tbookf()
    : Form(u"bookf"_s)
{
    SetFormStyle(fsStayOnTop);
    SetKeyPreview(true);
    // The stored size; every showing widens the window to its picture.
    setFixedSize(792, 600);
    // The window font of the list and the box: a sans with Arabic coverage at 8 points.
    QFont font(u"Noto Sans Arabic"_s);
    font.setFamilies({u"Noto Sans Arabic"_s, u"Noto Naskh Arabic"_s});
    font.setPointSize(8);
    setFont(font);

    Image1 = new Picture(this);
    Image1->setObjectName(u"Image1"_s);
    Image1->move(0, 0);
    Image1->LoadJpeg(content::OpenStoredItem(content::TypePicture, u"bookf"_s).bytes(), u"bookf"_s);

    // In creation order: a later hotspot lies above an earlier one.
    Label4 = makeHotspot(this, "Label4", QRect(720, 192, 73, 33), u"ابحث"_s);
    Label1 = makeHotspot(this, "Label1", QRect(761, 4, 33, 28), u"إغلاق"_s);
    Label2 = makeHotspot(this, "Label2", QRect(727, 4, 33, 28), u"تصغير"_s);
    Label3 = makeHotspot(this, "Label3", QRect(710, 565, 65, 28), u"عودة"_s);
    Label5 = makeHotspot(this, "Label5", QRect(32, 555, 80, 28), u"طباعة"_s);

    ListBox1 = new ChapterList(this, 13);
    ListBox1->setObjectName(u"ListBox1"_s);
    ListBox1->setGeometry(44, 57, 713, 112);
    SetControlColor(ListBox1, Cream);
    for (const content::ChapterEntry& chapter : content::chapters())
        ListBox1->addItem(chapter.readerTitle.toString());
    // Marks the current line as set, so the first focus does not make line 1 current.
    ListBox1->SetItemIndex(-1);

    RichEdit1 = new RichTextView(this);
    RichEdit1->setObjectName(u"RichEdit1"_s);
    RichEdit1->setGeometry(45, 243, 711, 308);
    RichEdit1->setLayoutDirection(Qt::RightToLeft);
    RichEdit1->SetColor(Cream);
    RichEdit1->SetReadOnly(true);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(u"PopupMenu1"_s);
    N1 = PopupMenu1->addAction(u"نسخ"_s);
    N1->setObjectName(u"N1"_s);
    RichEdit1->SetPopupMenu(PopupMenu1);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(u"Edit1"_s);
    Edit1->setGeometry(569, 194, 141, 25);
    Edit1->setLayoutDirection(Qt::RightToLeft);
    SetControlColor(Edit1, Cream);

    setTabOrder(ListBox1, RichEdit1);
    setTabOrder(RichEdit1, Edit1);

    Label4->OnClick = [this] { Button2Click(); };
    Label1->OnClick = [this] { Label1Click(); };
    Label2->OnClick = [this] { Label2Click(); };
    Label3->OnClick = [this] { Label1Click(); };
    Label5->OnClick = [this] { Label5Click(); };
    Label4->OnMouseMove = [this] { Label4MouseMove(); };
    Label4->OnMouseLeave = [this] { Label4MouseLeave(); };
    for (Hotspot* h : {Label1, Label2, Label3, Label5}) {
        h->OnMouseMove = [this] { Label1MouseMove(); };
        h->OnMouseLeave = [this] { Label1MouseLeave(); };
    }
    ListBox1->OnClick = [this] { ListBox1Click(); };
    connect(N1, &QAction::triggered, this, [this] { guarded([this] { N1Click(); }); });

    OnCreate = [this] { FormCreate(); };
    OnShow = [this] { guarded([this] { FormShow(); }); };
    OnKeyDown = [this](int& key, Qt::KeyboardModifiers shift) { FormKeyDown(key, shift); };
}

void Tbookf::FormCreate()
{
    ArabicKeyboard::instance()->Activate();
}

void Tbookf::FormShow()
{
    SetWidth(800);
    SetHeight(600);
    Edit1->clear();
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
    const content::ScratchFolder& scratch = content::ProgramScratch();
    scratch.EnsureScratchFolder();
    scratch.ExtractChapter(n);
    RichEdit1->LoadFromFile(scratch.chapterFilePath());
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
    const int matched = RichEdit1->LastFindLength();
    RichEdit1->SetFocus();
    RichEdit1->SetSelStart(found);
    RichEdit1->Perform(EM_SCROLLCARET);
    RichEdit1->SetSelLength(matched);
}

void Tbookf::FormKeyDown(int& Key, Qt::KeyboardModifiers)
{
    // Enter whatever the modifiers; the key goes on to the focused control.
    if (Key == VK_RETURN)
        Button2Click();
}

void Tbookf::N1Click()
{
    RichEdit1->CopyToClipboard();
}

void Tbookf::Label5Click()
{
    RichEdit1->SetPageRect(100, 100, 4300, 6400);
    if (printer_)
        RichEdit1->Print(u"print"_s, *printer_);
    else
        RichEdit1->Print(u"print"_s);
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
