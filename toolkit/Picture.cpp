#include "toolkit/Picture.h"

#include "toolkit/Error.h"
#include "toolkit/Guard.h"

#include <QMouseEvent>
#include <QPainter>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace qunut {
namespace {

// Pictures larger than any screen are refused before their memory is asked for.
constexpr JDIMENSION MaxSide = 16384;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void onError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void onMessage(j_common_ptr cinfo, int level)
{
    // Corrupt-data warnings (premature end, bad Huffman code) would leave grey blocks in a
    // stored picture; they count as errors.
    if (level < 0)
        onError(cinfo);
}

// No C++ object with a destructor lives in this frame across setjmp, so longjmp is safe.
bool decodeInto(const QByteArray& bytes, QImage& image, ErrorManager& err)
{
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = onMessage;
    err.message[0] = '\0';
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    if (cinfo.image_width > MaxSide || cinfo.image_height > MaxSide) {
        std::snprintf(err.message, sizeof err.message, "image too large (%ux%u)",
                      static_cast<unsigned>(cinfo.image_width),
                      static_cast<unsigned>(cinfo.image_height));
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    image = QImage(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                   QImage::Format_RGB888);
    if (image.isNull()) {
        std::snprintf(err.message, sizeof err.message, "out of memory");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = image.scanLine(static_cast<int>(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

QImage decodeJpeg(const QByteArray& bytes, const QString& name)
{
    QImage image;
    ErrorManager err;
    if (bytes.isEmpty() || !decodeInto(bytes, image, err)) {
        const QString reason = bytes.isEmpty() ? QStringLiteral("no data")
                                               : QString::fromLocal8Bit(err.message);
        throw Error(QStringLiteral("Picture %1 cannot be decoded: %2").arg(name, reason));
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

Picture::Picture(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    show();
}

void Picture::SetPicture(const QImage& image)
{
    image_ = image;
    if (autoSize_)
        resize(image_.size());
    update();
}

void Picture::LoadJpeg(const QByteArray& bytes, const QString& name)
{
    SetPicture(decodeJpeg(bytes, name));
}

void Picture::SetAutoSize(bool on)
{
    autoSize_ = on;
    if (on && !image_.isNull())
        resize(image_.size());
}

void Picture::SetStretch(bool on)
{
    stretch_ = on;
    update();
}

void Picture::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    QPainter painter(this);
    if (stretch_)
        painter.drawImage(rect(), image_);
    else
        painter.drawImage(QPoint(0, 0), image_);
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
