#include "core/Error.h"
#include "toolkit/Form.h"
#include "toolkit/Picture.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QListWidget>
#include <QScrollBar>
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
    return std::abs(a.red() - b.red()) <= 16 && std::abs(a.green() - b.green()) <= 16
           && std::abs(a.blue() - b.blue()) <= 16;
}

} // namespace

enum class Above;

class TestPicture : public QObject {
    Q_OBJECT

private slots:
    void decodes_data();
    void decodes();
    void damagedGivesClearError_data();
    void damagedGivesClearError();
    void paintsAtNaturalSize();
    void repaintsPartsFromTheJpeg_data();
    void repaintsPartsFromTheJpeg();
    void decodedAheadPaintsAsTheJpeg_data();
    void decodedAheadPaintsAsTheJpeg();
};

void TestPicture::decodes_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("colour, left half")
        << QByteArray("twotone.jpg") << QSize(16, 8) << QPoint(2, 4) << QColor(255, 0, 0);
    QTest::newRow("colour, right half")
        << QByteArray("twotone.jpg") << QSize(16, 8) << QPoint(13, 4) << QColor(0, 0, 255);
    QTest::newRow("grey scale") << QByteArray("gray.jpg") << QSize(6, 4) << QPoint(3, 2)
                                << QColor(128, 128, 128);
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
    const QString prefix = QStringLiteral("Picture mainf cannot be decoded: ");
    QString decoded;
    try {
        decodeJpeg(bytes, QStringLiteral("mainf"));
    } catch (const Error& e) {
        decoded = e.text();
    }
    QVERIFY2(decoded.startsWith(prefix), qPrintable(decoded));
    QVERIFY2(decoded.size() > prefix.size(), qPrintable(decoded));

    // The picture control checks the whole JPEG without keeping its pixels: the same error,
    // and the control is left as it was.
    Form form(QStringLiteral("mainf"));
    auto* picture = new Picture(&form);
    const QSize before = picture->size();
    QString loaded;
    try {
        picture->loadJpeg(bytes, QStringLiteral("mainf"));
    } catch (const Error& e) {
        loaded = e.text();
    }
    QCOMPARE(loaded, decoded);
    QCOMPARE(picture->size(), before);
}

void TestPicture::paintsAtNaturalSize()
{
    Form form(QStringLiteral("splashf"));
    form.SetWidth(40);
    form.SetHeight(20);
    auto* picture = new Picture(&form);
    picture->loadJpeg(fixture("twotone.jpg"), QStringLiteral("splashf"));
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

// A picture with detail everywhere, so a wrongly placed or cropped band shows.
QByteArray patternJpeg(bool progressive)
{
    QImage image(83, 61, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 11) % 256, ((x + y) * 5) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image))
        qFatal("cannot write the test picture: %s", qPrintable(writer.errorString()));
    return bytes;
}

void TestPicture::repaintsPartsFromTheJpeg_data()
{
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<bool>("keepDecoded");
    QTest::addColumn<QRect>("area");
    QTest::newRow("inside, off the block grid") << false << false << QRect(13, 9, 20, 17);
    QTest::newRow("top left corner") << false << false << QRect(0, 0, 5, 3);
    QTest::newRow("bottom right, past the picture") << false << false << QRect(70, 50, 40, 40);
    QTest::newRow("one row") << false << false << QRect(0, 37, 83, 1);
    QTest::newRow("whole") << false << false << QRect(0, 0, 83, 61);
    QTest::newRow("whole, first paint decoded beforehand") << false << true << QRect(0, 0, 83, 61);
    QTest::newRow("inside, first paint decoded beforehand") << false << true << QRect(13, 9, 20, 17);
    QTest::newRow("progressive, inside") << true << false << QRect(21, 30, 33, 19);
}

