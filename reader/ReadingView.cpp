/*
 * Shows one chapter as full-screen pages, turned by keys, wheel and mouse. setChapter stores the
 * chapter, rebuild makes a text document of it, relayout lays that out at the column's width and
 * cuts it into pages, and paintEvent draws the current page's band of the layout. Positions come
 * in three kinds: offsets in the chapter's text, positions in the built document (map_ converts),
 * and positions as drawn, which count the kashidas inserted to fill lines (kashidas_ converts).
 * Pages hold the second kind. open lays the chapter out for its screen, and leave drops the layout
 * again.
 */
#include "reader/ReadingView.h"

#include "reader/ReadingAccessible.h"
#include "reader/VowelMarks.h"
#include "textlayout/JustifiedLines.h"
#include "textlayout/LayoutLimit.h"
#include "textlayout/Zoom.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QActionGroup>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace qunut {

namespace {

// A comfortable measure for reading, in characters of the body text.
constexpr qreal MeasureCharacters = 66;
// Of the view's height, the margin above the title and below the footer.
constexpr qreal MarginShare = 0.04;
constexpr qreal MinMargin = 16;
// The footer and the title are set a little smaller than the body.
constexpr qreal CaptionScale = 0.85;
// How long after its opening the view sets the pages beside the first, in ms.
constexpr int SetAheadAfterOpening = 200;
// Ordinary prose in the book's script, on which the body's average character is measured: the
// same for every chapter, so the column keeps its width from chapter to chapter.
constexpr char16_t MeasureSample[] =
    u"وكان أهل العلم يقرؤون هذا الدعاء في صلاتهم ويعلمونه أبناءهم، ويشرحون معانيه للناس في "
    u"مجالسهم، فإذا فرغوا من الشرح ذكروا ما فيه من الأدب مع الله والثناء عليه وسؤاله الهداية "
    u"والعافية، ثم ختموا بالدعاء لمن حضر ولمن غاب من إخوانهم.";

// Characters are counted, not runs: one run of 300 outweighs ten runs of 20. A chapter without
// runs gives a default CharFormat. On a tie the hash's iteration order decides, and that order is
// not fixed.
rtf::CharFormat bodyFormat(const rtf::RichDocument& document)
{
    // The format most of the chapter's characters are set in.
    QHash<rtf::CharFormat, qint64> counts;
    for (const rtf::Paragraph& paragraph : document.paragraphs()) {
        for (const rtf::Run& run : paragraph.runs)
            counts[run.format] += run.length;
    }
    rtf::CharFormat best;
    qint64 most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return best;
}

QFont fontOf(const rtf::CharFormat& format, double zoom)
{
    QFont font = toTextCharFormat(format).font();
    // The size is stored in half points: 28 at a zoom of 1.5 gives 28 / 2.0 * 1.5 = 21 points.
    font.setPointSizeF(format.halfPoints / 2.0 * zoom);
    return font;
}

// The sample is measured as one string because Arabic letters change width as they join, so widths
// of single letters would not add up to it. Its spaces and punctuation count in the average too.
qreal averageCharWidth(const QFont& font)
{
    const QString sample = QString::fromUtf16(MeasureSample);
    return QFontMetricsF(font).horizontalAdvance(sample) / qreal(sample.size());
}

// The view's own dressing of the built chapter: right to left, justified where the chapter
// does not centre, and no colours of its own, so the text takes the colours chosen.
void dressForReading(QTextDocument& document)
{
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    // Only noted during the walk and cleared after it: a change of character format can split or
    // merge the fragments the iterator stands on. The noted positions stay good, since formats do
    // not move text.
    std::vector<std::pair<int, int>> coloured;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        format.setLayoutDirection(Qt::RightToLeft);
        if (!(format.alignment() & Qt::AlignHCenter))
            format.setAlignment(Qt::AlignJustify);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().hasProperty(QTextFormat::ForegroundBrush))
                coloured.emplace_back(fragment.position(), fragment.length());
        }
    }
    for (const auto& [start, length] : coloured) {
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        // The selection is exactly one fragment, so the format read at its end holds for all of
        // it. It is set whole rather than merged, as a merge cannot take a property away.
        QTextCharFormat plain = cursor.charFormat();
        plain.clearForeground();
        cursor.setCharFormat(plain);
    }
    cursor.endEditBlock();
}

} // namespace

