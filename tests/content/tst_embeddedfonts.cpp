#include "content/fonts/EmbeddedFonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QTest>

using namespace qunut::content;

namespace {

QByteArray le(qint64 v, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out += char((v >> (8 * i)) & 0xFF);
    return out;
}

// One image with its mask. Rows are stored bottom-up: the bottom row red, the others blue; the
// mask makes only the top-left pixel transparent.
QByteArray ico(int width, int height, int bits)
{
    const int colourRow = ((width * bits + 31) / 32) * 4;
    const int maskRow = ((width + 31) / 32) * 4;
    const qint64 image = 40 + qint64(colourRow + maskRow) * height;
    QByteArray d = le(0, 2) + le(1, 2) + le(1, 2);
    d += le(width & 0xFF, 1) + le(height & 0xFF, 1) + le(0, 2) + le(1, 2) + le(bits, 2) + le(image, 4)
         + le(22, 4);
    d += le(40, 4) + le(width, 4) + le(2 * qint64(height), 4) + le(1, 2) + le(bits, 2) + QByteArray(24, '\0');
    for (int row = 0; row < height; ++row) {
        QByteArray line;
        for (int x = 0; x < width; ++x) {
            line += row == 0 ? QByteArray("\x00\x00\xFF", 3) : QByteArray("\xFF\x00\x00", 3);
            if (bits == 32)
                line += '\xFF';
        }
        d += line + QByteArray(colourRow - line.size(), '\0');
    }
    for (int row = 0; row < height; ++row)
        d += QByteArray(1, row == height - 1 ? '\x80' : '\0') + QByteArray(maskRow - 1, '\0');
    return d;
}

QByteArray patched(QByteArray d, qsizetype at, const QByteArray& bytes)
{
    d.replace(at, bytes.size(), bytes);
    return d;
}

} // namespace

class TestEmbeddedFonts : public QObject {
    Q_OBJECT
private slots:
    void registersNaskh();
    void iconImage();
    void iconRejectsOtherBytes();
    void iconDecoding_data();
    void iconDecoding();
};

void TestEmbeddedFonts::registersNaskh()
{
    const QStringList families = registerEmbeddedFonts();
    QVERIFY2(families.contains(QStringLiteral("Noto Naskh Arabic")), qPrintable(families.join(u',')));
    QVERIFY(QFontDatabase::families().contains(QStringLiteral("Noto Naskh Arabic")));
    QVERIFY(QFontDatabase::isSmoothlyScalable(QStringLiteral("Noto Naskh Arabic"), QStringLiteral("Bold")));
    QCOMPARE(registerEmbeddedFonts(), families);
}

void TestEmbeddedFonts::iconImage()
{
    const QIcon icon = applicationIcon();
    QVERIFY(!icon.isNull());
    QVERIFY(!icon.availableSizes().isEmpty());
    const QSize size = icon.availableSizes().constFirst();
    QVERIFY(size.width() > 0 && size.width() == size.height());
}

void TestEmbeddedFonts::iconRejectsOtherBytes()
{
    QVERIFY(decodeIcon(QByteArray("\x89PNG\r\n\x1a\n", 8)).isNull());
    QVERIFY(decodeIcon(QByteArray()).isNull());
}

void TestEmbeddedFonts::iconDecoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size"); // invalid: no image

    const QByteArray sound = ico(48, 48, 24);
    constexpr qsizetype header = 22;
    QTest::newRow("24-bit 48 x 48") << sound << QSize(48, 48);
    QTest::newRow("32-bit 16 x 8") << ico(16, 8, 32) << QSize(16, 8);
    QTest::newRow("width of 7, padded rows") << ico(7, 3, 24) << QSize(7, 3);
    QTest::newRow("reserved field set") << patched(sound, 0, le(1, 2)) << QSize();
    QTest::newRow("a cursor, not an icon") << patched(sound, 2, le(2, 2)) << QSize();
    QTest::newRow("no image") << patched(sound, 4, le(0, 2)) << QSize();
    QTest::newRow("image inside the directory") << patched(sound, 18, le(21, 4)) << QSize();
    QTest::newRow("image header past the end") << patched(sound, 18, le(sound.size() - 39, 4)) << QSize();
    QTest::newRow("core header, not 40 bytes") << patched(sound, header, le(12, 4)) << QSize();
    QTest::newRow("compressed") << patched(sound, header + 16, le(1, 4)) << QSize();
    QTest::newRow("no width") << patched(sound, header + 4, le(0, 4)) << QSize();
    QTest::newRow("top-down rows") << patched(sound, header + 8, le(-96, 4)) << QSize();
    QTest::newRow("wider than 256") << patched(sound, header + 4, le(257, 4)) << QSize();
    QTest::newRow("8-bit") << patched(sound, header + 14, le(8, 2)) << QSize();
    QTest::newRow("mask cut short") << sound.chopped(1) << QSize();
    QTest::newRow("directory cut short") << sound.left(21) << QSize();
}

void TestEmbeddedFonts::iconDecoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    const QImage image = decodeIcon(bytes);
    if (!size.isValid()) {
        QVERIFY(image.isNull());
        return;
    }
    QCOMPARE(image.size(), size);
    QCOMPARE(image.pixel(0, 0), qRgba(0, 0, 0, 0));
    QCOMPARE(image.pixel(1, 0), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(size.width() - 1, size.height() - 1), qRgb(255, 0, 0));
}

QTEST_MAIN(TestEmbeddedFonts)
#include "tst_embeddedfonts.moc"
