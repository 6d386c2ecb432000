// artwork: draws the five window pictures and the program icon.
//   artwork [--icon-dir DIR] [--overlay DIR] [--regular TTF] [--bold TTF] [--quality N] OUTDIR
// Run with QT_QPA_PLATFORM=offscreen where there is no display.

#include "Drawing.h"
#include "IcoWriter.h"
#include "JpegCodec.h"
#include "Pictures.h"
#include "toolkit/jpeg/JpegDecoder.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QTextStream>

#include <exception>

namespace {

using namespace qunut::artwork;

bool writeFile(const QString& path, const QByteArray& bytes, QTextStream& err)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        err << "artwork: cannot write " << path << ": " << f.errorString() << '\n';
        return false;
    }
    return true;
}

// The stored picture as the program will decode it, with its hotspots in red and its controls in
// blue, for checking the placement by eye.
QImage overlay(const QImage& decoded, const WindowPicture& pic)
{
    QImage img = decoded.convertToFormat(QImage::Format_RGB32);
    QPainter p(&img);
    p.setFont(QFont(QStringLiteral("sans"), 8));
    const auto outline = [&p](const Area& a, const QColor& colour) {
        p.setPen(QPen(colour, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(a.rect).adjusted(0.5, 0.5, -0.5, -0.5));
        p.drawText(a.rect.topLeft() + QPoint(2, 10), a.what);
    };
    for (const Area& a : pic.controls)
        outline(a, QColor(80, 160, 255));
    for (const Area& a : pic.hotspots)
        outline(a, QColor(255, 0, 0));
    return img;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Draws the window pictures and the program icon."));
    parser.addHelpOption();
    const QCommandLineOption iconDir(QStringLiteral("icon-dir"),
                                     QStringLiteral("Folder for mainicon.ico (default: OUTDIR)."),
                                     QStringLiteral("DIR"));
    const QCommandLineOption overlayDir(
        QStringLiteral("overlay"), QStringLiteral("Also write review PNGs with the hotspots in red to DIR."),
        QStringLiteral("DIR"));
    const QCommandLineOption regular(
        QStringLiteral("regular"), QStringLiteral("Naskh regular TTF."), QStringLiteral("TTF"),
        QStringLiteral("/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf"));
    const QCommandLineOption bold(QStringLiteral("bold"), QStringLiteral("Naskh bold TTF."),
                                  QStringLiteral("TTF"),
                                  QStringLiteral("/usr/share/fonts/truetype/noto/NotoNaskhArabic-Bold.ttf"));
    const QCommandLineOption quality(QStringLiteral("quality"), QStringLiteral("JPEG quality (default 90)."),
                                     QStringLiteral("N"), QStringLiteral("90"));
    parser.addOptions({iconDir, overlayDir, regular, bold, quality});
    parser.addPositionalArgument(QStringLiteral("OUTDIR"), QStringLiteral("Folder for the five pictures."));
    parser.process(app);

    if (parser.positionalArguments().size() != 1) {
        err << parser.helpText();
        return 2;
    }
    bool qualityOk = false;
    const int q = parser.value(quality).toInt(&qualityOk);
    if (!qualityOk || q < 1 || q > 100) {
        err << "artwork: quality must be 1 to 100\n";
        return 2;
    }
    QString fontError;
    if (!loadFonts(parser.value(regular), parser.value(bold), &fontError)) {
        err << "artwork: " << fontError << '\n';
        return 1;
    }

    const QDir outDir(parser.positionalArguments().first());
    const QDir icoDir(parser.isSet(iconDir) ? parser.value(iconDir) : outDir.path());
    const QString reviewDir = parser.value(overlayDir);
    for (const QDir& d : {outDir, icoDir}) {
        if (!QDir().mkpath(d.path())) {
            err << "artwork: cannot create " << d.path() << '\n';
            return 1;
        }
    }
    if (!reviewDir.isEmpty() && !QDir().mkpath(reviewDir)) {
        err << "artwork: cannot create " << reviewDir << '\n';
        return 1;
    }

    try {
        for (const WindowPicture& pic : pictures()) {
            const QImage drawn = pic.paint();
            const QByteArray jpeg = encodeJpeg(drawn, q);
            // Decoded as the program decodes it, so a picture it would refuse fails here.
            const QImage decoded = qunut::decodeJpeg(jpeg, pic.file);
            if (decoded.size() != pic.size) {
                err << "artwork: " << pic.file << " decodes to the wrong size\n";
                return 1;
            }
            if (!writeFile(outDir.filePath(pic.file), jpeg, err))
                return 1;
            out << pic.file << ' ' << pic.size.width() << 'x' << pic.size.height() << ' ' << jpeg.size()
                << " bytes\n";
            if (!reviewDir.isEmpty()) {
                QString png = pic.file;
                png.replace(QStringLiteral(".jpg"), QStringLiteral("-overlay.png"));
                if (!overlay(decoded, pic).save(QDir(reviewDir).filePath(png)))
                    err << "artwork: cannot write the review copy " << png << '\n';
            }
        }
        const QImage icon = paintIcon();
        const QByteArray ico = encodeIco(icon);
        if (!writeFile(icoDir.filePath(QStringLiteral("mainicon.ico")), ico, err))
            return 1;
        out << "mainicon.ico 48x48 24-bit, image " << icoImageBytes(48, 48) << " bytes, file " << ico.size()
            << " bytes\n";
        if (!reviewDir.isEmpty())
            icon.scaled(192, 192, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                .save(QDir(reviewDir).filePath(QStringLiteral("mainicon-x4.png")));
    } catch (const std::exception& e) {
        err << "artwork: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