ReadingPalette readingPalette(ReadingColours colours)
{
    // Day leaves the switch and shares the final return, so a value outside the enumeration gets
    // the day colours as well.
    switch (colours) {
    case ReadingColours::Sepia:
        return {QColor(0xF1, 0xE4, 0xC8), QColor(0x3D, 0x2B, 0x1A), QColor(0xE3, 0xB8, 0x4F),
                QColor(0x6B, 0x4A, 0x2B), QColor(0xFF, 0xF8, 0xEC)};
    case ReadingColours::Night:
        return {QColor(0x12, 0x12, 0x12), QColor(0xD9, 0xD4, 0xC7), QColor(0x5C, 0x4A, 0x12),
                QColor(0x8A, 0xB4, 0xF8), QColor(0x12, 0x12, 0x12)};
    case ReadingColours::Day: break;
    }
    return {QColor(0xFB, 0xF6, 0xE6), QColor(0x1E, 0x1B, 0x16), QColor(0xFF, 0xDE, 0x7A),
            QColor(0x2F, 0x5D, 0x9A), QColor(0xFF, 0xFF, 0xFF)};
}

ReadingColours desktopReadingColours()
{
    const QPalette desktop = QGuiApplication::palette();
    // Both tests must hold: a window of lightness 0.2 with text of 0.9 is dark, while 0.2 with
    // text of 0.3 is not and gives Day. Sepia is not chosen here; it comes only from the reader's
    // own choice.
    const bool dark = desktop.color(QPalette::Window).lightnessF() < 0.5
                      && desktop.color(QPalette::WindowText).lightnessF() > 0.5;
    return dark ? ReadingColours::Night : ReadingColours::Day;
}

ReadingColours nextReadingColours(ReadingColours colours)
{
    switch (colours) {
    case ReadingColours::Day: return ReadingColours::Sepia;
    case ReadingColours::Sepia: return ReadingColours::Night;
    case ReadingColours::Night: break;
    }
    return ReadingColours::Day;
}

QString readingColoursName(ReadingColours colours)
{
    switch (colours) {
    case ReadingColours::Sepia: return QStringLiteral("ألوان الورق القديم");
    case ReadingColours::Night: return QStringLiteral("ألوان الليل");
    case ReadingColours::Day: break;
    }
    return QStringLiteral("ألوان النهار");
}

QString chapterOfText(int chapter, int count)
{
    return QStringLiteral("الفصل %1 من %2").arg(chapter).arg(count);
}

QString pageOfText(int page, int count)
{
    return QStringLiteral("الصفحة %1 من %2").arg(page).arg(count);
}

ReadingView::ReadingView(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ReadingView"));
    setWindowRole(QStringLiteral("reading"));
    setLayoutDirection(Qt::RightToLeft);
    setFocusPolicy(Qt::StrongFocus);
    // With these two attributes Qt does not clear the background first, so paintEvent has to fill
    // the exposed rectangle itself, even when there is no page to draw.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    installReadingAccessible();
    // Each paint starts the timer anew, so a quick series of page turns puts the work off instead
    // of queueing it several times.
    setAhead_.setSingleShot(true);
    connect(&setAhead_, &QTimer::timeout, this, &ReadingView::setPagesAhead);

    findBox_ = new QLineEdit(this);
    findBox_->setObjectName(QStringLiteral("findBox"));
    findBox_->setAccessibleName(QStringLiteral("البحث في هذا الفصل"));
    findBox_->setLayoutDirection(Qt::RightToLeft);
    findBox_->hide();
    findBox_->installEventFilter(this);
    buildMenu();
}

ReadingView::~ReadingView() = default;

