#include "toolkit/Picture.h"

#include "core/Error.h"
#include "toolkit/Guard.h"

#include <QAbstractScrollArea>
#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QTimer>

#include <system_error>

namespace qunut {
namespace {

// How long the pixels decoded ahead outlast the paint that took them.
constexpr int LingerMs = 300;

// Paints the rows of area from the JPEG, a band at a time, so a repaint never holds the whole
// picture.
bool paintRows(const QByteArray& bytes, const QRect& area, QPainter& painter)
{
    return decodeJpegRows(bytes, area,
                          [&painter](const QImage& band, const QPoint& at) { painter.drawImage(at, band); });
}

// Where a scroll area's hidden scroll bars may show, in its coordinates: a bar that appears
// once its content is laid out narrows the viewport, and its own paint is not opaque.
QRegion scrollBarRoom(const QAbstractScrollArea& area)
{
    QRegion room;
    const QRect inside = area.contentsRect();
    const QScrollBar* vertical = area.verticalScrollBar();
    if (area.verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && !vertical->isVisibleTo(&area)) {
        const int width = vertical->sizeHint().width();
        // Either side: the layout direction decides which.
        room += QRect(inside.left(), inside.top(), width, inside.height());
        room += QRect(inside.right() + 1 - width, inside.top(), width, inside.height());
    }
    const QScrollBar* horizontal = area.horizontalScrollBar();
    if (area.horizontalScrollBarPolicy() == Qt::ScrollBarAsNeeded && !horizontal->isVisibleTo(&area)) {
        const int height = horizontal->sizeHint().height();
        room += QRect(inside.left(), inside.bottom() + 1 - height, inside.width(), height);
    }
    return room;
}

// The part of widget that it paints opaque, in its own coordinates: all of it when it says so
// (as Qt takes it: an opaque paint flag, or an opaque background it fills), else what its
// children paint opaque within it.
QRegion opaqueArea(const QWidget& widget)
{
    QRegion area;
    if (widget.graphicsEffect() != nullptr)
        return area;
    const QBrush fill = widget.palette().brush(widget.backgroundRole());
    if (widget.testAttribute(Qt::WA_OpaquePaintEvent)
        || (widget.autoFillBackground() && fill.style() == Qt::SolidPattern && fill.isOpaque()))
        area = widget.rect();
    else
        for (const QObject* object : widget.children()) {
            const auto* child = qobject_cast<const QWidget*>(object);
            if (child != nullptr && !child->isWindow() && !child->isHidden())
                area += opaqueArea(*child).translated(child->pos());
        }
    if (const auto* scrolled = qobject_cast<const QAbstractScrollArea*>(&widget))
        area -= scrollBarRoom(*scrolled);
    if (!widget.mask().isEmpty())
        area &= widget.mask();
    return area & widget.rect();
}

// What the widgets above picture (its later siblings, not hidden) cover of it with opaque
// paint, in its coordinates: Qt paints them over it, so nothing drawn there would show.
QRegion coveredFromAbove(const QWidget& picture)
{
    QRegion covered;
    const QWidget* parent = picture.parentWidget();
    if (parent == nullptr)
        return covered;
    const QObjectList& siblings = parent->children();
    for (qsizetype i = siblings.indexOf(&picture) + 1; i > 0 && i < siblings.size(); ++i) {
        const auto* sibling = qobject_cast<const QWidget*>(siblings[i]);
        if (sibling != nullptr && !sibling->isWindow() && !sibling->isHidden())
            covered += opaqueArea(*sibling).translated(sibling->pos() - picture.pos());
    }
    return covered;
}

} // namespace

Picture::Picture(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    show();
}

Picture::~Picture()
{
    dropDecodedAhead();
}

void Picture::SetPicture(const QImage& picture)
{
    dropDecodedAhead();
    image_ = picture;
    jpeg_.clear();
    name_.clear();
    natural_ = image_.size();
    resize(natural_);
    update();
}

void Picture::loadJpeg(const QByteArray& bytes, const QString& name, bool keepDecoded)
{
    // Both throw before anything here changes.
    QImage decoded = keepDecoded ? decodeJpeg(bytes, name) : QImage();
    const QSize size = keepDecoded ? decoded.size() : checkJpeg(bytes, name);
    dropDecodedAhead();
    image_ = std::move(decoded);
    jpeg_ = bytes;
    name_ = name;
    natural_ = size;
    resize(natural_);
    update();
}

const QImage& Picture::image() const
{
    if (image_.isNull() && !jpeg_.isEmpty()) {
        try {
            image_ = decodeJpeg(jpeg_, name_);
        } catch (const Error&) {
            // It decoded when it was loaded, so this does not happen; the picture stays empty.
        }
    }
    return image_;
}

void Picture::SetStretch(bool on)
{
    stretch_ = on;
    update();
}

void Picture::decodeAhead()
{
    dropDecodedAhead();
    // Only where a paint would decode the JPEG itself: unscaled, one pixel per device pixel.
    if (!image_.isNull() || jpeg_.isEmpty() || (stretch_ && size() != natural_) || devicePixelRatio() != 1)
        return;
    const QRegion shown = QRegion(rect()) - coveredFromAbove(*this);
    if (shown.isEmpty())
        return;
    // Made here, so that the memory comes from where the paint that lets it go would take it.
    std::vector<Part> parts;
    for (const QRect& area : shown) {
        QImage pixels(area.size(), QImage::Format_RGB32);
        if (pixels.isNull())
            return;
        parts.push_back({area, std::move(pixels)});
    }
    // One decode over the rows of every part, each band copied into the parts it crosses.
    try {
        ahead_ = std::async(std::launch::async, [bytes = jpeg_, parts = std::move(parts),
                                                 rows = shown.boundingRect()]() mutable {
            const bool decoded = decodeJpegRows(bytes, rows, [&parts](const QImage& band, const QPoint& at) {
                const QRect bandArea(at, band.size());
                for (Part& part : parts) {
                    const QRect common = bandArea & part.area;
                    if (common.isEmpty())
                        continue;
                    QPainter into(&part.pixels);
                    into.drawImage(common.topLeft() - part.area.topLeft(), band, common.translated(-at));
                }
            });
            return decoded ? std::move(parts) : std::vector<Part>();
        });
    } catch (const std::system_error&) {
        // No thread to be had: the paint decodes the picture itself, as without this.
    }
}

void Picture::dropDecodedAhead()
{
    if (ahead_.valid())
        (void)ahead_.get();
    lingering_ = std::vector<Part>();
}

void Picture::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const bool scaled = stretch_ && size() != natural_;
    // Above one device pixel per pixel the picture is scaled smoothly, from the whole picture
    // at once: bands scaled apart would each blend their edge rows with nothing.
    const bool dense = painter.device()->devicePixelRatio() != 1;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool decodedAhead = ahead_.valid();
    if (decodedAhead) {
        lingering_ = ahead_.get();
        // The frames of scroll areas repaint over it once their bars show, just after the
        // first paint, and take their pixels from these; then they go.
        QTimer::singleShot(LingerMs, this, [this] { lingering_ = std::vector<Part>(); });
    }
    if (image_.isNull() && !jpeg_.isEmpty() && !scaled && !dense) {
        QRegion rest = event->region();
        if (!lingering_.empty()) {
            // What was decoded ahead, and nothing where opaque widgets above paint anyway.
            for (const Part& part : lingering_) {
                if (!rest.intersects(part.area))
                    continue;
                painter.drawImage(part.area.topLeft(), part.pixels);
                rest -= part.area;
            }
            if (decodedAhead)
                rest -= coveredFromAbove(*this);
            if (rest.isEmpty())
                return;
            painter.setClipRegion(rest);
        }
        // Only the rows and columns this paint covers.
        (void)paintRows(jpeg_, rest.boundingRect(), painter);
        return;
    }
    const QImage& picture = image();
    if (picture.isNull())
        return;
    if (scaled)
        painter.drawImage(rect(), picture);
    else
        painter.drawImage(QPoint(0, 0), picture);
    // The window's backing store holds these pixels now, and a later paint decodes what it
    // covers from the JPEG; the decoded picture would be a second copy of the window.
    if (!jpeg_.isEmpty())
        image_ = QImage();
}

void Picture::hideEvent(QHideEvent* event)
{
    dropDecodedAhead();
    // A hidden window's picture costs its full size in memory for nothing; the JPEG is kept.
    if (!jpeg_.isEmpty())
        image_ = QImage();
    QWidget::hideEvent(event);
}

void Picture::mousePressEvent(QMouseEvent* event)
{
    click_.press(event);
}

void Picture::mouseReleaseEvent(QMouseEvent* event)
{
    if (click_.release(event, rect())) {
        auto handler = OnClick;
        guarded(handler);
    }
}

void Picture::mouseDoubleClickEvent(QMouseEvent* event)
{
    click_.doubleClick(event);
}

} // namespace qunut
