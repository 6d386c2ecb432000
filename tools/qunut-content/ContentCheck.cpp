#include "ContentCheck.h"

#include "content/Catalogue.h"
#include "content/StoredItem.h"
#include "core/Error.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringEncoder>

#include <zlib.h>

#include <cctype>
#include <map>
#include <optional>

namespace qunut::content {

namespace {

QString number(qint64 n)
{
    return QString::number(n);
}

bool withinFactorTwo(qint64 size, qint64 reference)
{
    return size * 2 >= reference && size <= reference * 2;
}

// ---- zlib stream -------------------------------------------------------------------------

struct Inflated {
    std::optional<QByteArray> document;
    QStringList problems;
};

Inflated inflateChecked(const QByteArray& stream)
{
    Inflated out;
    if (stream.size() < 2 || quint8(stream[0]) != 0x78 || quint8(stream[1]) != 0xDA) {
        out.problems << QStringLiteral("zlib header is not 78 DA");
    }
    z_stream zs {};
    if (inflateInit(&zs) != Z_OK) {
        out.problems << QStringLiteral("zlib cannot start");
        return out;
    }
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
    zs.avail_in = uInt(stream.size());
    QByteArray document;
    int rc = Z_OK;
    while (rc == Z_OK) {
        const qsizetype at = document.size();
        document.resize(at + 65536);
        zs.next_out = reinterpret_cast<Bytef*>(document.data() + at);
        zs.avail_out = 65536;
        rc = inflate(&zs, Z_NO_FLUSH);
        document.resize(at + 65536 - qsizetype(zs.avail_out));
    }
    const QString message = zs.msg ? QString::fromLatin1(zs.msg) : QString();
    const uInt left = zs.avail_in;
    inflateEnd(&zs);
    if (rc == Z_STREAM_END) {
        if (left != 0)
            out.problems << QStringLiteral("%1 bytes follow the end of the zlib stream").arg(left);
        out.document = document;
    } else if (rc == Z_BUF_ERROR) {
        out.problems << QStringLiteral("the zlib stream ends before its end (after %1 bytes of document)")
                            .arg(document.size());
    } else {
        out.problems << QStringLiteral("corrupt zlib stream: %1").arg(message.isEmpty() ? number(rc) : message);
    }
    return out;
}

// ---- RTF tokens ---------------------------------------------------------------------------

struct Token {
    enum Kind { Open, Close, Word, Symbol, Hex, Char, End } kind = End;
    QByteArray word;
    bool hasParam = false;
    qint64 param = 0;
    char ch = 0;
};

class RtfScanner {
public:
    explicit RtfScanner(const QByteArray& doc, qsizetype from = 0) : d_(doc), i_(from) {}

