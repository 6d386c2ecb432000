#pragma once

#include <QByteArray>

#include <zlib.h>

namespace fixtures {

// A zlib stream at level 9 (header 78 DA), as the build makes the stored chapters.
inline QByteArray deflate(const QByteArray& data)
{
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()), 9)
        != Z_OK)
        return {};
    out.truncate(qsizetype(size));
    return out;
}

} // namespace fixtures
