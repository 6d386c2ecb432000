#pragma once

#include "content/StoredItem.h"

#include <QByteArray>

#include <memory>

namespace qunut::content {

// A zlib-format decoder over one stored chapter that yields the document piece by piece.
// It keeps a reference to the item it reads, so it must be released before that item.
class InflatingReader {
public:
    explicit InflatingReader(const StoredItem& item);
    ~InflatingReader();
    InflatingReader(const InflatingReader&) = delete;
    InflatingReader& operator=(const InflatingReader&) = delete;

    // Fills up to count bytes: the full count while the document goes on, fewer for the last
    // piece, 0 once it is complete and every later time. Corrupt data (bad header, bad block,
    // wrong check value) and a stream that ends before its end throw qunut::Error "error" from
    // the read that meets them; that read hands out nothing, so a caller keeps only the pieces
    // of the reads before it.
    qsizetype read(char* buffer, qsizetype count);

    bool complete() const { return complete_; }

    // The rest of the document in memory; throws like read(), handing out nothing then.
    QByteArray readAll();

    // For a caller that names the damage (the content checker). After a read that threw:
    // zlib's reason for corrupt data, empty when the stream ended before its end.
    const QString& damage() const { return damage_; }
    // Bytes of the item taken in and of the document given out by zlib so far, a failed read's
    // included; once complete, the item's bytes after the stream's end are the ones not taken in.
    qsizetype itemBytesRead() const;
    qsizetype documentBytesInflated() const;

private:
    struct Stream;
    const StoredItem& item_;
    std::unique_ptr<Stream> stream_;
    bool complete_ = false;
    QString damage_;
};

// The whole document of a zlib stream in memory (for the tools and tests, not the extraction).
// Throws like InflatingReader::read. Bytes after the stream's end are ignored.
QByteArray inflateDocument(const QByteArray& stream);

} // namespace qunut::content
