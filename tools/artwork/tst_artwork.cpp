#include "Drawing.h"
#include "IcoWriter.h"
#include "JpegCodec.h"
#include "Pictures.h"
#include "core/Error.h"
#include "toolkit/jpeg/JpegDecoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>
#include <QtTest>

using namespace qunut::artwork;

namespace {

struct Segment {
    int marker;
    QByteArray body; // without the length field
};

// Markers up to the start of scan, and the RSTn markers inside the entropy-coded data.
struct JpegLayout {
    QList<Segment> segments;
    QList<int> restarts;
    bool ended = false;
};

JpegLayout parse(const QByteArray& d)
{
    JpegLayout out;
    const auto* b = reinterpret_cast<const uchar*>(d.constData());
    const qsizetype n = d.size();
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return out;
    qsizetype i = 2;
    while (i + 4 <= n) {
        if (b[i] != 0xFF)
            return out;
        const int m = b[i + 1];
        const int len = qFromBigEndian<quint16>(b + i + 2);
        out.segments.append({m, d.mid(i + 4, len - 2)});
        i += 2 + len;
        if (m == 0xDA)
            break;
    }
    for (; i + 1 < n; ++i) {
        if (b[i] != 0xFF || b[i + 1] == 0x00)
            continue;
        if (b[i + 1] >= 0xD0 && b[i + 1] <= 0xD7)
            out.restarts.append(b[i + 1] - 0xD0);
        else if (b[i + 1] == 0xD9)
            out.ended = (i + 2 == n);
        ++i;
    }
    return out;
}

const Segment* find(const JpegLayout& l, int marker)
{
    for (const Segment& s : l.segments) {
        if (s.marker == marker)
            return &s;
    }
    return nullptr;
}

int u16(const QByteArray& a, int at)
{
    return qFromBigEndian<quint16>(a.constData() + at);
}
quint32 le32(const QByteArray& a, int at)
{
    return qFromLittleEndian<quint32>(a.constData() + at);
}
int le16(const QByteArray& a, int at)
{
    return qFromLittleEndian<quint16>(a.constData() + at);
}

QImage gradientImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1), 90));
    }
    return img;
}

bool isGold(QRgb p)
{
    return qRed(p) > 150 && qGreen(p) > 110 && qBlue(p) < 150 && qRed(p) > qBlue(p) + 60;
}

} // namespace

