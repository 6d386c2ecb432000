#include "pages/HtmlView.h"

#include "core/Error.h"
#include "pages/WordHtml.h"
#include "toolkit/Skin.h"
#include "toolkit/JustifiedLines.h"
#include "toolkit/Zoom.h"

#include <QDesktopServices>
#include <QFile>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QPalette>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextOption>

#include <vector>

using namespace Qt::StringLiterals;

namespace qunut {

namespace {

// QTextDocument's own loadResource reads any local file a page names (img, link, background,
// @import) when the view declines it; this document declines for good.
class PageDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// HTML's left and right are the page's own sides; Qt reads an alignment without AlignAbsolute
// as mirrored in a right-to-left paragraph, so text-align:right would land on the left.
void MakeAlignmentsAbsolute(QTextDocument* doc)
{
    QTextCursor cursor(doc);
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (!format.hasProperty(QTextFormat::BlockAlignment))
            continue;
        const Qt::Alignment alignment = format.alignment();
        if ((alignment & (Qt::AlignLeft | Qt::AlignRight)) && !(alignment & Qt::AlignAbsolute)) {
            format.setAlignment(alignment | Qt::AlignAbsolute);
            cursor.setPosition(block.position());
            cursor.setBlockFormat(format);
        }
    }
}

// Qt scales a heading's text (and <big>, <small>) from the view's font by a size adjustment
// that wins over the page's own font-size: an h1 of 22pt came out at twice the desktop's size.
// Where the page gives a size, that size alone counts.
void KeepExplicitSizes(QTextDocument* doc)
{
    // Found first and set afterwards: setting a format merges fragments under the iterator.
    struct Range {
        int from;
        int to;
        QTextCharFormat format;
    };
    std::vector<Range> ranges;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (!format.hasProperty(QTextFormat::FontSizeAdjustment)
                || !(format.hasProperty(QTextFormat::FontPointSize)
                     || format.hasProperty(QTextFormat::FontPixelSize)))
                continue;
            format.clearProperty(QTextFormat::FontSizeAdjustment);
            ranges.push_back({fragment.position(), fragment.position() + fragment.length(), format});
        }
    }
    QTextCursor cursor(doc);
    for (const Range& range : ranges) {
        cursor.setPosition(range.from);
        cursor.setPosition(range.to, QTextCursor::KeepAnchor);
        cursor.setCharFormat(range.format);
    }
}

} // namespace

HtmlView::HtmlView(QWidget* parent)
    : QTextBrowser(parent), opener_([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    setDocument(new PageDocument(this));
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setLayoutDirection(Qt::RightToLeft);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lines break between words only, as in a browser; a table column is then at least as
    // wide as its longest word.
    setWordWrapMode(QTextOption::WordWrap);
    // Lines wrap to the view. Qt counts a hanging first line of a right-to-left paragraph
    // (Word's list items) as reaching past the page, which alone would bring up a horizontal
    // bar and shift the page sideways; the page stays against its right edge instead.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this](int minimum, int maximum) {
        horizontalScrollBar()->setValue(isRightToLeft() ? maximum : minimum);
    });
    connect(this, &QTextBrowser::anchorClicked, this, &HtmlView::FollowLink);
    // A page is black on white where it gives no colours of its own, as a browser shows it,
    // whatever the desktop's theme: its own dark headings stay legible on a dark desktop.
    SetControlColor(this, Qt::white);
    ApplyPageDefaults();
}

void HtmlView::setUrlOpener(UrlOpener opener)
{
    opener_ = std::move(opener);
}

QVariant HtmlView::loadResource(int, const QUrl&)
{
    return {};
}

void HtmlView::Navigate(const QString& path)
{
    QString html;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw Error(u"Cannot open file %1"_s.arg(path));
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw Error(u"Cannot open file %1"_s.arg(path));
        html = pages::MirrorRightToLeftTables(
            pages::ResolveStyleSheets(pages::NormaliseWordHtml(pages::DecodePage(bytes))));
    }
    // The parse below is the page's high-water mark: the file's bytes are gone by then, and
    // the text keeps no room it grew into.
    html.squeeze();

    // Laid out once, when the page is complete: the passes below change formats all over it,
    // and a laid-out document (its tables above all) is laid out anew on every change.
    QTextDocument* const doc = document();
    doc->setLayoutEnabled(false);
    doc->setBaseUrl(QUrl());
    doc->setMetaInformation(QTextDocument::DocumentUrl, QString());
    ApplyPageDefaults();
    setHtml(html);
    ApplyPageDefaults();
    MakeAlignmentsAbsolute(doc);
    KeepExplicitSizes(doc);
    if (zoom_ != 1.0)
        ZoomDocument(*doc, zoom_);
    doc->setLayoutEnabled(true);

    // The body's bgcolor lands on the root frame; the viewport below a short page shows it too.
    QPalette pal = palette();
    const QBrush background = doc->rootFrame()->frameFormat().background();
    if (background.style() != Qt::NoBrush)
        pal.setBrush(QPalette::Base, background);
    viewport()->setPalette(pal);

    moveCursor(QTextCursor::Start);
    verticalScrollBar()->setValue(0);
}

void HtmlView::ApplyPageDefaults()
{
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(Qt::RightToLeft);
    document()->setDefaultTextOption(option);
}

void HtmlView::SetZoom(double zoom)
{
    if (zoom == zoom_)
        return;
    zoom_ = zoom;
    ZoomDocument(*document(), zoom_);
}

void HtmlView::keyPressEvent(QKeyEvent* event)
{
    if (const auto zoom = ZoomFromKey(*event, zoom_)) {
        SetZoom(*zoom);
        event->accept();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

void HtmlView::wheelEvent(QWheelEvent* event)
{
    if (const auto zoom = ZoomFromWheel(*event, zoom_)) {
        SetZoom(*zoom);
        event->accept();
        return;
    }
    QTextBrowser::wheelEvent(event);
}

void HtmlView::paintEvent(QPaintEvent* event)
{
    AlignJustifiedRightToLeftLines(*this, event->rect());
    QTextBrowser::paintEvent(event);
}

void HtmlView::FollowLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https" || scheme == u"mailto") {
        if (opener_)
            opener_(url);
        return;
    }
    if (url.isRelative() && url.path().isEmpty() && url.hasFragment()) {
        scrollToAnchor(url.fragment());
        return;
    }
    // Any other target (local files, the support folders, other schemes) stays unopened:
    // the view shows only the page it was directed to.
}

} // namespace qunut