    Token next()
    {
        Token t;
        if (i_ >= d_.size())
            return t;
        const char c = d_[i_++];
        if (c == '{') {
            t.kind = Token::Open;
        } else if (c == '}') {
            t.kind = Token::Close;
        } else if (c != '\\') {
            t.kind = Token::Char;
            t.ch = c;
        } else if (i_ < d_.size() && isLetter(d_[i_])) {
            t.kind = Token::Word;
            while (i_ < d_.size() && isLetter(d_[i_]) && t.word.size() < 64)
                t.word += d_[i_++];
            bool negative = false;
            if (i_ < d_.size() && d_[i_] == '-' && i_ + 1 < d_.size() && isDigit(d_[i_ + 1])) {
                negative = true;
                ++i_;
            }
            while (i_ < d_.size() && isDigit(d_[i_])) {
                t.hasParam = true;
                if (t.param < 1'000'000'000'000)
                    t.param = t.param * 10 + (d_[i_] - '0');
                ++i_;
            }
            if (negative)
                t.param = -t.param;
            if (i_ < d_.size() && d_[i_] == ' ')
                ++i_;
            if (t.word == "bin" && t.hasParam && t.param > 0)
                i_ += qsizetype(std::min<qint64>(t.param, d_.size() - i_));
        } else if (i_ < d_.size() && d_[i_] == '\'') {
            t.kind = Token::Hex;
            const QByteArray hex = d_.mid(i_ + 1, 2);
            i_ += 1 + hex.size();
            t.ch = char(hex.toInt(nullptr, 16));
        } else {
            t.kind = Token::Symbol;
            t.ch = i_ < d_.size() ? d_[i_++] : '\0';
        }
        return t;
    }

private:
    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    const QByteArray& d_;
    qsizetype i_;
};

// Start of the group whose first control word is `word` ("{\fonttbl"), or -1.
qsizetype groupStart(const QByteArray& doc, const char* word)
{
    const QByteArray needle = QByteArray("{\\") + word;
    qsizetype at = 0;
    while ((at = doc.indexOf(needle, at)) >= 0) {
        const qsizetype after = at + needle.size();
        if (after >= doc.size() || !std::isalpha(static_cast<unsigned char>(doc[after])))
            return at;
        at = after;
    }
    return -1;
}

struct RtfFont {
    std::optional<qint64> charset;
    QByteArray name;
};

std::map<qint64, RtfFont> fontTable(const QByteArray& doc, qsizetype start)
{
    std::map<qint64, RtfFont> fonts;
    RtfScanner scan(doc, start);
    scan.next(); // the table's '{'
    int depth = 1;
    qint64 number = -1;
    RtfFont entry;
    for (Token t = scan.next(); t.kind != Token::End && depth > 0; t = scan.next()) {
        if (t.kind == Token::Open) {
            if (++depth == 2) {
                number = -1;
                entry = RtfFont {};
            }
        } else if (t.kind == Token::Close) {
            if (depth-- == 2 && number >= 0) {
                qsizetype semi = entry.name.indexOf(';');
                fonts[number] = {entry.charset, entry.name.left(semi < 0 ? entry.name.size() : semi).trimmed()};
            }
        } else if (depth == 2) {
            if (t.kind == Token::Word && t.word == "f" && t.hasParam && number < 0)
                number = t.param;
            else if (t.kind == Token::Word && t.word == "fcharset" && t.hasParam)
                entry.charset = t.param;
            else if ((t.kind == Token::Char && t.ch != '\r' && t.ch != '\n') || t.kind == Token::Hex)
                entry.name += t.ch;
        }
    }
    return fonts;
}

struct Colour {
    qint64 red = -1, green = -1, blue = -1;
};

// Entries after the automatic one; nullopt when the automatic entry is missing.
std::optional<std::vector<Colour>> colourTable(const QByteArray& doc, qsizetype start)
{
    RtfScanner scan(doc, start);
    scan.next();
    int depth = 1;
    std::vector<Colour> colours;
    Colour current;
    bool sawValue = false;
    bool first = true;
    for (Token t = scan.next(); t.kind != Token::End; t = scan.next()) {
        if (t.kind == Token::Open) {
            ++depth;
        } else if (t.kind == Token::Close) {
            if (--depth == 0)
                break;
        } else if (depth == 1 && t.kind == Token::Word && t.hasParam) {
            if (t.word == "red")
                current.red = t.param;
            else if (t.word == "green")
                current.green = t.param;
            else if (t.word == "blue")
                current.blue = t.param;
            else
                continue;
            sawValue = true;
        } else if (depth == 1 && t.kind == Token::Char && t.ch == ';') {
            if (first) {
                if (sawValue)
                    return std::nullopt;
                first = false;
            } else {
                colours.push_back(current);
            }
            current = Colour {};
            sawValue = false;
        }
    }
    return colours;
}

void checkLineEnds(const QByteArray& bytes, QStringList& problems)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const bool lfAlone = bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r');
        const bool crAlone = bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n');
        if (lfAlone || crAlone) {
            problems << QStringLiteral("line end at offset %1 is not CR LF").arg(i);
            return;
        }
    }
}

