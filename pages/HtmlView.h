#pragma once

#include "pages/ReadingOrder.h"

#include <QByteArrayView>
#include <QMimeData>
#include <QTextBrowser>
#include <QUrl>
#include <QVariant>

class QKeyEvent;
class QTextTable;

#include <functional>
#include <optional>
#include <tuple>

namespace qunut {

// The page viewer's HTML view: shows one page file, right-to-left, and nothing else. It reads
// no other file and nothing from the network; web and mail links go to the desktop's handler.
// Assistive technology reads it as a PageAccessible once installPageAccessible has run.
class HtmlView : public QTextBrowser {
    Q_OBJECT
public:
    using UrlOpener = std::function<void(const QUrl&)>;

    explicit HtmlView(QWidget* parent = nullptr);

    // Reads the page file at path whole (the file may be deleted afterwards), decodes it by the
    // charset its meta element declares and shows it from the top. Throws qunut::Error
    // "Cannot open file %s" when the file cannot be read; the view is unchanged then.
    void Navigate(const QString& path);

    // Measures the sizes page (a page file's bytes) gives for their exact widths, as Navigate
    // would in this view's font, and keeps nothing else: done ahead, while the splash shows, the
    // page's opening lays out no sample line of its own.
    void prepareExactSizes(QByteArrayView page) const;

    // Called by Navigate once the page is in the document, before its layout: the parse has
    // let go of its memory by then, and the layout leaves time for other work on the side.
    void setPageReadHandler(std::function<void()> handler);

    // Who opens http, https and mailto links; QDesktopServices::openUrl unless replaced.
    void setUrlOpener(UrlOpener opener);

    // Refuses every resource: the page's text is all the view shows.
    QVariant loadResource(int type, const QUrl& name) override;

    // The zoom of the page's text, 1 at its own sizes; kept from page to page.
    double zoom() const { return zoom_; }
    void setZoom(double zoom);

    // The page's text in reading order, which assistive technology is given; kept until the
    // document changes.
    const ReadingOrder& readingOrder() const;

    // The reading offsets a selection covers: of the cells it holds when it is a block of a
    // table's cells, else of its characters.
    std::pair<int, int> readingOffsets(const QTextCursor& cursor) const;

protected:
    // A selection's text and HTML give the cells of a right-to-left table in reading order,
    // where the view keeps them reversed to show them right to left.
    QMimeData* createMimeDataFromSelection() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Tab and Shift+Tab go through the links as the page is read, then on out of the view.
    bool focusNextPrevChild(bool next) override;

private slots:
    void announceCursor();

private:
    // The width the page is laid out at.
    qreal layoutWidth() const;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void followLink(const QUrl& url);
    void applyPageDefaults();
    void quietDocumentOrderEvents();
    void announceText(const QString& before);
    // What a screen reader is told when the caret has just come into a table cell: its row,
    // its column as read and its text; empty elsewhere and within the same cell.
    QString enteredCell();
    // Left and Right move the caret a character (Ctrl: a word) in reading order.
    bool moveCaretInReadingOrder(const QKeyEvent& event);
    void focusLink(int start, int end);

    UrlOpener opener_;
    std::function<void()> pageRead_;
    double zoom_ = 1.0;
    bool navigating_ = false;
    QObject* control_ = nullptr;
    mutable std::optional<ReadingOrder> order_;
    std::tuple<const QTextTable*, int, int> lastCell_ {nullptr, -1, -1};
};

} // namespace qunut
