#include "IcoWriter.h"

#include <QtEndian>

#include <stdexcept>

namespace qunut::artwork {

namespace {

constexpr int HeaderBytes = 40;

int colourStride(int width)
{
    return (width * 3 + 3) / 4 * 4;
}
int maskStride(int width)
{
    return (width + 31) / 32 * 4;
}

void put16(QByteArray& out, int value)
{
    char b[2];
    qToLittleEndian(static_cast<quint16>(value), b);
    out.append(b, 2);
}

void put32(QByteArray& out, qint64 value)
{
    char b[4];
    qToLittleEndian(static_cast<quint32>(value), b);
    out.append(b, 4);
}

} // namespace

int icoImageBytes(int width, int height)
{
    return HeaderBytes + (colourStride(width) + maskStride(width)) * height;
}

QByteArray encodeIco(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    // The directory stores each side in one byte, 0 meaning 256.
    if (w < 1 || h < 1 || w > 256 || h > 256)
        throw std::runtime_error("icon size out of range");
    const int imageBytes = icoImageBytes(w, h);

    QByteArray out;
    out.reserve(6 + 16 + imageBytes);
    // ICONDIR
    put16(out, 0);
    put16(out, 1);
    put16(out, 1);
    // ICONDIRENTRY
    out.append(static_cast<char>(w & 0xFF));
    out.append(static_cast<char>(h & 0xFF));
    out.append('\0'); // no palette
    out.append('\0');
    put16(out, 1);  // planes
    put16(out, 24); // bits per pixel
    put32(out, imageBytes);
    put32(out, 6 + 16);
    // BITMAPINFOHEADER; the height counts the colour rows and the mask rows together.
    put32(out, HeaderBytes);
    put32(out, w);
    put32(out, 2 * qint64(h));
    put16(out, 1);
    put16(out, 24);
    put32(out, 0); // BI_RGB
    put32(out, imageBytes - HeaderBytes);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);

    // Colour rows, bottom-up, BGR. Transparent pixels are black so that the XOR leaves the screen.
    for (int y = h - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        qsizetype written = 0;
        for (int x = 0; x < w; ++x) {
            const QRgb p = qAlpha(row[x]) < 128 ? 0 : row[x];
            out.append(static_cast<char>(qBlue(p)));
            out.append(static_cast<char>(qGreen(p)));
            out.append(static_cast<char>(qRed(p)));
            written += 3;
        }
        out.append(QByteArray(colourStride(w) - written, '\0'));
    }
    // AND mask rows, bottom-up, 1 = transparent, most significant bit first.
    for (int y = h - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QByteArray bits(maskStride(w), '\0');
        for (int x = 0; x < w; ++x) {
            if (qAlpha(row[x]) < 128)
                bits[x / 8] = static_cast<char>(bits[x / 8] | (0x80 >> (x % 8)));
        }
        out.append(bits);
    }
    return out;
}

} // namespace qunut::artwork
