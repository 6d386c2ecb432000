#include "content/fonts/EmbeddedFonts.h"

#include "content/Catalogue.h"
#include "content/IconFile.h"
#include "content/StoredItem.h"

#include <QFontDatabase>
#include <QPixmap>

namespace qunut::content {

QStringList registerEmbeddedFonts()
{
    static QStringList families;
    static bool done = false;
    if (done)
        return families;
    done = true;
    for (const FontEntry& font : fonts()) {
        const StoredItem item = OpenStoredItem(QString(TypeFont), QString(font.storedName));
        const int id = QFontDatabase::addApplicationFontFromData(item.bytes());
        if (id < 0)
            continue;
        for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
            if (!families.contains(family))
                families << family;
        }
    }
    return families;
}

QImage decodeIcon(const QByteArray& d)
{
    // Decoded here rather than through an image plugin, so the icon never depends on one.
    const IconFile file = readIconFile(d);
    if (d.size() < IconDirectorySize || file.reserved != 0 || file.type != 1 || file.count < 1)
        return {};
    const qint64 offset = file.imageOffset;
    if (offset < IconDirectorySize || offset + IconImageHeaderSize > d.size())
        return {};
    const qint64 width = file.width;
    const qint64 height = file.height / 2;
    const int bits = int(file.bitsPerPixel);
    if (file.headerSize != IconImageHeaderSize || file.compression != 0 || width <= 0 || height <= 0
        || width > 256 || height > 256 || (bits != 24 && bits != 32))
        return {};
    const qint64 colourRow = ((width * bits + 31) / 32) * 4;
    const qint64 maskRow = ((width + 31) / 32) * 4;
    const qint64 colours = offset + IconImageHeaderSize;
    const qint64 mask = colours + colourRow * height;
    if (mask + maskRow * height > d.size())
        return {};

    QImage image(int(width), int(height), QImage::Format_ARGB32);
    for (qint64 y = 0; y < height; ++y) {
        const qint64 row = height - 1 - y; // bottom-up rows
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (qint64 x = 0; x < width; ++x) {
            const qint64 p = colours + row * colourRow + x * (bits / 8);
            const bool transparent = (quint8(d[mask + row * maskRow + x / 8]) >> (7 - x % 8)) & 1;
            const int alpha = bits == 32 ? quint8(d[p + 3]) : 255;
            line[x] = transparent ? qRgba(0, 0, 0, 0)
                                  : qRgba(quint8(d[p + 2]), quint8(d[p + 1]), quint8(d[p]), alpha);
        }
    }
    return image;
}

QIcon applicationIcon()
{
    const StoredItem item = OpenStoredItem(QString(TypeIcon), QString(icon().storedName));
    QImage image = decodeIcon(item.bytes());
    if (image.isNull())
        image.loadFromData(item.bytes(), "ICO");
    return QIcon(QPixmap::fromImage(image));
}

} // namespace qunut::content