void ReadingView::buildMenu()
{
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("readingMenu"));
    const auto add = [this](const char* name, const QString& caption, const QKeySequence& keys,
                            std::function<void()> run) {
        QAction* action = menu_->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(keys);
        // The keys are the view's own (keyPressEvent); the menu only shows them.
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, this, std::move(run));
        return action;
    };
    add("find", QStringLiteral("البحث في هذا الفصل"), QKeySequence(Qt::CTRL | Qt::Key_F),
        [this] { openFindBox(); });
    add("copy", QStringLiteral("نسخ"), QKeySequence(Qt::CTRL | Qt::Key_C), [this] { copy(); });
    // The caption depends on whether the marks are hidden, so updateMenu fills it in, at the end
    // of this method and again each time the menu opens.
    add("marks", QString(), QKeySequence(Qt::CTRL | Qt::Key_H), [this] { toggleVowelMarks(); });
    add("print", QStringLiteral("طباعة"), QKeySequence(Qt::CTRL | Qt::Key_P), [this] {
        if (OnPrint)
            OnPrint();
    });
    add("pdf", QStringLiteral("حفظ الفصل PDF"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] {
        if (OnSavePdf)
            OnSavePdf();
    });
    menu_->addSeparator();
    auto* group = new QActionGroup(menu_);
    for (const ReadingColours colours : {ReadingColours::Day, ReadingColours::Sepia, ReadingColours::Night}) {
        QAction* action = menu_->addAction(readingColoursName(colours));
        action->setObjectName(QStringLiteral("colours%1").arg(int(colours)));
        action->setCheckable(true);
        // updateMenu compares this number with colours_ to find the action to check.
        action->setData(int(colours));
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, colours] { setColours(colours); });
    }
    menu_->addSeparator();
    add("nextChapter", QStringLiteral("الفصل التالي"), QKeySequence(Qt::CTRL | Qt::Key_PageDown),
        [this] { nextChapter(); });
    add("previousChapter", QStringLiteral("الفصل السابق"), QKeySequence(Qt::CTRL | Qt::Key_PageUp),
        [this] { previousChapter(); });
    add("leave", QStringLiteral("الخروج من القراءة بملء الشاشة"), QKeySequence(Qt::Key_Escape),
        [this] { leave(); });
    connect(menu_, &QMenu::aboutToShow, this, [this] { updateMenu(); });
    updateMenu();
}

void ReadingView::updateMenu()
{
    if (QAction* marks = menu_->findChild<QAction*>(QStringLiteral("marks")))
        marks->setText(marksHidden_ ? QStringLiteral("إظهار التشكيل") : QStringLiteral("إخفاء التشكيل"));
    for (QAction* action : menu_->actions()) {
        // Among the menu's actions the colours alone are checkable. setChecked does not emit
        // triggered, so this does not call setColours again.
        if (action->isCheckable())
            action->setChecked(action->data().toInt() == int(colours_));
    }
}

// Replaces everything that belongs to the previous chapter: selection, marks, pages and anchor are
// offsets into its text and mean nothing in the new one. Zoom, colours and the hiding of vowel
// marks carry over. On a hidden view the pages stay empty until open.
void ReadingView::setChapter(int number, int count, const QString& title, const rtf::RichDocument& document)
{
    chapter_ = number;
    chapterCount_ = count;
    title_ = title;
    document_ = document;
    map_ = PositionMap(document_);
    body_ = bodyFormat(document_);
    // Measured at zoom 1 and multiplied by zoom_ in frame, so a change of zoom needs no new
    // measurement.
    bodyCharWidth_ = averageCharWidth(fontOf(body_, 1.0));
    selStart_ = 0;
    selLength_ = 0;
    marks_.clear();
    markedText_.clear();
    pages_.clear();
    page_ = 0;
    anchor_ = 0;
    rebuild();
    // Called outright because turnTo does nothing when the index is unchanged: a new chapter
    // starts on page 0, and page_ is already 0, yet the text is different.
    pageTurned();
}

