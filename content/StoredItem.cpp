#include "content/StoredItem.h"

#include "content/Catalogue.h"
#include "core/Error.h"

#include <QResource>

namespace qunut::content {

namespace {

// Upper-cases an ASCII key. Anything else (empty, non-ASCII, a path separator) cannot name a
// stored item: letting toUpper() fold e.g. a dotless i into 'I', or a '/' or '.' reach into
// another folder of the resource tree, would find items under names nobody stored.
bool storedKey(const QString& key, QString* upper)
{
    if (key.isEmpty())
        return false;
    upper->clear();
    upper->reserve(key.size());
    for (QChar c : key) {
        const char16_t u = c.unicode();
        if (u > 0x7e || u <= 0x20 || u == u'/' || u == u'\\' || u == u'.')
            return false;
        upper->append(u >= u'a' && u <= u'z' ? QChar(u - (u'a' - u'A')) : c);
    }
    return true;
}

} // namespace

StoredItem OpenStoredItem(const QString& type, const QString& name)
{
    QString upperType;
    QString upperName;
    if (storedKey(type, &upperType) && storedKey(name, &upperName)) {
        const QResource resource(QLatin1String(":/") + upperType + QLatin1Char('/') + upperName);
        if (resource.isValid()) {
            const int language = languageOf(upperType);
            // Items are stored uncompressed: hand out the executable's own bytes, no copy.
            if (resource.compressionAlgorithm() == QResource::NoCompression) {
                return StoredItem(QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                                          qsizetype(resource.size())),
                                  language);
            }
            return StoredItem(resource.uncompressedData(), language);
        }
    }
    throw qunut::Error(QStringLiteral("Resource %1 not found").arg(name));
}

} // namespace qunut::content
