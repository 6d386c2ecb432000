#include "toolkit/Error.h"
#include "toolkit/Form.h"
#include "toolkit/Picture.h"

#include <QFile>
#include <QtTest>

using namespace qunut;

namespace {

QByteArray fixture(const char* name)
{
    QFile f(QStringLiteral(QUNUT_FIXTURES "/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("fixture %s missing", name);
    return f.readAll();
}

bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 16 && std::abs(a.green() - b.green()) <= 16 &&
           std::abs(a.blue() - b.blue()) <= 16;
}

} // namespace

class TestPicture : public QObject {
    Q_OBJECT

private slots:
    void decodes_data();
    void decodes();
    void damagedGivesClearError_data();
    void damagedGivesClearError();
    void paintsAtNaturalSize();
};

void TestPicture::decodes_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("colour, left half") << QByteArray("twotone.jpg") << QSize(16, 8) << QPoint(2, 4) << QColor(255, 0, 0);
    QTest::newRow("colour, right half") << QByteArray("twotone.jpg") << QSize(16, 8) << QPoint(13, 4) << QColor(0, 0, 255);
    QTest::newRow("grey scale") << QByteArray("gray.jpg") << QSize(6, 4) << QPoint(3, 2) << QColor(128, 128, 128);
}

void TestPicture::decodes()
{
    QFETCH(QByteArray, file);
    QFETCH(QSize, size);
    QFETCH(QPoint, at);
    QFETCH(QColor, colour);
    const QImage image = decodeJpeg(fixture(file.constData()), QStringLiteral("splashf"));
    QCOMPARE(image.size(), size);
    QVERIFY2(near(image.pixelColor(at), colour), qPrintable(image.pixelColor(at).name()));
}

void TestPicture::damagedGivesClearError_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = fixture("twotone.jpg");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not a JPEG") << QByteArray("<html>not a picture</html>");
    QTest::newRow("start marker only") << good.left(2);
    QTest::newRow("cut in the header") << good.left(good.indexOf("\xFF\xDA"));
    QTest::newRow("cut in the scan") << good.left(good.size() - 40);
    QByteArray wrongMarker = good;
    wrongMarker[3] = '\x01';
    QTest::newRow("broken marker") << wrongMarker;
    QByteArray huge = good;
    const qsizetype sof = huge.indexOf("\xFF\xC0");
    huge[sof + 5] = '\xFF'; // height 0xFF..: beyond any screen
    huge[sof + 6] = '\xFF';
    QTest::newRow("absurd size") << huge;
}

void TestPicture::damagedGivesClearError()
{
    QFETCH(QByteArray, bytes);
    QString text;
    try {
        decodeJpeg(bytes, QStringLiteral("mainf"));
    } catch (const Error& e) {
        text = e.text();
    }
    const QString prefix = QStringLiteral("Picture mainf cannot be decoded: ");
    QVERIFY2(text.startsWith(prefix), qPrintable(text));
    QVERIFY2(text.size() > prefix.size(), qPrintable(text));
}

void TestPicture::paintsAtNaturalSize()
{
    Form form(QStringLiteral("splashf"));
    form.SetWidth(40);
    form.SetHeight(20);
    auto* picture = new Picture(&form);
    picture->LoadJpeg(fixture("twotone.jpg"), QStringLiteral("splashf"));
    QVERIFY(picture->AutoSize());
    QCOMPARE(picture->pos(), QPoint(0, 0));
    QCOMPARE(picture->size(), QSize(16, 8));
    form.Show();
    const QImage shot = form.grab().toImage();
    QVERIFY(near(shot.pixelColor(1, 1), QColor(255, 0, 0)));
    QVERIFY(near(shot.pixelColor(15, 7), QColor(0, 0, 255)));
    // Beyond the picture the window is black.
    QCOMPARE(shot.pixelColor(30, 15), QColor(Qt::black));
    QCOMPARE(shot.pixelColor(5, 12), QColor(Qt::black));
}

QTEST_MAIN(TestPicture)
#include "tst_picture.moc"