void ReadingView::open(QScreen* screen, int position, int length)
{
    settled_ = false;
    // The desktop is asked at most once, and not at all if setColours came first; later openings
    // keep the colours in use.
    if (!coloursChosen_) {
        colours_ = desktopReadingColours();
        coloursChosen_ = true;
    }
    QScreen* target = screen ? screen : QGuiApplication::primaryScreen();
    // A window that was never shown, or that leave has destroyed, has no native handle, and the
    // screen can only be set on a handle.
    if (!windowHandle())
        create();
    if (target && windowHandle())
        windowHandle()->setScreen(target);
    if (target)
        setGeometry(target->geometry());
    if (!layout_)
        rebuild();
    // A hidden widget gets its resize event only when it is shown. Laying out here, at the
    // geometry just set, gives showPosition pages to look in before the window appears.
    relayout();
    setSelection(position, length);
    showPosition(position);
    showFullScreen();
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void ReadingView::leave()
{
    findBox_->hide();
    // The window left for is activated while the view still shows, so the window manager has
    // no focus to hand on when the view goes (openbox gives it to the program's first window).
    if (OnLeave)
        OnLeave(chapter_, topPosition());
    hide();
    // The laid-out chapter is not kept while the reader is read instead; the next opening
    // builds it again, at the place it then opens.
    if (layout_)
        layout_.release()->deleteLater();
    // Cleared only after OnLeave has been given topPosition(), which reads the pages. With no
    // pages and no layout, the other methods that need them return early.
    pages_.clear();
    page_ = 0;
    // And the full-screen window's backing store with its native window: a screen's worth of
    // pixels.
    destroy();
}

QFont ReadingView::bodyFont() const
{
    return fontOf(body_, zoom_);
}

QFont ReadingView::captionFont() const
{
    QFont font = bodyFont();
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setPointSizeF(font.pointSizeF() * CaptionScale);
    return font;
}

ReadingView::Frame ReadingView::frame() const
{
    Frame f;
    const QFontMetricsF caption(captionFont());
    // A view 1000 high has a margin of 40; one 300 high would get 12 and so takes the minimum of
    // 16. The title and the footer each have two caption lines' height inside that margin.
    f.margin = std::max<qreal>(MinMargin, height() * MarginShare);
    f.headerBottom = f.margin + caption.height() * 2;
    f.footerTop = height() - f.margin - caption.height() * 2;
    const qreal side = std::max<qreal>(f.margin, width() * 0.05);
    // The narrower of the comfortable measure and the room between the sides. With characters 10
    // wide at zoom 1 in a view 1920 by 1080, the measure is 660 and the room 1920 - 2 * 96 = 1728,
    // so the column is 660 wide and starts at 630. At zoom 3 the measure, 1980, no longer fits and
    // the room decides.
    f.columnWidth =
        std::max<qreal>(1, std::min(MeasureCharacters * bodyCharWidth_ * zoom_, width() - 2 * side));
    f.columnLeft = (width() - f.columnWidth) / 2;
    return f;
}

QRectF ReadingView::columnRect() const
{
    const Frame f = frame();
    return QRectF(f.columnLeft, f.headerBottom, f.columnWidth, f.footerTop - f.headerBottom);
}

void ReadingView::rebuild()
{
    auto built = std::make_unique<QTextDocument>();
    built->setUndoRedoEnabled(false);
    // Laid out once, at the column's width, after every change below.
    built->setLayoutEnabled(false);
    // map_ is made from document_ but serves this build as well, so the text with hidden marks
    // must keep each character's position. That is why hidden marks leave HiddenVowelMark in the
    // layout, which pageText takes out again.
    buildTextDocument(marksHidden_ ? withVowelMarksHidden(document_) : document_, *built);
    built->setDocumentMargin(0);
    dressForReading(*built);
    if (zoom_ != 1.0)
        zoomDocument(*built, zoom_);
    // The chapter laid out before goes once the new one is on the screen: freeing it is not
    // worth a wait before the page shows.
    if (layout_)
        layout_.release()->deleteLater();
    layout_ = std::move(built);
    // The new document has no kashidas in it, so the record of the old ones is dropped rather than
    // taken out of the text.
    kashidas_.clear();
    // No column is narrower than 1, so -1 differs from any width and the next relayout cannot take
    // its shortcuts.
    laidOutWidth_ = -1;
    laidOutSize_ = QSize();
    // A hidden view is laid out once it knows the screen it fills (open).
    if (isVisible())
        relayout();
}

// Does as little as the change allows: a new column width lays the text out again, a new height
// alone only cuts new pages, and an unchanged size returns at once. Expects rebuild to have reset
// laidOutWidth_ whenever layout_ is a new document.
void ReadingView::relayout()
{
    if (!layout_)
        return;
    const QRectF column = columnRect();
    if (column.width() != laidOutWidth_) {
        // Held off while the kashidas come out, so that each removal does not lay out text whose
        // width is about to change.
        layout_->setLayoutEnabled(false);
        // Drawn out for the old width's lines.
        kashidas_.takeOut(*layout_);
        layout_->setTextWidth(column.width());
        // The pages are cut from the whole layout, so it is laid out at once.
        layOutWithinLimit(*layout_, zoom_);
        laidOutWidth_ = column.width();
    } else if (size() == laidOutSize_) {
        return;
    }
    laidOutSize_ = size();
    // In a very low window the header and footer can meet and leave the column a height of zero or
    // less; paginate is given at least 1.
    pages_ = paginate(*layout_, std::max<qreal>(1, column.height()));
    // After a change of height alone the layout still holds kashidas, and paginate counts them.
    // Stored without them, a page's start stays right as more lines are drawn out later.
    for (Page& page : pages_)
        page.firstPosition = kashidas_.toPlain(page.firstPosition);
    // Goes by the anchor and not by the old page number, which may now hold other text or be past
    // the end.
    showPageOf(anchor_);
}

int ReadingView::topPosition() const
{
    if (pages_.empty())
        return 0;
    return map_.toText(pages_[size_t(page_)].firstPosition);
}

// The end is the start of the next page, or the end of the chapter's text on the last page, so it
// is exclusive.
int ReadingView::pageEndPosition() const
{
    if (size_t(page_) + 1 < pages_.size())
        return map_.toText(pages_[size_t(page_) + 1].firstPosition);
    return int(document_.text().size());
}

QString ReadingView::pageText() const
{
    if (!layout_ || pages_.empty())
        return {};
    QTextCursor cursor(layout_.get());
    // The page's start in the layout as it stands now; kashidas added to earlier pages have pushed
    // it on. The difference matters: 12 added before a start of 500 put it at 512.
    const int start = kashidas_.toDrawn(pages_[size_t(page_)].firstPosition);
    const int end = size_t(page_) + 1 < pages_.size()
                        ? kashidas_.toDrawn(pages_[size_t(page_) + 1].firstPosition)
                        : layout_->characterCount() - 1;
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    // Backwards, so the positions still to look at stay.
    for (int p = end - 1; p >= start && !kashidas_.isEmpty(); --p) {
        if (kashidas_.isAdded(p))
            text.remove(p - start, 1);
    }
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    // Removed last, since it shortens the text and breaks its match with layout positions.
    text.remove(QChar(HiddenVowelMark));
    return text;
}

// A turn by the reader moves the anchor to the new page's top, so a later change of size or zoom
// keeps that place.
void ReadingView::showPage(int index)
{
    turnTo(index);
    anchor_ = topPosition();
}

void ReadingView::showPosition(int position)
{
    showPageOf(position);
    // The exact position is kept, not the page's top. Otherwise each change of size would move the
    // anchor back to the start of a page, and the place looked for could drift off the page.
    anchor_ = position;
}

// Leaves anchor_ alone, which lets relayout call it again and again without losing the reader's
// place.
void ReadingView::showPageOf(int position)
{
    if (!pages_.empty())
        turnTo(pageOfPosition(pages_, map_.toDocument(position)));
}

void ReadingView::turnTo(int index)
{
    // With no pages the upper bound is 0, not -1, so clamp gets a valid range.
    const int clamped = std::clamp(index, 0, std::max(0, pageCount() - 1));
    if (clamped == page_)
        return;
    page_ = clamped;
    pageTurned();
}

void ReadingView::pageTurned()
{
    update();
    if (!QAccessible::isActive())
        return;
    // A screen reader says where the turn went and reads the new page from its top.
    QAccessibleEvent described(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
    // The new text is reported as replacing an empty string at offset 0; the old page's text is no
    // longer at hand here. The caret event after it agrees with the adapter's cursorPosition,
    // which is 0.
    QAccessibleTextUpdateEvent replaced(this, 0, QString(), pageText());
    QAccessible::updateAccessibility(&replaced);
    QAccessibleTextCursorEvent caret(this, 0);
    QAccessible::updateAccessibility(&caret);
}

QString ReadingView::pageStatus() const
{
    return chapterOfText(chapter_, chapterCount_) + QStringLiteral("، ") + pageOfText(page_ + 1, pageCount());
}

// Past the chapter's last page the owner is asked for the next chapter; at the end of the last
// chapter nothing happens. Chapters count from 1 and pages from 0.
void ReadingView::nextPage()
{
    if (page_ + 1 < pageCount())
        showPage(page_ + 1);
    else if (chapter_ < chapterCount_ && OnChapterWanted)
        OnChapterWanted(chapter_ + 1);
}

void ReadingView::previousPage()
{
    if (page_ > 0) {
        showPage(page_ - 1);
    } else if (chapter_ > 1 && OnChapterWanted) {
        OnChapterWanted(chapter_ - 1);
        // Works on the chapter in place when the callback returns, so the handler has to call
        // setChapter before returning for the reader to land on the previous chapter's last page.
        lastPage();
    }
}

void ReadingView::firstPage()
{
    showPage(0);
}

void ReadingView::lastPage()
{
    showPage(pageCount() - 1);
}

void ReadingView::nextChapter()
{
    if (chapter_ < chapterCount_ && OnChapterWanted)
        OnChapterWanted(chapter_ + 1);
}

void ReadingView::previousChapter()
{
    if (chapter_ > 1 && OnChapterWanted)
        OnChapterWanted(chapter_ - 1);
}

void ReadingView::setColours(ReadingColours colours)
{
    colours_ = colours;
    coloursChosen_ = true;
    updateMenu();
    update();
}

void ReadingView::cycleColours()
{
    setColours(nextReadingColours(colours_));
}

// The zoom is applied to font sizes in the document, so the text is built anew instead of being
// scaled when painted. The anchor keeps the reader's place while the pages are cut again.
void ReadingView::setZoom(double zoom)
{
    if (zoom == zoom_)
        return;
    zoom_ = zoom;
    rebuild();
    update();
}

// Does not call OnVowelMarksHidden; toggleVowelMarks does. The owner can therefore set the state
// without being told of its own change.
void ReadingView::setVowelMarksHidden(bool hidden)
{
    if (hidden == marksHidden_)
        return;
    marksHidden_ = hidden;
    rebuild();
    updateMenu();
    update();
}

// The page's strip in the layout's coordinates, widened by the margin on both sides so that glyphs
// reaching past the column are not clipped. The index must be that of an existing page.
QRectF ReadingView::bandOf(int index) const
{
    const Page& page = pages_[size_t(index)];
    const Frame f = frame();
    return {-f.margin, page.top, f.columnWidth + 2 * f.margin, page.bottom - page.top};
}

void ReadingView::setPagesAhead()
{
    // The timer can fire after leave has hidden the view and dropped the layout.
    if (!layout_ || pages_.empty() || !isVisible())
        return;
    // The next page first, as the likelier turn. Kashidas added to the page before move everything
    // after it in the layout, including the current page; this does no harm to the pages' starts,
    // which are stored without them.
    for (const int index : {page_ + 1, page_ - 1}) {
        if (index < 0 || index >= pageCount())
            continue;
        const QRectF band = bandOf(index);
        if (kashidaOn_)
            kashidas_.justify(*layout_, band);
        alignJustifiedRightToLeftLines(*layout_, band);
    }
}

void ReadingView::setKashidaJustified(bool on)
{
    if (on == kashidaOn_)
        return;
    kashidaOn_ = on;
    // Switching off takes out the kashidas already drawn. Switching on needs only the repaint,
    // because paintEvent justifies the page it draws.
    if (layout_)
        kashidas_.takeOut(*layout_);
    update();
}

// Goes through both conversions, text to document and then document to drawn. The result holds
// only until kashidas are next added or taken out, so it is not to be kept.
int ReadingView::laidOutPosition(int textPosition) const
{
    return kashidas_.toDrawn(map_.toDocument(textPosition));
}

void ReadingView::toggleVowelMarks()
{
    setVowelMarksHidden(!marksHidden_);
    if (OnVowelMarksHidden)
        OnVowelMarksHidden(marksHidden_);
}

void ReadingView::setSelection(int start, int length)
{
    const int size = int(document_.text().size());
    // The start is clamped first and the length to what is left: start 95 and length 20 in a text
    // of 100 give 95 and 5.
    selStart_ = std::clamp(start, 0, size);
    selLength_ = std::clamp(length, 0, size - selStart_);
    update();
}

void ReadingView::markAll(const QString& text)
{
    marks_.clear();
    markedText_ = text;
    const QString& all = document_.text();
    const int size = int(all.size());
    rtf::Match m = rtf::findText(all, text, 0, size);
    // Each search begins where the last match ended, so matches do not overlap. An empty match
    // ends the loop, since it would otherwise search from the same place for ever.
    while (m.start >= 0 && m.length > 0) {
        marks_.push_back(m);
        m = rtf::findText(all, text, m.start + m.length, size);
    }
}

bool ReadingView::findNext(const QString& text)
{
    // Continues after the selection, which is the last match once a search has succeeded: a match
    // at 40 of length 5 is followed by a search from 45. Without a selection it starts at the
    // chapter's beginning, whatever page is showing.
    const int start = selLength_ != 0 ? selStart_ + selLength_ : 0;
    const rtf::Match found = rtf::findText(document_.text(), text, start, int(document_.text().size()));
    if (found.start < 0) {
        if (OnNotFound)
            OnNotFound();
        return false;
    }
    // Marks are gathered once for each text looked for; repeating the search only moves the
    // selection. setChapter empties both, so the same words are marked afresh in a new chapter.
    if (markedText_ != text || marks_.empty())
        markAll(text);
    setSelection(found.start, found.length);
    showPosition(found.start);
    return true;
}

void ReadingView::copy()
{
    int start = selStart_;
    int length = selLength_;
    if (length == 0) {
        // With nothing selected, the page on the screen is copied.
        start = topPosition();
        length = pageEndPosition() - start;
    }
    if (length <= 0)
        return;
    // As the reader copies: the chapter's own formats and sizes, the marks as written.
    QTextDocument written;
    buildTextDocument(document_, written);
    QTextCursor cursor(&written);
    // Only map_ is needed here: this document is freshly built and has no kashidas in it.
    cursor.setPosition(map_.toDocument(start));
    cursor.setPosition(map_.toDocument(start + length), QTextCursor::KeepAnchor);
    QString plain = document_.text().mid(start, length);
    plain.replace(QChar(0x000B), QStringLiteral("\r\n"));
    auto* mime = new QMimeData;
    mime->setHtml(QTextDocumentFragment(cursor).toHtml());
    mime->setText(plain);
    // The clipboard takes ownership of mime, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
}

void ReadingView::openFindBox()
{
    const Frame f = frame();
    const int boxWidth = int(std::min<qreal>(f.columnWidth, 360));
    const int boxHeight = int(QFontMetricsF(findBox_->font()).height() * 1.8);
    // The title is drawn centred in a box 1.5 caption lines high below the margin, so its middle
    // is 0.75 of a line down. The find box is centred on that point, where paintEvent leaves the
    // title out.
    const qreal titleMiddle = f.margin + QFontMetricsF(captionFont()).height() * 0.75;
    findBox_->setGeometry(int(f.columnLeft + (f.columnWidth - boxWidth) / 2),
                          int(titleMiddle - boxHeight / 2.0), boxWidth, boxHeight);
    findBox_->show();
    findBox_->raise();
    findBox_->setFocus(Qt::ShortcutFocusReason);
    findBox_->selectAll();
    update();
}

bool ReadingView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == findBox_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The box stays open and keeps the focus, so pressing Enter again goes to the next
            // match.
            findNext(findBox_->text());
            return true;
        }
        // Taken here so that Escape closes the box alone; passed on, it could reach commandKey,
        // which leaves the view.
        if (key->key() == Qt::Key_Escape) {
            findBox_->hide();
            setFocus(Qt::OtherFocusReason);
            update();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool ReadingView::commandKey(const QKeyEvent& event)
{
    // Masked to these four so that the keypad flag does not matter: Page Down on the keypad works
    // like the other one.
    const Qt::KeyboardModifiers mods =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (const auto zoom = zoomFromKey(event, zoom_)) {
        setZoom(*zoom);
        return true;
    }
    const int key = event.key();
    if (mods == Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_F: openFindBox(); return true;
        case Qt::Key_H: toggleVowelMarks(); return true;
        case Qt::Key_C: copy(); return true;
        case Qt::Key_P:
            if (OnPrint)
                OnPrint();
            return true;
        case Qt::Key_PageDown: nextChapter(); return true;
        case Qt::Key_PageUp: previousChapter(); return true;
        default: return false;
        }
    }
    if (key == Qt::Key_S && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        // The key counts as handled even when no handler is set, so it does not go on to other
        // uses.
        if (OnSavePdf)
            OnSavePdf();
        return true;
    }
    if ((key == Qt::Key_Escape || key == Qt::Key_F11) && mods == Qt::NoModifier) {
        leave();
        return true;
    }
    // T, or the letter the Arabic (101) layout has on that key.
    constexpr int ArabicFeh = 0x0641;
    if (mods == Qt::NoModifier && (key == Qt::Key_T || key == ArabicFeh)) {
        cycleColours();
        return true;
    }
    if ((key == Qt::Key_Menu && mods == Qt::NoModifier)
        || (key == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
        menu_->popup(mapToGlobal(columnRect().center().toPoint()));
        return true;
    }
    return false;
}

bool ReadingView::turningKey(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers mods =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = event.key();
    if (mods == Qt::NoModifier) {
        // Left goes forward and Right goes back, as the pages of a right-to-left book run.
        switch (key) {
        case Qt::Key_Space:
        case Qt::Key_PageDown:
        case Qt::Key_Left: nextPage(); return true;
        case Qt::Key_PageUp:
        case Qt::Key_Right: previousPage(); return true;
        case Qt::Key_Home: firstPage(); return true;
        case Qt::Key_End: lastPage(); return true;
        default: return false;
        }
    }
    if (mods == Qt::ShiftModifier && key == Qt::Key_Space) {
        previousPage();
        return true;
    }
    return false;
}

void ReadingView::keyPressEvent(QKeyEvent* event)
{
    if (commandKey(*event) || turningKey(*event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ReadingView::wheelEvent(QWheelEvent* event)
{
    if (const auto zoom = zoomFromWheel(*event, zoom_)) {
        setZoom(*zoom);
        event->accept();
        return;
    }
    // A notch of the wheel turns one page.
    wheelTurn_ += event->angleDelta().y();
    // Small movements add up and the rest is kept: three events of -50 make -150, which turns one
    // page forward and leaves -30. A fast spin can turn several pages in one event.
    while (wheelTurn_ <= -QWheelEvent::DefaultDeltasPerStep) {
        wheelTurn_ += QWheelEvent::DefaultDeltasPerStep;
        nextPage();
    }
    while (wheelTurn_ >= QWheelEvent::DefaultDeltasPerStep) {
        wheelTurn_ -= QWheelEvent::DefaultDeltasPerStep;
        previousPage();
    }
    event->accept();
}

void ReadingView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The left half is ahead in a right-to-left book.
    if (event->position().x() < width() / 2.0)
        nextPage();
    else
        previousPage();
    event->accept();
}

void ReadingView::contextMenuEvent(QContextMenuEvent* event)
{
    menu_->popup(event->globalPos());
    event->accept();
}

void ReadingView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Justifies the page as well as painting it, so the order matters: kashidas go in first, and only
// then are the positions of marks and selection worked out, since each insertion moves the text
// behind it.
void ReadingView::paintEvent(QPaintEvent* event)
{
    const ReadingPalette colours = readingPalette(colours_);
    QPainter painter(this);
    painter.fillRect(event->rect(), colours.background);
    if (!layout_ || pages_.empty())
        return;
    const Frame f = frame();
    const QFontMetricsF caption(captionFont());
    painter.setPen(colours.text);
    painter.setFont(captionFont());
    QTextOption centred(Qt::AlignCenter);
    centred.setTextDirection(Qt::RightToLeft);
    // The search box, while it is open, stands where the title is.
    if (!findBox_->isVisible())
        painter.drawText(QRectF(f.columnLeft, f.margin, f.columnWidth, caption.height() * 1.5), title_,
                         centred);
    const QRectF footer(f.columnLeft, f.footerTop + caption.height() * 0.5, f.columnWidth,
                        caption.height() * 1.5);
    QTextOption right(Qt::AlignRight | Qt::AlignVCenter);
    right.setTextDirection(Qt::RightToLeft);
    QTextOption left(Qt::AlignLeft | Qt::AlignVCenter);
    left.setTextDirection(Qt::RightToLeft);
    // The chapter where a line starts, the page where it ends; the painter mirrors the two
    // alignments in a right-to-left view.
    painter.drawText(footer, chapterOfText(chapter_, chapterCount_), left);
    painter.drawText(footer, pageOfText(page_ + 1, pageCount()), right);

    const Page& page = pages_[size_t(page_)];
    painter.save();
    // Moves the layout so that the page's top meets the bottom of the header: with a top of 1800
    // and a header ending at 90, the shift is -1710. Everything drawn until restore() is in layout
    // coordinates.
    painter.translate(f.columnLeft, f.headerBottom - page.top);
    // The page's lines only: the next page's first line starts below the band.
    const QRectF band = bandOf(page_);
    painter.setClipRect(band);
    // Set as each page is first drawn, not the whole chapter at its opening.
    if (kashidaOn_)
        kashidas_.justify(*layout_, band);
    alignJustifiedRightToLeftLines(*layout_, band);
    // The pages beside are set while this one is read; just after the opening, the window
    // manager's mapping and sizing of the view go first.
    setAhead_.start(settled_ ? 0 : SetAheadAfterOpening);
    // open resets this, so only the first paint after an opening that has a page to draw uses the
    // longer delay.
    settled_ = true;
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = band;
    context.palette.setColor(QPalette::Text, colours.text);
    const int pageEnd = pageEndPosition();
    const int pageStart = topPosition();
    QTextCharFormat mark;
    mark.setBackground(colours.mark);
    for (const rtf::Match& hit : marks_) {
        // Marks off this page are skipped, so no cursors are made for them. One that began on the
        // page before and runs into this one is kept, and the clip hides its other part.
        if (hit.start + hit.length < pageStart || hit.start > pageEnd)
            continue;
        QTextCursor cursor(layout_.get());
        cursor.setPosition(laidOutPosition(hit.start));
        cursor.setPosition(laidOutPosition(hit.start + hit.length), QTextCursor::KeepAnchor);
        context.selections.append({cursor, mark});
    }
    if (selLength_ > 0) {
        QTextCharFormat selected;
        selected.setBackground(colours.selection);
        selected.setForeground(colours.selectedText);
        QTextCursor cursor(layout_.get());
        cursor.setPosition(laidOutPosition(selStart_));
        cursor.setPosition(laidOutPosition(selStart_ + selLength_), QTextCursor::KeepAnchor);
        context.selections.append({cursor, selected});
    }
    layout_->documentLayout()->draw(&painter, context);
    painter.restore();
}

} // namespace qunut
