#include "content/fonts/EmbeddedFonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QTest>

using namespace qunut::content;

class TestEmbeddedFonts : public QObject {
    Q_OBJECT
private slots:
    void registersNaskh();
    void iconImage();
    void iconRejectsOtherBytes();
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

QTEST_MAIN(TestEmbeddedFonts)
#include "tst_embeddedfonts.moc"
