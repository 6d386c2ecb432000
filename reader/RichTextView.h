#pragma once

#include "reader/DocumentBuilder.h"
#include "reader/rtf/RichTextModel.h"
#include "reader/rtf/TextFind.h"

#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QTextEdit>

#include <vector>

class QPrinter;

namespace qunut {

// The message that scrolls the caret into view, under its rich edit name.
inline constexpr int EM_SCROLLCARET = 0x00B7;

// The book's rich text view: read-only, right to left, wrapped to its width, with a vertical
// scroll bar. The model holds the content and the selection; the widget renders them, and only
// once it is shown (or printed), so a view that is never shown costs no layout.
class RichTextView : public QTextEdit {
    Q_OBJECT

public:
    explicit RichTextView(QWidget* parent = nullptr);
    ~RichTextView() override;

    // Throws qunut::Error "Cannot open file %s" or "Failed to Load Stream"; the content is then
    // unchanged. The selection is empty at 0 afterwards.
    void LoadFromFile(const QString& path);
    void setRichDocument(rtf::RichDocument document);

    // The whole text, paragraph breaks as CR LF.
    const QString& Text() const { return model_.text(); }
    int TextLength() const { return model_.textLength(); }

    // First match in [start, start + length), or -1; lastFindLength() is then the match's length.
    int FindText(const QString& text, int start, int length);
    int lastFindLength() const { return lastFindLength_; }

    int SelStart() const { return model_.selStart(); }
    int SelLength() const { return model_.selLength(); }
    void SetSelStart(int position);
    void SetSelLength(int count);

    void SetFocus();
    void scrollCaret();
    // Handles EM_SCROLLCARET; other messages do nothing. Returns 0.
    int Perform(int message, int wParam = 0, int lParam = 0);

    // The selection as HTML and as plain text with CR LF line breaks.
    void CopyToClipboard();

    // Left, top, right, bottom in printer device units.
    QRect PageRect() const { return pageRect_; }
    void SetPageRect(const QRect& rect) { pageRect_ = rect; }
    void SetPageRect(int left, int top, int right, int bottom);
    // Prints on the default printer; the overload prints on the printer given. The pages show
    // what the view shows (vowel marks hidden or not).
    void Print(const QString& title);
    void Print(const QString& title, QPrinter& printer);
    // Writes the whole document as a PDF laid out as it prints: see saveDocumentAsPdf.
    QString saveAsPdf(const QString& name, const QString& folder);

    // Every place the finding rule finds text in the content, from the start and each after the
    // one before, as the search goes, drawn with a light mark under the text and the selection.
    // The marks are the view's own drawing: the document, positions, copy and print are
    // untouched. New content takes them away; an empty text clears them.
    void markHits(const QString& text);
    void clearMarkedHits();
    const std::vector<rtf::Match>& markedHits() const { return marks_; }
    const QString& markedText() const { return markedText_; }
    static QColor hitMarkColor();

    // Hidden vowel marks are drawn as nothing; they stay in the content, so positions, finding,
    // the selection and copy are those of the marked text. The choice holds for later content.
    bool vowelMarksHidden() const { return marksHidden_; }
    void setVowelMarksHidden(bool hidden);

    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool hide);
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool readOnly);
    void SetColor(const QColor& color);

    // The menu a right-click opens; none by default.
    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }
    QMenu* PopupMenu() const { return popupMenu_; }

    const rtf::RichTextModel& model() const { return model_; }

    // Rendering state, for the window code and for checks.
    bool isRendered() const { return built_ && builtRevision_ == model_.revision(); }
    // Builds the view's document now, not at its next showing: the faces its layout looks up
    // are then at hand when it shows (for a view shown long after it is made).
    void renderAhead() { ensureRendered(); }
    int buildCount() const { return buildCount_; }
    int toDocumentPosition(int textPosition) const;
    int fromDocumentPosition(int documentPosition) const;

    // The zoom of the chapter's text, 1 at its own sizes; kept from chapter to chapter.
    double zoom() const { return zoom_; }
    void setZoom(double zoom);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    void contentReplaced();
    void renderIfShown();
    void ensureRendered();
    void pushSelection();
    // Once a long chapter is laid out to its end.
    void laidOutInFull();
    void pullSelection();
    void documentEdited();
    const PositionMap& positionMap() const;
    void applyMarks();
    // Shown with its window's focus, which the window system has not handed over yet.
    bool awaitingFocus() const;
    // The selection as copy gives it, from a document with its marks whatever the view shows.
    QMimeData* selectionMimeData(int start, int length) const;

    rtf::RichTextModel model_;
    mutable PositionMap map_;
    mutable quint64 mapRevision_ = ~quint64(0);
    QTextDocument* rendered_ = nullptr;
    bool built_ = false;
    quint64 builtRevision_ = 0;
    int buildCount_ = 0;
    bool pushing_ = false;
    bool hideSelection_ = true;
    // Whether the view has had the focus since it was shown, and whether its last paint left a
    // hidden selection out.
    bool focusedSinceShown_ = false;
    bool paintedSelectionHidden_ = false;
    double zoom_ = 1.0;
    int lastFindLength_ = 0;
    std::vector<rtf::Match> marks_;
    QString markedText_;
    bool marksHidden_ = false;
    QRect pageRect_;
    QPointer<QMenu> popupMenu_;
};

} // namespace qunut
