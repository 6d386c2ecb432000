#include "ContentCheck.h"
#include "content/Catalogue.h"
#include "content/IconFile.h"

namespace qunut::content {

// The layout is read as the program's icon decoder reads it; the catalogue says what it must be.
QStringList checkIcon(const QByteArray& d)
{
    QStringList problems;
    const IconEntry& want = icon();
    const IconFile file = readIconFile(d);
    constexpr qint64 directory = IconDirectorySize;
    if (d.size() != directory + want.imageSize)
        problems << QStringLiteral("%1 bytes, not %2 (directory and one image of %3)")
                        .arg(d.size())
                        .arg(directory + want.imageSize)
                        .arg(want.imageSize);
    if (d.size() < directory || file.reserved != 0 || file.type != 1 || file.count != 1) {
        problems << QStringLiteral("not an icon file with exactly one image");
        return problems;
    }
    if (file.entryWidth != want.width || file.entryHeight != want.height)
        problems << QStringLiteral("directory entry is not %1 x %2").arg(want.width).arg(want.height);
    if (file.entryBitsPerPixel != want.bitsPerPixel)
        problems << QStringLiteral("directory entry is not %1 bits per pixel").arg(want.bitsPerPixel);
    if (file.imageSize != want.imageSize)
        problems << QStringLiteral("image of %1 bytes, not %2").arg(file.imageSize).arg(want.imageSize);
    const qint64 offset = file.imageOffset;
    if (offset != directory) {
        problems << QStringLiteral("image at offset %1, not %2").arg(offset).arg(directory);
        return problems;
    }
    if (file.headerSize != want.headerSize)
        problems
            << QStringLiteral("image header of %1 bytes, not %2").arg(file.headerSize).arg(want.headerSize);
    if (file.width != want.width || file.height != 2 * qint64(want.height))
        problems << QStringLiteral("image is not %1 x %2 with its mask").arg(want.width).arg(want.height);
    if (file.bitsPerPixel != want.bitsPerPixel || file.compression != 0)
        problems << QStringLiteral("image is not uncompressed %1-bit").arg(want.bitsPerPixel);
    if (file.coloursUsed != 0)
        problems << QStringLiteral("image has a colour table");
    const qint64 colourRow = ((qint64(want.width) * want.bitsPerPixel + 31) / 32) * 4;
    const qint64 maskRow = ((qint64(want.width) + 31) / 32) * 4;
    if (colourRow * want.height != want.colourSize || maskRow * want.height != want.maskSize
        || want.headerSize + want.colourSize + want.maskSize != want.imageSize)
        problems << QStringLiteral("image layout is not header, colour data and mask");
    return problems;
}

} // namespace qunut::content
