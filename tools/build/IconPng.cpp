// Build tool: writes every image of the stored program icon as the PNG the desktop's icon theme
// wants at that size, OUTDIR/<w>x<h>/apps/qunut.png, and lists the sizes in OUTDIR/sizes.
//   qunut-icon-png <mainicon.ico> <OUTDIR>

#include "content/IconFile.h"
#include "content/fonts/EmbeddedFonts.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QtEndian>

#include <cstdio>

namespace {

constexpr qint64 DirectoryHeader = 6;
constexpr qint64 EntrySize = 16;

quint32 at32(const QByteArray& d, qint64 offset)
{
    return qFromLittleEndian<quint32>(d.constData() + offset);
}

// Image k of the icon as a file of its own, which the program's decoder reads as it reads the
// stored icon's first image: the header, entry k with its offset moved, the image's bytes.
QByteArray singleImage(const QByteArray& ico, qint64 k)
{
    const qint64 entry = DirectoryHeader + k * EntrySize;
    if (entry + EntrySize > ico.size())
        return {};
    const qint64 size = at32(ico, entry + 8);
    const qint64 offset = at32(ico, entry + 12);
    if (size <= 0 || offset < 0 || offset + size > ico.size())
        return {};
    QByteArray one = ico.left(DirectoryHeader);
    one[4] = 1;
    one[5] = 0;
    QByteArray header = ico.mid(entry, EntrySize);
    qToLittleEndian<quint32>(quint32(qunut::content::IconDirectorySize), header.data() + 12);
    return one + header + ico.mid(offset, size);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: qunut-icon-png <icon.ico> <outdir>\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "qunut-icon-png: cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray ico = in.readAll();
    const qint64 count = qunut::content::readIconFile(ico).count;
    const QDir out(QString::fromLocal8Bit(argv[2]));
    QStringList sizes;
    for (qint64 k = 0; k < count; ++k) {
        const QImage image = qunut::content::decodeIcon(singleImage(ico, k));
        if (image.isNull()) {
            std::fprintf(stderr, "qunut-icon-png: image %lld of %s is not one this program stores\n",
                         static_cast<long long>(k), argv[1]);
            return 1;
        }
        const QString size = QStringLiteral("%1x%2").arg(image.width()).arg(image.height());
        if (sizes.contains(size))
            continue;
        const QString folder = size + QStringLiteral("/apps");
        if (!out.mkpath(folder) || !image.save(out.filePath(folder + QStringLiteral("/qunut.png")), "PNG")) {
            std::fprintf(stderr, "qunut-icon-png: cannot write into %s\n", argv[2]);
            return 1;
        }
        sizes << size;
    }
    if (sizes.isEmpty()) {
        std::fprintf(stderr, "qunut-icon-png: %s holds no image\n", argv[1]);
        return 1;
    }
    QFile list(out.filePath(QStringLiteral("sizes")));
    if (!list.open(QIODevice::WriteOnly) || list.write((sizes.join(u'\n') + u'\n').toUtf8()) < 0) {
        std::fprintf(stderr, "qunut-icon-png: cannot write into %s\n", argv[2]);
        return 1;
    }
    return 0;
}
