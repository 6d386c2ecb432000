#include "toolkit/Picture.h"

#include "toolkit/Error.h"
#include "toolkit/Guard.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <QSysInfo>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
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

void useErrorManager(jpeg_decompress_struct& cinfo, ErrorManager& err)
{
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = onMessage;
    err.message[0] = '\0';
}

// Creates the decompression over bytes, reads the header and starts it, decoding into
// Rgb32Space; false, with the reason in err, for a picture larger than any screen. Called after
// the caller's setjmp, to which libjpeg's errors jump; nothing here has a destructor.
bool startDecompress(jpeg_decompress_struct& cinfo, const QByteArray& bytes, ErrorManager& err)
{
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = Rgb32Space;
    if (cinfo.image_width > MaxSide || cinfo.image_height > MaxSide) {
        std::snprintf(err.message, sizeof err.message, "image too large (%ux%u)",
                      static_cast<unsigned>(cinfo.image_width),
                      static_cast<unsigned>(cinfo.image_height));
        return false;
    }
    jpeg_start_decompress(&cinfo);
    return true;
}

// No C++ object with a destructor lives in this frame across setjmp, so longjmp is safe; what
// it allocates is recorded in *pixels, outside it, and released by the caller on failure.
// Without allRows every row is decoded into the same one: the whole picture is checked and
// its size learnt without its memory.
bool decodeInto(const QByteArray& bytes, Pixels* pixels, ErrorManager& err, bool allRows)
{
    jpeg_decompress_struct cinfo;
    useErrorManager(cinfo, err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (!startDecompress(cinfo, bytes, err)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    pixels->width = static_cast<int>(cinfo.output_width);
    pixels->height = static_cast<int>(cinfo.output_height);
    pixels->size = std::size_t(cinfo.output_width) * (allRows ? cinfo.output_height : 1) * 4;
    void* mapped = ::mmap(nullptr, pixels->size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        std::snprintf(err.message, sizeof err.message, "out of memory");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    pixels->data = static_cast<unsigned char*>(mapped);
    const std::size_t rowBytes = std::size_t(cinfo.output_width) * 4;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels->data + (allRows ? rowBytes * cinfo.output_scanline : 0);
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Rows decoded at a time when a picture is painted from its JPEG.
constexpr int BandRows = 16;

struct Band {
    unsigned char* data = nullptr;
};

void drawBand(QPainter& painter, const unsigned char* data, int x, int y, int width, int rows)
{
    const QImage band(data, width, rows, qsizetype(width) * 4, QImage::Format_RGB32);
    painter.drawImage(QPoint(x, y), band);
}

// Decodes only the rows of area, cropped to its columns as far as libjpeg can (whole blocks),
// and paints them at their place a band at a time, so a repaint never holds the whole
// picture. Same rule as decodeInto for what lives across setjmp; the band is the caller's.
bool paintRows(const QByteArray& bytes, const QRect& area, QPainter& painter, Band* band,
               ErrorManager& err)
{
    jpeg_decompress_struct cinfo;
    useErrorManager(cinfo, err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (!startDecompress(cinfo, bytes, err)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const QRect wanted = area & QRect(0, 0, int(cinfo.output_width), int(cinfo.output_height));
    if (wanted.isEmpty()) {
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    // A cropped row's last columns are upsampled without their right neighbours; a margin
    // keeps those columns out of the area. The painter's clip keeps the margin off the window.
    constexpr int CropMargin = 16;
    const int right = std::min(wanted.right() + 1 + CropMargin, int(cinfo.output_width));
    JDIMENSION x = JDIMENSION(std::max(wanted.left() - CropMargin, 0));
    JDIMENSION width = JDIMENSION(right) - x;
    if (width < cinfo.output_width)
        jpeg_crop_scanline(&cinfo, &x, &width);
    const JDIMENSION top = JDIMENSION(wanted.top());
    if (top > 0 && jpeg_skip_scanlines(&cinfo, top) != top) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }

    const std::size_t rowBytes = std::size_t(width) * 4;
    band->data = static_cast<unsigned char*>(std::malloc(rowBytes * BandRows));
    if (!band->data) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const JDIMENSION end = JDIMENSION(wanted.bottom()) + 1;
    while (cinfo.output_scanline < end) {
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION rows = std::min<JDIMENSION>(BandRows, end - first);
        while (cinfo.output_scanline < first + rows) {
            JSAMPROW row = band->data + rowBytes * (cinfo.output_scanline - first);
            if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
                jpeg_destroy_decompress(&cinfo);
                return false;
            }
        }
        drawBand(painter, band->data, int(x), int(first), int(width), int(rows));
    }
    // The rows below the area are never decoded; abandoning the decompression is allowed.
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Decodes bytes as decodeInto does; on failure, releases what it took and throws the error
// that names the picture.
Pixels* decodeOrThrow(const QByteArray& bytes, const QString& name, bool allRows)
{
    ErrorManager err;
    auto* pixels = new Pixels;
    if (bytes.isEmpty() || !decodeInto(bytes, pixels, err, allRows)) {
        if (pixels->data)
            ::munmap(pixels->data, pixels->size);
        delete pixels;
        const QString reason = bytes.isEmpty() ? QStringLiteral("no data")
                                               : QString::fromLocal8Bit(err.message);
        throw Error(QStringLiteral("Picture %1 cannot be decoded: %2").arg(name, reason));
    }
    return pixels;
}

QSize checkedJpegSize(const QByteArray& bytes, const QString& name)
{
    Pixels* pixels = decodeOrThrow(bytes, name, false);
    const QSize size(pixels->width, pixels->height);
    releasePixels(pixels);
    return size;
}

} // namespace

QImage decodeJpeg(const QByteArray& bytes, const QString& name)
{
    Pixels* pixels = decodeOrThrow(bytes, name, true);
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

void Picture::LoadJpeg(const QByteArray& bytes, const QString& name, bool keepDecoded)
{
    // Both throw before anything here changes.
    QImage decoded = keepDecoded ? decodeJpeg(bytes, name) : QImage();
    const QSize size = keepDecoded ? decoded.size() : checkedJpegSize(bytes, name);
    image_ = std::move(decoded);
    jpeg_ = bytes;
    name_ = name;
    natural_ = size;
    if (autoSize_)
        resize(natural_);
    update();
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
        ErrorManager err;
        Band band;
        (void)paintRows(jpeg_, event->rect(), painter, &band, err);
        std::free(band.data);
        return;
    }
    const QImage& image = Image();
    if (image.isNull())
        return;
    if (scaled)
        painter.drawImage(rect(), image);
    else
        painter.drawImage(QPoint(0, 0), image);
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
