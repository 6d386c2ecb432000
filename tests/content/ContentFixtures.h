#pragma once

#include "tests/common/Deflate.h"

#include <QByteArray>
#include <QList>

#include <zlib.h>

namespace fixtures {

// Deterministic RTF-like ASCII text of exactly `size` bytes: compressible, but not trivially.
inline QByteArray document(qsizetype size, quint32 seed = 1)
{
    static const char* const words[] = {
        "\\'c7\\'e1\\'e1\\'e5\\'e3", "\\par", "\\b",  "\\b0", "{\\cf9 ",    "}",
        "\\'de\\'e4\\'e6\\'ca",      "qunut", "\r\n", " ",    "\\'ed\\'c7", "\\fs28 "};
    QByteArray out;
    out.reserve(size + 16);
    quint32 state = seed;
    while (out.size() < size) {
        state = state * 1103515245u + 12345u;
        out += words[(state >> 16) % (sizeof words / sizeof *words)];
    }
    out.truncate(size);
    return out;
}

// A level-9 stream of `data` with a full flush after the first `split` bytes; *flushEnd receives
// the offset where the next block's header byte begins.
inline QByteArray deflateWithFlush(const QByteArray& data, qsizetype split, qsizetype* flushEnd)
{
    z_stream zs {};
    deflateInit(&zs, 9);
    QByteArray out(qsizetype(deflateBound(&zs, uLong(data.size())) + 64), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    zs.avail_in = uInt(split);
    deflate(&zs, Z_FULL_FLUSH);
    *flushEnd = qsizetype(zs.total_out);
    zs.avail_in = uInt(data.size() - split);
    deflate(&zs, Z_FINISH);
    out.truncate(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// Everything zlib can inflate from `stream`, however it ends.
inline QByteArray inflatable(const QByteArray& stream)
{
    z_stream zs {};
    inflateInit(&zs);
    QByteArray out(1 << 20, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
    zs.avail_in = uInt(stream.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    inflate(&zs, Z_NO_FLUSH);
    out.truncate(qsizetype(zs.total_out));
    inflateEnd(&zs);
    return out;
}

inline QList<qsizetype> pieces(qsizetype size, qsizetype piece = 4096)
{
    QList<qsizetype> out;
    for (; size >= piece; size -= piece)
        out << piece;
    if (size > 0)
        out << size;
    return out;
}

} // namespace fixtures
