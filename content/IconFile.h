#pragma once

#include <QByteArray>

namespace qunut::content {

// An icon file's header and the directory entry after it, then the image's own header.
inline constexpr qint64 IconDirectorySize = 6 + 16;
inline constexpr qint64 IconImageHeaderSize = 40;

// The fields of an ICO file that say how its first image is stored, as they stand in the file:
// the program's icon decoder and the content checker both read them here. A field that lies
// past the end of the bytes reads as -1.
struct IconFile {
    // The directory and its first entry.
    qint64 reserved = -1;
    qint64 type = -1;       // 1 for an icon
    qint64 count = -1;      // images in the file
    qint64 entryWidth = -1; // one byte each
    qint64 entryHeight = -1;
    qint64 entryBitsPerPixel = -1;
    qint64 imageSize = -1; // the image's bytes: its header, colour data and mask
    qint64 imageOffset = -1;
    // The image's header, at imageOffset.
    qint64 headerSize = -1;
    qint64 width = -1;  // signed, as stored
    qint64 height = -1; // twice the icon's: the colour rows, then the mask's
    qint64 bitsPerPixel = -1;
    qint64 compression = -1;
    qint64 coloursUsed = -1;
};

IconFile readIconFile(const QByteArray& ico);

} // namespace qunut::content
