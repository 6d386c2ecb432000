/*
 * Opens stored items by type and name and compares them with the source files they were made from.
 * Items of type rtf are held as zlib streams, so they are inflated before comparison or matched
 * against a freshly deflated copy of the source; pages, pictures and the icon are compared as raw
 * bytes. Failed lookups must throw an error that carries the requested name. The remaining checks
 * cover language, shared storage and the chapter table.
 */
#include "content/Catalogue.h"
#include "content/InflatingReader.h"
#include "content/StoredItem.h"
#include "core/Error.h"

#include <QFile>
#include <QTest>

#include <zlib.h>

using namespace qunut::content;

namespace {

// Returns an empty array when the file can't be opened, which is why lookupFinds checks for
// emptiness before it compares.
QByteArray sourceFile(const QString& relative)
{
    // The directory macro must expand to a string literal, because it is joined to the slash at
    // compile time.
    QFile file(QStringLiteral(QUNUT_RESOURCES_DIR "/") + relative);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The build's own deflating: level 9, 32 KB window, default memory level.
QByteArray deflateLikeTheBuild(const QByteArray& data)
{
    // Zeroed allocator fields make zlib use its default allocation functions.
    z_stream zs {};
    // A positive window size selects the zlib wrapper, with the two header bytes and the Adler-32
    // trailer that chapterStreams reads; a negative one would drop both.
    deflateInit2(&zs, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the parameters set above and covers the worst case, so a single
    // Z_FINISH call can complete the stream.
    QByteArray out(qsizetype(deflateBound(&zs, uLong(data.size()))), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    // Drops the unused tail of the worst-case buffer; leftover zeros would break the byte-for-byte
    // comparison.
    out.truncate(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot it is named after.
class TestStoredItems : public QObject {
    Q_OBJECT
private slots:
    void lookupFinds_data();
    void lookupFinds();
    void lookupFails_data();
    void lookupFails();
    void itemsAreExact_data();
    void itemsAreExact();
    void chapterStreams_data();
    void chapterStreams();
    void bytesStayInPlace();
    void titleColumnsDiffer();
};

void TestStoredItems::lookupFinds_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("source");

    QTest::newRow("trial1") << "rtf"
                            << "trial1"
                            << "chapters/trial1.rtf";
    QTest::newRow("trial10") << "rtf"
                             << "trial10"
                             << "chapters/trial10.rtf";
    QTest::newRow("type upper case") << "RTF"
                                     << "trial2"
                                     << "chapters/trial2.rtf";
    QTest::newRow("type mixed case") << "rTf"
                                     << "TrIaL3"
                                     << "chapters/trial3.rtf";
    QTest::newRow("stored case") << "HTM"
                                 << "FIRST1"
                                 << "pages/first1.htm";
    QTest::newRow("page 3") << "htm"
                            << "first3"
                            << "pages/first3.htm";
    QTest::newRow("picture") << "picture"
                             << "splashf"
                             << "pictures/splashf.jpg";
    QTest::newRow("icon") << "Icon"
                          << "mainicon"
                          << "icon/mainicon.ico";
}

void TestStoredItems::lookupFinds()
{
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(QString, source);

    const StoredItem item = OpenStoredItem(type, name);
    const QByteArray file = sourceFile(source);
    QVERIFY(!file.isEmpty());
    // The type is compared without case because rows also pass "RTF" and "rTf", which must be
    // inflated too.
    const QByteArray bytes = type.compare(QLatin1String("rtf"), Qt::CaseInsensitive) == 0
                                 ? inflateDocument(item.bytes())
                                 : item.bytes();
    QCOMPARE(bytes, file);
}

void TestStoredItems::lookupFails_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");

    QTest::newRow("trial0") << "rtf"
                            << "trial0";
    QTest::newRow("trial11") << "rtf"
                             << "trial11";
    // Names match as text, not by number: "trial01" must not reach trial1.
    QTest::newRow("trial01") << "rtf"
                             << "trial01";
    QTest::newRow("no number") << "rtf"
                               << "trial";
    QTest::newRow("first0") << "htm"
                            << "first0";
    QTest::newRow("first4") << "htm"
                            << "first4";
    QTest::newRow("wrong type") << "htm"
                                << "trial1";
    QTest::newRow("unknown type") << "bmp"
                                  << "splashf";
    // Unicode upper-casing turns the dotless i into a plain I, so a lookup folding that way would
    // wrongly find TRIAL1.
    QTest::newRow("dotless i folds to I") << "rtf" << QStringLiteral("tr\u0131al1");
    // Would reach an existing page if type and name were simply joined into a path.
    QTest::newRow("path into another folder") << "rtf"
                                              << "../HTM/FIRST1";
    QTest::newRow("folder itself") << "rtf"
                                   << ".";
    QTest::newRow("empty name") << "rtf"
                                << "";
}

void TestStoredItems::lookupFails()
{
    QFETCH(QString, type);
    QFETCH(QString, name);
    try {
        OpenStoredItem(type, name);
        QFAIL("found an item that is not stored");
    } catch (const qunut::Error& e) {
        // The message repeats the name exactly as requested, without folding; an empty name leaves
        // two spaces between "Resource" and "not".
        QCOMPARE(e.text(), QStringLiteral("Resource %1 not found").arg(name));
    }
}

void TestStoredItems::itemsAreExact_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("language");

    // Page and picture rows come from the catalogue, so a new entry there is tested without
    // changes here. Pictures expect language 0, pages and the icon 1025.
    for (const PageEntry& p : pages())
        QTest::addRow("page %d", p.number)
            << "htm" << pageItemName(p.number) << QStringLiteral("pages/first%1.htm").arg(p.number) << 1025;
    for (const PictureEntry& p : pictures())
        QTest::addRow("%s", p.window.data())
            << "picture" << QString(p.window) << QStringLiteral("pictures/%1.jpg").arg(p.window) << 0;
    QTest::newRow("icon") << "icon"
                          << "mainicon"
                          << "icon/mainicon.ico" << 1025;
}

// Compression is off in the resource compiler: every item is its file byte for byte.
void TestStoredItems::itemsAreExact()
{
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(QString, source);
    QFETCH(int, language);

    const StoredItem item = OpenStoredItem(type, name);
    const QByteArray file = sourceFile(source);
    QCOMPARE(item.size(), qint64(file.size()));
    QCOMPARE(item.bytes(), file);
    QCOMPARE(item.language(), language);
}

void TestStoredItems::chapterStreams_data()
{
    QTest::addColumn<int>("chapter");
    for (int n = 1; n <= ChapterCount; ++n)
        QTest::addRow("chapter %d", n) << n;
}

void TestStoredItems::chapterStreams()
{
    QFETCH(int, chapter);
    const StoredItem item = OpenStoredItem(QStringLiteral("rtf"), chapterItemName(chapter));
    QCOMPARE(item.language(), LanguageArabic);
    const QByteArray& stream = item.bytes();
    // Two header bytes and a four-byte trailer make six, so a longer stream holds some deflated
    // data and the n - 4 index below stays in range.
    QVERIFY(stream.size() > 6);
    QCOMPARE(quint8(stream[0]), quint8(0x78));
    // 0xDA flags maximum compression and completes the header check: 0x78DA is 30938, or 31 * 998,
    // and zlib requires a multiple of 31.
    QCOMPARE(quint8(stream[1]), quint8(0xDA));

    const QByteArray document = sourceFile(QStringLiteral("chapters/trial%1.rtf").arg(chapter));
    // The stored item is exactly the build's level-9 stream, so the Adler-32 ends at its last byte.
    QCOMPARE(stream, deflateLikeTheBuild(document));
    // The inner call with a null buffer returns the checksum's starting value, 1.
    const uLong adler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(document.constData()),
                                uInt(document.size()));
    const qsizetype n = stream.size();
    // The trailer is big-endian: bytes 12 34 56 78 give 0x12345678. Going through quint8 stops
    // bytes above 0x7F from being sign-extended.
    const uLong trailer = (uLong(quint8(stream[n - 4])) << 24) | (uLong(quint8(stream[n - 3])) << 16)
                          | (uLong(quint8(stream[n - 2])) << 8) | uLong(quint8(stream[n - 1]));
    QCOMPARE(trailer, adler);
}

void TestStoredItems::bytesStayInPlace()
{
    // Two openings hand out the same bytes of the executable, not copies.
    const StoredItem a = OpenStoredItem(QStringLiteral("htm"), QStringLiteral("first2"));
    const StoredItem b = OpenStoredItem(QStringLiteral("HTM"), QStringLiteral("FIRST2"));
    QCOMPARE(a.data(), b.data());
    QVERIFY(a.size() > 0);
}

void TestStoredItems::titleColumnsDiffer()
{
    QCOMPARE(chapters().size(), std::size_t(ChapterCount));
    for (const ChapterEntry& c : chapters()) {
        // Only chapters 1, 7 and 8 may have differing titles. The check works both ways, so
        // chapter 2 fails if its titles differ and chapter 7 fails if they match.
        const bool differs = c.number == 1 || c.number == 7 || c.number == 8;
        QVERIFY2((c.readerTitle != c.searchTitle) == differs, qPrintable(QString::number(c.number)));
        QVERIFY(!c.readerTitle.isEmpty());
        QCOMPARE(QString(c.storedName), chapterItemName(c.number).toUpper());
    }
}

QTEST_GUILESS_MAIN(TestStoredItems)
#include "tst_storeditems.moc"
