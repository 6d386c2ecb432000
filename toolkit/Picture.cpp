#include "toolkit/Picture.h"

#include "toolkit/Error.h"
#include "toolkit/Guard.h"

#include <QMouseEvent>
#include <QPainter>

#include <QSysInfo>

#include <csetjmp>
#include <cstdio>

#include <sys/mman.h>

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

// Pixels in pages of their own, so a picture let go gives its memory back to the system at
// once instead of leaving it in the heap.
struct Pixels {
    unsigned char* data = nullptr;
    std::size_t size = 0;
    int width = 0;
    int height = 0;
};

void releasePixels(void* info)
{
    auto* pixels = static_cast<Pixels*>(info);
    ::munmap(pixels->data, pixels->size);
    delete pixels;
}

// Decoded straight into QImage::Format_RGB32 (0xffRRGGBB words), so painting converts nothing.
constexpr J_COLOR_SPACE Rgb32Space = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB;

// No C++ object with a destructor lives in this frame across setjmp, so longjmp is safe; what
// it allocates is recorded in *pixels, outside it, and released by the caller on failure.
bool decodeInto(const QByteArray& bytes, Pixels* pixels, ErrorManager& err)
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
    cinfo.out_color_space = Rgb32Space;
    if (cinfo.image_width > MaxSide || cinfo.image_height > MaxSide) {
        std::snprintf(err.message, sizeof err.message, "image too large (%ux%u)",
                      static_cast<unsigned>(cinfo.image_width),
                      static_cast<unsigned>(cinfo.image_height));
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    pixels->width = static_cast<int>(cinfo.output_width);
    pixels->height = static_cast<int>(cinfo.output_height);
    pixels->size = std::size_t(cinfo.output_width) * cinfo.output_height * 4;
    void* mapped = ::mmap(nullptr, pixels->size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        std::snprintf(err.message, sizeof err.message, "out of memory");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    pixels->data = static_cast<unsigned char*>(mapped);
    const std::size_t rowBytes = std::size_t(cinfo.output_width) * 4;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels->data + rowBytes * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

QImage decodeJpeg(const QByteArray& bytes, const QString& name)
{
    ErrorManager err;
    auto* pixels = new Pixels;
    if (bytes.isEmpty() || !decodeInto(bytes, pixels, err)) {
        if (pixels->data)
            ::munmap(pixels->data, pixels->size);
        delete pixels;
        const QString reason = bytes.isEmpty() ? QStringLiteral("no data")
                                               : QString::fromLocal8Bit(err.message);
        throw Error(QStringLiteral("Picture %1 cannot be decoded: %2").arg(name, reason));
    }
    return QImage(pixels->data, pixels->width, pixels->height, qsizetype(pixels->width) * 4,
                  QImage::Format_RGB32, releasePixels, pixels);
}

Picture::Picture(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    show();
}

void Picture::SetPicture(const QImage& image)
{
    image_ = image;
    jpeg_.clear();
    name_.clear();
    natural_ = image_.size();
    if (autoSize_)
        resize(natural_);
    update();
}

void Picture::LoadJpeg(const QByteArray& bytes, const QString& name)
{
    SetPicture(decodeJpeg(bytes, name));
    jpeg_ = bytes;
    name_ = name;
}

const QImage& Picture::Image() const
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

void Picture::SetAutoSize(bool on)
{
    autoSize_ = on;
    if (on && natural_.isValid() && !natural_.isEmpty())
        resize(natural_);
}

void Picture::SetStretch(bool on)
{
    stretch_ = on;
    update();
}

void Picture::paintEvent(QPaintEvent*)
{
    const QImage& image = Image();
    if (image.isNull())
        return;
    QPainter painter(this);
    if (stretch_)
        painter.drawImage(rect(), image);
    else
        painter.drawImage(QPoint(0, 0), image);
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
