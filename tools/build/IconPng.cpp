// Build tool: writes the stored program icon as the PNG the desktop's icon theme wants.
//   qunut-icon-png <mainicon.ico> <out.png>

#include "content/fonts/EmbeddedFonts.h"

#include <QFile>
#include <QImage>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: qunut-icon-png <icon.ico> <out.png>\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "qunut-icon-png: cannot read %s\n", argv[1]);
        return 1;
    }
    const QImage image = qunut::content::decodeIcon(in.readAll());
    if (image.isNull()) {
        std::fprintf(stderr, "qunut-icon-png: %s is not an icon this program stores\n", argv[1]);
        return 1;
    }
    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "qunut-icon-png: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
