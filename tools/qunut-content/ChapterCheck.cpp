#include "CheckRules.h"
#include "ContentCheck.h"
#include "content/Catalogue.h"
#include "content/InflatingReader.h"
#include "content/StoredItem.h"
#include "core/Error.h"

#include <optional>

namespace qunut::content {

namespace {

// The document of a stored chapter's zlib stream, inflated as the extraction inflates it; each
// way the stream is damaged is one problem. No document unless it comes out whole.
std::optional<QByteArray> inflateChecked(const QByteArray& stream, QStringList& problems)
{
    if (stream.size() < 2 || quint8(stream[0]) != 0x78 || quint8(stream[1]) != 0xDA)
        problems << QStringLiteral("zlib header is not 78 DA");
    const StoredItem item(stream, LanguageNeutral);
    std::optional<InflatingReader> reader;
    try {
        reader.emplace(item);
    } catch (const qunut::Error&) {
        problems << QStringLiteral("zlib cannot start");
        return std::nullopt;
    }
    QByteArray document;
    try {
        document = reader->readAll();
    } catch (const qunut::Error&) {
        if (reader->damage().isEmpty())
            problems << QStringLiteral("the zlib stream ends before its end (after %1 bytes of document)")
                            .arg(reader->documentBytesInflated());
        else
            problems << QStringLiteral("corrupt zlib stream: %1").arg(reader->damage());
        return std::nullopt;
    }
    if (const qint64 left = item.size() - reader->itemBytesRead(); left != 0)
        problems << QStringLiteral("%1 bytes follow the end of the zlib stream").arg(left);
    return document;
}

} // namespace

QStringList checkChapter(int number, const QByteArray& stream)
{
    QStringList problems;
    const std::optional<QByteArray> document = inflateChecked(stream, problems);
    if (!document)
        return problems;
    try {
        detail::checkRtfDocument(number, *document, problems);
    } catch (const qunut::Error& e) {
        problems << QStringLiteral("the book cannot read it: %1").arg(e.text());
    }
    return problems;
}

} // namespace qunut::content