class TestArtwork : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(loadFonts(QStringLiteral("/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf"),
                           QStringLiteral("/usr/share/fonts/truetype/noto/NotoNaskhArabic-Bold.ttf"), &error),
                 qPrintable(error));
    }

    void jpegLayout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("interval");
        QTest::newRow("splash") << 550 << 315 << 69;
        QTest::newRow("main") << 640 << 480 << 80;
        QTest::newRow("book") << 800 << 600 << 100;
        QTest::newRow("search") << 640 << 250 << 80;
        QTest::newRow("tiny") << 9 << 7 << 2;
    }

    void jpegLayout()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, interval);
        const QByteArray jpeg = encodeJpeg(gradientImage(width, height));
        const JpegLayout l = parse(jpeg);
        QVERIFY(l.ended);

        const Segment* jfif = find(l, 0xE0);
        QVERIFY(jfif);
        QCOMPARE(jfif->body.left(5), QByteArray("JFIF\0", 5));
        QCOMPARE(int(uchar(jfif->body[5])), 1);
        QCOMPARE(int(uchar(jfif->body[6])), 2);
        QCOMPARE(int(uchar(jfif->body[7])), 1); // dots per inch
        QCOMPARE(u16(jfif->body, 8), 72);
        QCOMPARE(u16(jfif->body, 10), 72);

        const Segment* adobe = find(l, 0xEE);
        QVERIFY(adobe);
        QCOMPARE(adobe->body.left(5), QByteArray("Adobe"));
        QCOMPARE(int(uchar(adobe->body[11])), 1); // transform: YCbCr

        QVERIFY(!find(l, 0xC2));
        const Segment* sof = find(l, 0xC0);
        QVERIFY(sof);
        QCOMPARE(int(uchar(sof->body[0])), 8);
        QCOMPARE(u16(sof->body, 1), height);
        QCOMPARE(u16(sof->body, 3), width);
        QCOMPARE(int(uchar(sof->body[5])), 3);
        for (int c = 0; c < 3; ++c)
            QCOMPARE(int(uchar(sof->body[6 + 3 * c + 1])), 0x11);

        const Segment* dri = find(l, 0xDD);
        QVERIFY(dri);
        QCOMPARE(u16(dri->body, 0), interval);

        // One restart between consecutive MCU rows, numbered 0..7 in turn.
        const int rows = (height + 7) / 8;
        QCOMPARE(l.restarts.size(), rows - 1);
        for (int k = 0; k < l.restarts.size(); ++k)
            QCOMPARE(l.restarts[k], k % 8);
    }

    void jpegRoundTrip()
    {
        const QImage src = gradientImage(64, 40);
        const QImage back = qunut::decodeJpeg(encodeJpeg(src), QStringLiteral("gradient"));
        QCOMPARE(back.size(), src.size());
        // A channel swap or a flipped row order would be far off; JPEG noise at quality 90 is not.
        qint64 error = 0;
        for (int y = 0; y < src.height(); ++y) {
            for (int x = 0; x < src.width(); ++x) {
                const QRgb a = src.pixel(x, y);
                const QRgb b = back.pixel(x, y);
                error += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b))
                         + std::abs(qBlue(a) - qBlue(b));
            }
        }
        QVERIFY2(error < qint64(src.width()) * src.height() * 6, qPrintable(QString::number(error)));
        QVERIFY_THROWS_EXCEPTION(qunut::Error,
                                 qunut::decodeJpeg(QByteArray("not a jpeg"), QStringLiteral("text")));
    }

    void ico()
    {
        // Top rows red, bottom rows blue, the top-left corner transparent: catches row order and mask bits.
        QImage src(48, 48, QImage::Format_ARGB32);
        src.fill(qRgb(200, 10, 10));
        for (int y = 24; y < 48; ++y) {
            for (int x = 0; x < 48; ++x)
                src.setPixel(x, y, qRgb(10, 20, 220));
        }
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 3; ++x)
                src.setPixel(x, y, qRgba(0, 0, 0, 0));
        }
        const QByteArray ico = encodeIco(src);
        QCOMPARE(ico.size(), 7358);
        QCOMPARE(icoImageBytes(48, 48), 7336);
        QCOMPARE(le16(ico, 2), 1);
        QCOMPARE(le16(ico, 4), 1);
        QCOMPARE(int(uchar(ico[6])), 48);
        QCOMPARE(int(uchar(ico[7])), 48);
        QCOMPARE(le16(ico, 12), 24);
        QCOMPARE(le32(ico, 14), 7336u);
        QCOMPARE(le32(ico, 18), 22u);
        QCOMPARE(le32(ico, 22), 40u);
        QCOMPARE(le32(ico, 26), 48u);
        QCOMPARE(le32(ico, 30), 96u);
        QCOMPARE(le16(ico, 36), 24);

        const int colour = 22 + 40;
        const int mask = colour + 6912;
        // First stored row is the bottom one: blue, as B G R.
        QCOMPARE(int(uchar(ico[colour])), 220);
        QCOMPARE(int(uchar(ico[colour + 2])), 10);
        // Last mask row is the top one: its first three bits transparent.
        QCOMPARE(int(uchar(ico[mask + 47 * 8])), 0xE0);
        QCOMPARE(int(uchar(ico[mask])), 0);

        QBuffer buffer;
        buffer.setData(ico);
        QImageReader reader(&buffer, "ico");
        const QImage read = reader.read();
        QVERIFY2(!read.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(read.size(), QSize(48, 48));
        QCOMPARE(QColor(read.pixel(10, 5)).rgb(), qRgb(200, 10, 10));
        QCOMPARE(QColor(read.pixel(10, 40)).rgb(), qRgb(10, 20, 220));
        // Qt drops the AND mask of a 24-bit icon: the masked corner reads as opaque black.
        QCOMPARE(read.pixel(1, 1), qRgb(0, 0, 0));
    }

    void picturePlacement_data()
    {
        QTest::addColumn<int>("index");
        for (int k = 0; k < pictures().size(); ++k)
            QTest::newRow(qPrintable(pictures()[k].file)) << k;
    }

    void picturePlacement()
    {
        QFETCH(int, index);
        const WindowPicture& pic = qunut::artwork::pictures()[index];
        const QImage img = pic.paint();
        QCOMPARE(img.size(), pic.size);

        // The ring a control leaves uncovered is the dark box.
        for (const Area& a : pic.controls) {
            const QRect r = a.rect;
            for (const QPoint& pt :
                 {QPoint(r.left() - 1, r.center().y()), QPoint(r.right() + 1, r.center().y()),
                  QPoint(r.center().x(), r.top() - 1), QPoint(r.center().x(), r.bottom() + 1)}) {
                QCOMPARE(QColor(img.pixel(pt)), palette().well);
            }
        }
        // Every hotspot lies on a drawn button: its gold edge and symbol or caption show inside the
        // rectangle, where the bare ground has no gold at all.
        for (const Area& a : pic.hotspots) {
            const QRect r = a.rect & img.rect();
            int gold = 0;
            for (int y = r.top(); y <= r.bottom(); ++y) {
                for (int x = r.left(); x <= r.right(); ++x)
                    gold += isGold(img.pixel(x, y)) ? 1 : 0;
            }
            QVERIFY2(gold >= r.width() + r.height(), qPrintable(a.what + QStringLiteral(" %1").arg(gold)));
        }
    }

    void iconReadsBackAsDrawn()
    {
        // Qt ignores the mask, so the icon must not depend on it: every pixel opaque, and the
        // window icon Qt decodes equal to the drawing.
        const QImage icon = paintIcon();
        QCOMPARE(icon.size(), QSize(48, 48));
        QVERIFY(!icon.hasAlphaChannel());
        QBuffer buffer;
        buffer.setData(encodeIco(icon));
        const QImage read = QImageReader(&buffer, "ico").read();
        QCOMPARE(read.convertToFormat(QImage::Format_RGB32), icon.convertToFormat(QImage::Format_RGB32));
    }
};

QTEST_MAIN(TestArtwork)
#include "tst_artwork.moc"
