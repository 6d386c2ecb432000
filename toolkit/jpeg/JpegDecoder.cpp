#include "toolkit/jpeg/JpegDecoder.h"

#include "core/Error.h"

#include <QSysInfo>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <sys/mman.h>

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
constexpr J_COLOR_SPACE Rgb32Space =
    QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB;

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
                      static_cast<unsigned>(cinfo.image_width), static_cast<unsigned>(cinfo.image_height));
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

// Rows decoded at a time when only part of a picture is wanted.
constexpr int BandRows = 16;

struct Band {
    unsigned char* data = nullptr;
};

void drawBand(const JpegBandPainter& draw, const unsigned char* data, int x, int y, int width, int rows)
{
    const QImage band(data, width, rows, qsizetype(width) * 4, QImage::Format_RGB32);
    draw(band, QPoint(x, y));
}

// Same rule as decodeInto for what lives across setjmp; the band is the caller's, and draw runs
// only between libjpeg's calls, never across a jump.
bool decodeRows(const QByteArray& bytes, const QRect& area, const JpegBandPainter& draw, Band* band,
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
    // keeps those columns out of the area. The caller's clip keeps the margin off its window.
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
        drawBand(draw, band->data, int(x), int(first), int(width), int(rows));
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
        const QString reason =
            bytes.isEmpty() ? QStringLiteral("no data") : QString::fromLocal8Bit(err.message);
        throw Error(QStringLiteral("Picture %1 cannot be decoded: %2").arg(name, reason));
    }
    return pixels;
}

} // namespace

QImage decodeJpeg(const QByteArray& bytes, const QString& name)
{
    Pixels* pixels = decodeOrThrow(bytes, name, true);
    return QImage(pixels->data, pixels->width, pixels->height, qsizetype(pixels->width) * 4,
                  QImage::Format_RGB32, releasePixels, pixels);
}

QSize checkJpeg(const QByteArray& bytes, const QString& name)
{
    Pixels* pixels = decodeOrThrow(bytes, name, false);
    const QSize size(pixels->width, pixels->height);
    releasePixels(pixels);
    return size;
}

bool decodeJpegRows(const QByteArray& bytes, const QRect& area, const JpegBandPainter& draw)
{
    if (bytes.isEmpty())
        return false;
    ErrorManager err;
    Band band;
    const bool ok = decodeRows(bytes, area, draw, &band, err);
    std::free(band.data);
    return ok;
}

} // namespace qunut
