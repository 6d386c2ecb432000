#include "ContentCheck.h"
#include "content/Catalogue.h"

namespace qunut::content {

namespace {

int be16(const QByteArray& d, qsizetype at)
{
    return at + 1 < d.size() ? (quint8(d[at]) << 8) | quint8(d[at + 1]) : -1;
}

// What the walk over the segments found, up to the first scan.
struct Segments {
    bool jfif = false;
    bool adobe = false;
    bool sof0 = false;
    bool sos = false;
    int restart = -1;
    int frameWidth = -1;
};

void checkJfif(const QByteArray& seg, QStringList& problems)
{
    if (seg.size() < 12 || seg[5] != 1 || seg[6] != 2)
        problems << QStringLiteral("JFIF version is not 1.02");
    else if (seg[7] != 1 || be16(seg, 8) != 72 || be16(seg, 10) != 72)
        problems << QStringLiteral("JFIF density is not 72 x 72 dots per inch");
}

// Returns the frame's width.
int checkFrame(const QByteArray& seg, const PictureEntry* entry, QStringList& problems)
{
    const int width = be16(seg, 3);
    const int height = be16(seg, 1);
    if (seg.size() < 6 || seg[0] != 8)
        problems << QStringLiteral("samples are not 8-bit");
    if (entry && (width != entry->width || height != entry->height))
        problems << QStringLiteral("%1 x %2 pixels, not %3 x %4")
                        .arg(width)
                        .arg(height)
                        .arg(entry->width)
                        .arg(entry->height);
    const int components = seg.size() > 5 ? quint8(seg[5]) : 0;
    if (components != 3 || seg.size() < 6 + 3 * 3) {
        problems << QStringLiteral("%1 components, not 3").arg(components);
        return width;
    }
    for (int c = 0; c < 3; ++c) {
        if (quint8(seg[6 + 3 * c + 1]) != 0x11) {
            problems << QStringLiteral("component %1 is not sampled 1 x 1").arg(c + 1);
            break;
        }
    }
    return width;
}

bool isOtherFrame(int marker)
{
    return marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// One segment; false at the scan, where the walk ends.
bool checkSegment(int marker, const QByteArray& seg, const PictureEntry* entry, Segments& found,
                  QStringList& problems)
{
    if (marker == 0xE0 && seg.startsWith(QByteArray("JFIF", 5))) {
        found.jfif = true;
        checkJfif(seg, problems);
    } else if (marker == 0xEE && seg.startsWith("Adobe")) {
        found.adobe = true;
        if (seg.size() < 12 || seg[11] != 1)
            problems << QStringLiteral("Adobe transform is not 1");
    } else if (marker == 0xC0) {
        found.sof0 = true;
        found.frameWidth = checkFrame(seg, entry, problems);
    } else if (isOtherFrame(marker)) {
        problems << QStringLiteral("not baseline sequential (SOF%1)").arg(marker - 0xC0);
    } else if (marker == 0xDD) {
        found.restart = be16(seg, 0);
    } else if (marker == 0xDA) {
        found.sos = true;
        return false;
    }
    return true;
}

Segments walkSegments(const QByteArray& d, const PictureEntry* entry, QStringList& problems)
{
    Segments found;
    qsizetype at = 2;
    while (at + 4 <= d.size()) {
        if (quint8(d[at]) != 0xFF) {
            problems << QStringLiteral("no marker at offset %1").arg(at);
            break;
        }
        while (at < d.size() && quint8(d[at]) == 0xFF)
            ++at;
        if (at >= d.size())
            break;
        const int marker = quint8(d[at++]);
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        const int length = be16(d, at);
        if (length < 2 || at + length > d.size()) {
            problems << QStringLiteral("segment %1 runs past the end").arg(marker, 2, 16, QLatin1Char('0'));
            break;
        }
        const QByteArray seg = d.mid(at + 2, length - 2);
        at += length;
        if (!checkSegment(marker, seg, entry, found, problems))
            break;
    }
    return found;
}

} // namespace

QStringList checkPicture(QStringView window, const QByteArray& d)
{
    QStringList problems;
    const PictureEntry* entry = picture(window);
    if (d.size() < 4 || quint8(d[0]) != 0xFF || quint8(d[1]) != 0xD8) {
        problems << QStringLiteral("not a JPEG file");
        return problems;
    }
    const Segments found = walkSegments(d, entry, problems);
    if (!found.jfif)
        problems << QStringLiteral("no JFIF segment");
    if (!found.adobe)
        problems << QStringLiteral("no Adobe segment");
    if (!found.sof0)
        problems << QStringLiteral("no baseline frame (SOF0)");
    if (found.restart < 0)
        problems << QStringLiteral("no restart interval");
    else if (found.frameWidth > 0 && found.restart != (found.frameWidth + 7) / 8)
        problems << QStringLiteral("restart interval %1, not one row of %2 MCUs")
                        .arg(found.restart)
                        .arg((found.frameWidth + 7) / 8);
    if (!found.sos)
        problems << QStringLiteral("no scan");
    if (quint8(d[d.size() - 2]) != 0xFF || quint8(d[d.size() - 1]) != 0xD9)
        problems << QStringLiteral("does not end with the end-of-image marker");
    return problems;
}

} // namespace qunut::content
