#include "content/IconFile.h"

namespace qunut::content {
namespace {

// Little-endian, unsigned; -1 past the end.
qint64 le(const QByteArray& d, qint64 at, int bytes)
{
    if (at < 0 || at + bytes > d.size())
        return -1;
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | quint8(d[qsizetype(at + i)]);
    return v;
}

qint64 signed32(qint64 v)
{
    return v < 0 ? v : qint64(qint32(quint32(v)));
}

} // namespace

IconFile readIconFile(const QByteArray& d)
{
    IconFile f;
    f.reserved = le(d, 0, 2);
    f.type = le(d, 2, 2);
    f.count = le(d, 4, 2);
    f.entryWidth = le(d, 6, 1);
    f.entryHeight = le(d, 7, 1);
    f.entryBitsPerPixel = le(d, 12, 2);
    f.imageSize = le(d, 14, 4);
    f.imageOffset = le(d, 18, 4);
    const qint64 at = f.imageOffset;
    if (at < 0)
        return f;
    f.headerSize = le(d, at, 4);
    f.width = signed32(le(d, at + 4, 4));
    f.height = signed32(le(d, at + 8, 4));
    f.bitsPerPixel = le(d, at + 14, 2);
    f.compression = le(d, at + 16, 4);
    f.coloursUsed = le(d, at + 32, 4);
    return f;
}

} // namespace qunut::content
