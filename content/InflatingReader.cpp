#include "content/InflatingReader.h"

#include "content/Catalogue.h"
#include "core/Error.h"

#include <algorithm>
#include <limits>

#include <zlib.h>

namespace qunut::content {

struct InflatingReader::Stream {
    z_stream zs {};
    bool initialised = false;
    ~Stream()
    {
        if (initialised)
            inflateEnd(&zs);
    }
};

namespace {

[[noreturn]] void corrupt()
{
    throw qunut::Error(QStringLiteral("error"));
}

} // namespace

InflatingReader::InflatingReader(const StoredItem& item) : item_(item), stream_(std::make_unique<Stream>())
{
    z_stream& zs = stream_->zs;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(item_.data()));
    // Stored chapters are a few KB; a larger item is fed in slices by read().
    zs.avail_in = 0;
    if (inflateInit(&zs) != Z_OK)
        corrupt();
    stream_->initialised = true;
}

InflatingReader::~InflatingReader() = default;

qsizetype InflatingReader::read(char* buffer, qsizetype count)
{
    if (complete_ || count <= 0)
        return 0;

    z_stream& zs = stream_->zs;
    constexpr qsizetype sliceMax = std::numeric_limits<uInt>::max();
    qsizetype produced = 0;
    while (produced < count) {
        const qsizetype consumed = qsizetype(zs.total_in);
        if (zs.avail_in == 0 && consumed < item_.size())
            zs.avail_in = uInt(std::min(item_.size() - consumed, sliceMax));
        const qsizetype want = std::min(count - produced, sliceMax);
        zs.next_out = reinterpret_cast<Bytef*>(buffer + produced);
        zs.avail_out = uInt(want);

        const int rc = inflate(&zs, Z_NO_FLUSH);
        produced += want - qsizetype(zs.avail_out);
        if (rc == Z_STREAM_END) {
            complete_ = true;
            break;
        }
        // Anything else is a failed read, and what it inflated is not handed out. Z_BUF_ERROR
        // here means no progress with the input used up: the stream ends before its end, which
        // must never pass as a complete document. zlib stays failed, so later reads fail too.
        if (rc != Z_OK) {
            if (rc != Z_BUF_ERROR)
                damage_ = zs.msg ? QString::fromLatin1(zs.msg) : QString::number(rc);
            corrupt();
        }
    }
    return produced;
}

qsizetype InflatingReader::itemBytesRead() const
{
    return qsizetype(stream_->zs.total_in);
}

qsizetype InflatingReader::documentBytesInflated() const
{
    return qsizetype(stream_->zs.total_out);
}

QByteArray InflatingReader::readAll()
{
    QByteArray document;
    constexpr qsizetype piece = qsizetype(64) * 1024;
    for (;;) {
        const qsizetype at = document.size();
        document.resize(at + piece);
        const qsizetype got = read(document.data() + at, piece);
        document.resize(at + got);
        if (got == 0)
            return document;
    }
}

QByteArray inflateDocument(const QByteArray& stream)
{
    const StoredItem item(stream, LanguageNeutral);
    InflatingReader reader(item);
    return reader.readAll();
}

} // namespace qunut::content
