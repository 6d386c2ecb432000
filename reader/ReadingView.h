#pragma once

#include "reader/DocumentBuilder.h"
#include "reader/PageLayout.h"
#include "reader/ReadablePage.h"
#include "reader/rtf/RichDocument.h"
#include "reader/rtf/TextFind.h"
#include "textlayout/Kashida.h"

#include <QColor>
#include <QFont>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class QMenu;
class QScreen;
class QTextDocument;

namespace qunut {

// The reading view's colours: day (dark on cream), sepia and night (light on near-black).
enum class ReadingColours { Day, Sepia, Night };

struct ReadingPalette {
    QColor background;
    QColor text;
    QColor mark; // behind every place a find found
    QColor selection;
    QColor selectedText;
};

ReadingPalette readingPalette(ReadingColours colours);
// Night on a dark desktop, day on any other.
ReadingColours desktopReadingColours();
// The one after colours, round the three.
ReadingColours nextReadingColours(ReadingColours colours);
// Its name in the view's menu.
QString readingColoursName(ReadingColours colours);

// The captions of the footer, as the book writes them.
QString chapterOfText(int chapter, int count);
QString pageOfText(int page, int count);

// A chapter read as a book: full screen, one page at a time in one centred right-to-left column
// of justified lines about 66 characters of the body size wide, the chapter's title at the top,
// its number and the page at the bottom. The view shows a copy of the chapter's document; every
// position it takes and gives is one of that document's text (paragraph breaks as CR LF), the
// positions the reader uses.
class ReadingView : public QWidget, public ReadablePage {
    Q_OBJECT

public:
    explicit ReadingView(QWidget* parent = nullptr);
    ~ReadingView() override;

    // The chapter shown from now on, number of count, at its first page.
    void setChapter(int number, int count, const QString& title, const rtf::RichDocument& document);
    int chapter() const { return chapter_; }
    int chapterCount() const { return chapterCount_; }
    QString title() const override { return title_; }
    const rtf::RichDocument& document() const { return document_; }

    // Fills screen (the primary one when null) and shows the page that holds position, with
    // length characters from it selected. The first opening takes its colours from the desktop.
    void open(QScreen* screen, int position, int length = 0);
    // Hides the view and tells OnLeave where it was.
    void leave();

    // Pages of the chapter, 0-based.
    int pageIndex() const { return page_; }
    int pageCount() const { return int(pages_.size()); }
    const std::vector<Page>& pages() const { return pages_; }
    // The position of the first character on the page shown.
    int topPosition() const;
    // The first position past the page shown (the text's length on the last page).
    int pageEndPosition() const;
    // The page's text as a screen reader reads it: paragraphs end in a line feed.
    QString pageText() const override;
    // "الفصل n من 10، الصفحة p من P".
    QString pageStatus() const override;
    void showPage(int index);
    // Shows the page that holds position.
    void showPosition(int position);

    // Forward and back; past the chapter's last or first page into the next or previous chapter
    // (through OnChapterWanted), no further than the book's ends.
    void nextPage();
    void previousPage();
    void firstPage();
    void lastPage();
    void nextChapter();
    void previousChapter();

    ReadingColours colours() const { return colours_; }
    void setColours(ReadingColours colours);
    void cycleColours();

    double zoom() const { return zoom_; }
    // Reflows at the new size and keeps the place: the page shown holds the top position of
    // before.
    void setZoom(double zoom);

    // Whether the lines are justified by lengthened joins first and by spaces after (the
    // default), or by spaces only.
    bool kashidaJustified() const { return kashidaOn_; }
    void setKashidaJustified(bool on);
    // The tatweel the page's lines were lengthened by, in layoutDocument().
    const Kashidas& kashidas() const { return kashidas_; }

    bool vowelMarksHidden() const { return marksHidden_; }
    void setVowelMarksHidden(bool hidden);

    // Find next as the reader has it: from just after the selection, from the top without one;
    // the hit is selected, its page shown and every place of the text marked. False when there
    // is none (OnNotFound has run).
    bool findNext(const QString& text);
    const std::vector<rtf::Match>& markedHits() const { return marks_; }
    int selStart() const { return selStart_; }
    int selLength() const { return selLength_; }
    void setSelection(int start, int length);
    // The selection on the clipboard as the reader copies it; the page's text without one.
    void copy();
    QLineEdit* findBox() const { return findBox_; }
    QMenu* menu() const { return menu_; }

    // Where the page's lines go, and the measure they are set at, in the view's coordinates.
    QRectF columnRect() const;
    // The body text's font at the view's zoom.
    QFont bodyFont() const;
    // The document as laid out for the view: the chapter's built document with the tatweel of
    // kashidas() added; the pages' first positions are positions without them.
    const QTextDocument* layoutDocument() const { return layout_.get(); }
    // A position of the chapter's text in layoutDocument().
    int laidOutPosition(int textPosition) const;

    // The chapter number the view needs next; the handler loads it and calls setChapter.
    std::function<void(int chapter)> OnChapterWanted;
    std::function<void(int chapter, int position)> OnLeave;
    std::function<void()> OnNotFound;
    std::function<void()> OnPrint;
    std::function<void()> OnSavePdf;
    std::function<void(bool hidden)> OnVowelMarksHidden;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Frame {
        qreal margin = 0;
        qreal headerBottom = 0;
        qreal footerTop = 0;
        qreal columnLeft = 0;
        qreal columnWidth = 0;
    };

    void buildMenu();
    void updateMenu();
    void rebuild();
    void relayout();
    Frame frame() const;
    void pageTurned();
    // Shows the page holding position, or the page index, leaving the place read as it was.
    void showPageOf(int position);
    void turnTo(int index);
    bool commandKey(const QKeyEvent& event);
    bool turningKey(const QKeyEvent& event);
    void openFindBox();
    void markAll(const QString& text);
    void toggleVowelMarks();
    QFont captionFont() const;
    // The band of page index in layoutDocument(), wide enough for its lines' overhang.
    QRectF bandOf(int index) const;
    void setPagesAhead();

    int chapter_ = 0;
    int chapterCount_ = 0;
    QString title_;
    rtf::RichDocument document_;
    PositionMap map_;
    rtf::CharFormat body_;
    qreal bodyCharWidth_ = 0; // at zoom 1
    std::unique_ptr<QTextDocument> layout_;
    Kashidas kashidas_;
    bool kashidaOn_ = true;
    // Sets the pages beside the one shown while it is read, so a turn finds them ready.
    QTimer setAhead_;
    bool settled_ = false; // painted since it was opened
    qreal laidOutWidth_ = -1;
    QSize laidOutSize_;
    std::vector<Page> pages_;
    int page_ = 0;
    // The place read: kept through zoom, hidden marks and new sizes, moved by turning.
    int anchor_ = 0;
    ReadingColours colours_ = ReadingColours::Day;
    bool coloursChosen_ = false;
    double zoom_ = 1.0;
    bool marksHidden_ = false;
    int selStart_ = 0;
    int selLength_ = 0;
    std::vector<rtf::Match> marks_;
    QString markedText_;
    int wheelTurn_ = 0;
    QLineEdit* findBox_ = nullptr;
    QMenu* menu_ = nullptr;
};

} // namespace qunut