void checkDocument(int number, const QByteArray& doc, QStringList& problems)
{
    static const QByteArray opening
        = "{\\rtf1\\adeflang1025\\ansi\\ansicpg1256\\uc1\\adeff0 \\deff0\\deflang1025\\deflangfe1025";
    if (!doc.startsWith(opening))
        problems << QStringLiteral("the document does not begin with the opening line");

    for (qsizetype i = 0; i < doc.size(); ++i) {
        if (quint8(doc[i]) >= 0x80) {
            problems << QStringLiteral("byte %1 at offset %2 is not 7-bit ASCII").arg(quint8(doc[i])).arg(i);
            break;
        }
    }
    checkLineEnds(doc, problems);

    const qsizetype fontsAt = groupStart(doc, "fonttbl");
    if (fontsAt < 0) {
        problems << QStringLiteral("no font table");
    } else {
        const auto fonts = fontTable(doc, fontsAt);
        struct Want {
            qint64 number;
            const char* name;
            std::optional<qint64> charset;
        };
        for (const Want& w : {Want {0, "Times New Roman", {}}, Want {2, "Courier New", {}},
                 Want {28, "Simplified Arabic", 178}}) {
            const auto it = fonts.find(w.number);
            if (it == fonts.end() || it->second.name != w.name)
                problems << QStringLiteral("font %1 is not \"%2\"").arg(w.number).arg(QLatin1String(w.name));
            else if (w.charset && it->second.charset != w.charset)
                problems << QStringLiteral("font %1 is not of character set %2").arg(w.number).arg(*w.charset);
        }
    }

    const qsizetype coloursAt = groupStart(doc, "colortbl");
    if (coloursAt < 0) {
        problems << QStringLiteral("no colour table");
    } else if (const auto colours = colourTable(doc, coloursAt); !colours) {
        problems << QStringLiteral("the colour table has no automatic entry");
    } else {
        if (colours->size() != 16)
            problems << QStringLiteral("the colour table has %1 colours after the automatic entry, not 16")
                            .arg(colours->size());
        if (colours->size() < 9 || (*colours)[8].red != 0 || (*colours)[8].green != 0 || (*colours)[8].blue != 128)
            problems << QStringLiteral("colour 9 is not red 0 green 0 blue 128");
    }

    bool paperWidth = false, paperHeight = false, rtlSection = false;
    std::map<QByteArray, int> forbidden;
    RtfScanner scan(doc);
    for (Token t = scan.next(); t.kind != Token::End; t = scan.next()) {
        if (t.kind != Token::Word)
            continue;
        if (t.word == "paperw" && t.param == 11906)
            paperWidth = true;
        else if (t.word == "paperh" && t.param == 16838)
            paperHeight = true;
        else if (t.word == "rtlsect")
            rtlSection = true;
        else if ((t.word == "u" && t.hasParam) || t.word == "pict" || t.word == "object" || t.word == "field")
            ++forbidden[t.word];
    }
    if (!paperWidth || !paperHeight)
        problems << QStringLiteral("the paper is not A4 (\\paperw11906\\paperh16838)");
    if (!rtlSection)
        problems << QStringLiteral("no right-to-left section (\\rtlsect)");
    for (const auto& [word, count] : forbidden)
        problems << QStringLiteral("%1 \\%2 control words").arg(count).arg(QString::fromLatin1(word));

    if (const ChapterEntry* entry = chapter(number); entry && !withinFactorTwo(doc.size(), entry->documentSize))
        problems << QStringLiteral("document of %1 bytes, not within a factor of two of %2")
                        .arg(doc.size())
                        .arg(entry->documentSize);
}

// ---- binary helpers ---------------------------------------------------------------------

int be16(const QByteArray& d, qsizetype at)
{
    return at + 1 < d.size() ? (quint8(d[at]) << 8) | quint8(d[at + 1]) : -1;
}

qint64 le16(const QByteArray& d, qsizetype at)
{
    return at + 1 < d.size() ? quint8(d[at]) | (quint8(d[at + 1]) << 8) : -1;
}

qint64 le32(const QByteArray& d, qsizetype at)
{
    if (at + 3 >= d.size())
        return -1;
    return qint64(quint32(quint8(d[at])) | (quint32(quint8(d[at + 1])) << 8) | (quint32(quint8(d[at + 2])) << 16)
        | (quint32(quint8(d[at + 3])) << 24));
}

} // namespace

// ---- per item ------------------------------------------------------------------------------

QStringList checkChapter(int number, const QByteArray& stream)
{
    Inflated inflated = inflateChecked(stream);
    QStringList problems = inflated.problems;
    if (inflated.document)
        checkDocument(number, *inflated.document, problems);
    return problems;
}

QStringList checkPage(int number, const QByteArray& bytes)
{
    QStringList problems;
    static const QRegularExpression meta(QStringLiteral("<meta[^>]*charset=windows-1256"),
        QRegularExpression::CaseInsensitiveOption);
    const QString latin = QString::fromLatin1(bytes);
    if (!meta.match(latin).hasMatch())
        problems << QStringLiteral("no meta element declaring charset=windows-1256");
    checkLineEnds(bytes, problems);
    if (!bytes.contains("dir=RTL"))
        problems << QStringLiteral("no dir=RTL paragraph");
    if (const PageEntry* entry = page(number); entry && !withinFactorTwo(bytes.size(), entry->size))
        problems << QStringLiteral("page of %1 bytes, not within a factor of two of %2").arg(bytes.size()).arg(entry->size);
    return problems;
}

