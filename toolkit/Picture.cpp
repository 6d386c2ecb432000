#include "toolkit/Picture.h"

#include "core/Error.h"
#include "toolkit/Guard.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace qunut {
namespace {

// Paints the rows of area from the JPEG, a band at a time, so a repaint never holds the whole
// picture.
bool paintRows(const QByteArray& bytes, const QRect& area, QPainter& painter)
{
    return decodeJpegRows(bytes, area, [&painter](const QImage& band, const QPoint& at) {
        painter.drawImage(at, band);
    });
}

} // namespace

Picture::Picture(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    show();
}

void Picture::SetPicture(const QImage& picture)
{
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

void Picture::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const bool scaled = stretch_ && size() != natural_;
    // Above one device pixel per pixel the picture is scaled smoothly, from the whole picture
    // at once: bands scaled apart would each blend their edge rows with nothing.
    const bool dense = painter.device()->devicePixelRatio() != 1;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (image_.isNull() && !jpeg_.isEmpty() && !scaled && !dense) {
        // Only the rows and columns this paint covers.
        (void)paintRows(jpeg_, event->rect(), painter);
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