// Whether its first paint came from a decoded image or from the JPEG, the picture then holds
// no decoded image; a later paint of any part must give the pixels a whole decode gives.
void TestPicture::repaintsPartsFromTheJpeg()
{
    QFETCH(bool, progressive);
    QFETCH(bool, keepDecoded);
    QFETCH(QRect, area);
    const QByteArray jpeg = patternJpeg(progressive);
    const QImage whole = decodeJpeg(jpeg, QStringLiteral("pattern"));

    Form form(QStringLiteral("splashf"));
    form.SetWidth(100);
    form.SetHeight(80);
    auto* picture = new Picture(&form);
    picture->loadJpeg(jpeg, QStringLiteral("pattern"), keepDecoded);
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QImage first = form.grab().toImage();
    QCOMPARE(first.pixel(40, 30), whole.pixel(40, 30));

    QImage part(form.size(), QImage::Format_RGB32);
    part.fill(Qt::black);
    const QRect inside = area & picture->rect();
    QCOMPARE(picture->rect(), QRect(QPoint(0, 0), whole.size()));
    // render() places the region's top left at the offset given.
    picture->render(&part, inside.topLeft(), QRegion(inside));
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (part.pixel(x, y) != whole.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3, a whole decode gives %4")
                                     .arg(x)
                                     .arg(y)
                                     .arg(part.pixelColor(x, y).name(), whole.pixelColor(x, y).name())));
    // Outside the area nothing was painted.
    if (area.top() > 0)
        QCOMPARE(part.pixel(area.left(), area.top() - 1), qRgb(0, 0, 0));
    if (area.right() < whole.width() - 1)
        QCOMPARE(part.pixel(area.right() + 1, area.top()), qRgb(0, 0, 0));
}

// What may lie over a picture: how much of it the widget paints opaque, and whether it is
// hidden between the decoding ahead and the paint.
enum class Above {
    Nothing,
    OpaqueView,
    FrameWithOpaqueInside,
    Translucent,
    HiddenBeforePaint,
    BarShowsBeforePaint
};

QWidget* addAbove(QWidget& window, Above above)
{
    if (above == Above::Nothing)
        return nullptr;
    if (above == Above::BarShowsBeforePaint) {
        // A list that gets its scroll bar only once its lines are laid out, after the decoding.
        auto* list = new QListWidget(&window);
        list->setGeometry(10, 8, 50, 40);
        return list;
    }
    auto* widget = new QWidget(&window);
    widget->setGeometry(10, 8, 50, 40);
    QWidget* filled = widget;
    if (above == Above::FrameWithOpaqueInside) {
        // As a scroll area's frame: nothing of its own, its viewport inside it filled.
        filled = new QWidget(widget);
        filled->setGeometry(3, 3, 44, 34);
    }
    QPalette palette = filled->palette();
    palette.setColor(QPalette::Window,
                     above == Above::Translucent ? QColor(0, 128, 0, 100) : QColor(0, 128, 0));
    filled->setPalette(palette);
    filled->setAutoFillBackground(true);
    return widget;
}

void TestPicture::decodedAheadPaintsAsTheJpeg_data()
{
    QTest::addColumn<Above>("above");
    QTest::newRow("nothing above") << Above::Nothing;
    QTest::newRow("an opaque widget above") << Above::OpaqueView;
    QTest::newRow("a frame above, opaque inside") << Above::FrameWithOpaqueInside;
    QTest::newRow("a translucent widget above") << Above::Translucent;
    QTest::newRow("the widget above hidden before the paint") << Above::HiddenBeforePaint;
    QTest::newRow("a scroll bar shown above before the paint") << Above::BarShowsBeforePaint;
}

// A picture decoded ahead paints what the same window painted from the JPEG shows, whatever
// lies above it, and holds nothing once it has painted.
void TestPicture::decodedAheadPaintsAsTheJpeg()
{
    QFETCH(Above, above);
    const QByteArray jpeg = patternJpeg(false);
    QImage shots[2];
    for (const bool ahead : {false, true}) {
        Form form(QStringLiteral("splashf"));
        form.SetWidth(100);
        form.SetHeight(80);
        auto* picture = new Picture(&form);
        picture->loadJpeg(jpeg, QStringLiteral("pattern"));
        QWidget* widget = addAbove(form, above);
        if (ahead) {
            picture->decodeAhead();
            QVERIFY(picture->hasDecodedAhead());
        }
        if (above == Above::HiddenBeforePaint)
            widget->hide();
        if (above == Above::BarShowsBeforePaint) {
            auto* list = static_cast<QListWidget*>(widget);
            for (int k = 0; k < 30; ++k)
                list->addItem(QString::number(k));
            list->doItemsLayout();
            QVERIFY(list->verticalScrollBar()->isVisibleTo(list));
        }
        shots[int(ahead)] = form.grab().toImage();
        QVERIFY(!picture->hasDecodedAhead());
    }
    QCOMPARE(shots[1].pixel(5, 5), decodeJpeg(jpeg, QStringLiteral("pattern")).pixel(5, 5));
    QCOMPARE(shots[1], shots[0]);
}

QTEST_MAIN(TestPicture)
#include "tst_picture.moc"