QStringList checkPicture(QStringView window, const QByteArray& d)
{
    QStringList problems;
    const PictureEntry* entry = picture(window);
    if (d.size() < 4 || quint8(d[0]) != 0xFF || quint8(d[1]) != 0xD8) {
        problems << QStringLiteral("not a JPEG file");
        return problems;
    }
    bool jfif = false, adobe = false, sof0 = false, sos = false;
    int restart = -1;
    int frameWidth = -1;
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
        if (marker == 0xE0 && seg.startsWith(QByteArray("JFIF", 5))) {
            jfif = true;
            if (seg.size() < 12 || seg[5] != 1 || seg[6] != 2)
                problems << QStringLiteral("JFIF version is not 1.02");
            else if (seg[7] != 1 || be16(seg, 8) != 72 || be16(seg, 10) != 72)
                problems << QStringLiteral("JFIF density is not 72 x 72 dots per inch");
        } else if (marker == 0xEE && seg.startsWith("Adobe")) {
            adobe = true;
            if (seg.size() < 12 || seg[11] != 1)
                problems << QStringLiteral("Adobe transform is not 1");
        } else if (marker == 0xC0) {
            sof0 = true;
            const int width = be16(seg, 3);
            const int height = be16(seg, 1);
            if (seg.size() < 6 || seg[0] != 8)
                problems << QStringLiteral("samples are not 8-bit");
            if (entry && (width != entry->width || height != entry->height))
                problems << QStringLiteral("%1 x %2 pixels, not %3 x %4").arg(width).arg(height).arg(entry->width).arg(entry->height);
            const int components = seg.size() > 5 ? quint8(seg[5]) : 0;
            if (components != 3 || seg.size() < 6 + 3 * 3) {
                problems << QStringLiteral("%1 components, not 3").arg(components);
            } else {
                for (int c = 0; c < 3; ++c) {
                    if (quint8(seg[6 + 3 * c + 1]) != 0x11) {
                        problems << QStringLiteral("component %1 is not sampled 1 x 1").arg(c + 1);
                        break;
                    }
                }
            }
            frameWidth = width;
        } else if (marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            problems << QStringLiteral("not baseline sequential (SOF%1)").arg(marker - 0xC0);
        } else if (marker == 0xDD) {
            restart = be16(seg, 0);
        } else if (marker == 0xDA) {
            sos = true;
            break;
        }
    }
    if (!jfif)
        problems << QStringLiteral("no JFIF segment");
    if (!adobe)
        problems << QStringLiteral("no Adobe segment");
    if (!sof0)
        problems << QStringLiteral("no baseline frame (SOF0)");
    if (restart < 0)
        problems << QStringLiteral("no restart interval");
    else if (frameWidth > 0 && restart != (frameWidth + 7) / 8)
        problems << QStringLiteral("restart interval %1, not one row of %2 MCUs").arg(restart).arg((frameWidth + 7) / 8);
    if (!sos)
        problems << QStringLiteral("no scan");
    if (quint8(d[d.size() - 2]) != 0xFF || quint8(d[d.size() - 1]) != 0xD9)
        problems << QStringLiteral("does not end with the end-of-image marker");
    return problems;
}

QStringList checkIcon(const QByteArray& d)
{
    QStringList problems;
    const IconEntry& want = icon();
    constexpr qint64 directory = 6 + 16;
    if (d.size() != directory + want.imageSize)
        problems << QStringLiteral("%1 bytes, not %2 (directory and one image of %3)")
                        .arg(d.size())
                        .arg(directory + want.imageSize)
                        .arg(want.imageSize);
    if (d.size() < directory || le16(d, 0) != 0 || le16(d, 2) != 1 || le16(d, 4) != 1) {
        problems << QStringLiteral("not an icon file with exactly one image");
        return problems;
    }
    if (quint8(d[6]) != want.width || quint8(d[7]) != want.height)
        problems << QStringLiteral("directory entry is not %1 x %2").arg(want.width).arg(want.height);
    if (le16(d, 12) != want.bitsPerPixel)
        problems << QStringLiteral("directory entry is not %1 bits per pixel").arg(want.bitsPerPixel);
    if (le32(d, 14) != want.imageSize)
        problems << QStringLiteral("image of %1 bytes, not %2").arg(le32(d, 14)).arg(want.imageSize);
    const qint64 offset = le32(d, 18);
    if (offset != directory) {
        problems << QStringLiteral("image at offset %1, not %2").arg(offset).arg(directory);
        return problems;
    }
    if (le32(d, offset) != want.headerSize)
        problems << QStringLiteral("image header of %1 bytes, not %2").arg(le32(d, offset)).arg(want.headerSize);
    if (le32(d, offset + 4) != want.width || le32(d, offset + 8) != 2 * want.height)
        problems << QStringLiteral("image is not %1 x %2 with its mask").arg(want.width).arg(want.height);
    if (le16(d, offset + 14) != want.bitsPerPixel || le32(d, offset + 16) != 0)
        problems << QStringLiteral("image is not uncompressed %1-bit").arg(want.bitsPerPixel);
    if (le32(d, offset + 32) != 0)
        problems << QStringLiteral("image has a colour table");
    const qint64 colourRow = ((want.width * want.bitsPerPixel + 31) / 32) * 4;
    const qint64 maskRow = ((want.width + 31) / 32) * 4;
    if (colourRow * want.height != want.colourSize || maskRow * want.height != want.maskSize
        || want.headerSize + want.colourSize + want.maskSize != want.imageSize)
        problems << QStringLiteral("image layout is not header, colour data and mask");
    return problems;
}

QStringList checkFont(const QByteArray& d)
{
    if (d.startsWith(QByteArray("\x00\x01\x00\x00", 4)) || d.startsWith("OTTO") || d.startsWith("true"))
        return {};
    return {QStringLiteral("not a TrueType or OpenType font")};
}

QStringList checkTitles()
{
    QStringList problems;
    for (const ChapterEntry& c : chapters()) {
        for (QStringView title : {c.readerTitle, c.searchTitle}) {
            QStringEncoder encoder("windows-1256");
            if (!encoder.isValid())
                return {QStringLiteral("no windows-1256 encoder")};
            (void)encoder.encode(title);
            if (title.isEmpty() || encoder.hasError())
                problems << QStringLiteral("chapter %1: title \"%2\" is not code page 1256 text").arg(c.number).arg(title);
        }
    }
    return problems;
}

// ---- whole content ---------------------------------------------------------------------------

QString CheckReport::summary() const
{
    return QStringLiteral("%1 items checked, %2 problems").arg(itemsChecked).arg(problems);
}

ItemLoader storedItemLoader()
{
    return [](const QString& type, const QString& name) { return OpenStoredItem(type, name).bytes(); };
}

ItemLoader directoryItemLoader(const QString& dir)
{
    return [dir](const QString& type, const QString& name) {
        QFile file(dir + QLatin1Char('/') + type + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            throw qunut::Error(QStringLiteral("Resource %1 not found").arg(name));
        return file.readAll();
    };
}

CheckReport checkContent(const ItemLoader& load)
{
    CheckReport report;
    auto record = [&report](const QString& item, const QStringList& problems) {
        for (const QString& p : problems)
            report.lines << item + QStringLiteral(": ") + p;
        if (problems.isEmpty())
            report.lines << item + QStringLiteral(": ok");
        report.problems += int(problems.size());
    };

    for (const ItemEntry& item : storedItems()) {
        const QString type = item.type;
        const QString name = item.name;
        const QString label = type + QLatin1Char('/') + name;
        ++report.itemsChecked;
        QByteArray bytes;
        try {
            bytes = load(type, name);
        } catch (const qunut::Error& e) {
            record(label, {e.text()});
            continue;
        }
        QStringList problems;
        if (item.type == TypeChapter)
            problems = checkChapter(name.mid(5).toInt(), bytes);
        else if (item.type == TypePage)
            problems = checkPage(name.mid(5).toInt(), bytes);
        else if (item.type == TypePicture)
            problems = checkPicture(name, bytes);
        else if (item.type == TypeIcon)
            problems = checkIcon(bytes);
        else if (item.type == TypeFont)
            problems = checkFont(bytes);
        record(label, problems);
    }
    const QStringList titles = checkTitles();
    for (const QString& p : titles)
        report.lines << QStringLiteral("catalogue: ") + p;
    report.problems += int(titles.size());
    return report;
}

} // namespace qunut::content
