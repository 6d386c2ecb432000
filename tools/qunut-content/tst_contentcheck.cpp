/*
 * Tests the content checker by giving it one sound input and then variants that each break a rule.
 * Chapters and pages start from fixture files altered by a byte replacement, while pictures and
 * icons are built byte by byte. An empty expected problem means the checker must report nothing;
 * otherwise some reported line must contain the given text. The last test copies the whole stored
 * content into a folder, damages one item and compares the reports from before and after.
 */
#include "ContentCheck.h"
#include "content/Catalogue.h"
#include "content/StoredItem.h"
#include "core/Error.h"
#include "reader/rtf/RtfReader.h"
#include "tests/common/Deflate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qunut::content;

namespace {

// Gives an empty array when the file cannot be opened, because QVERIFY cannot be used in a
// function that returns a value. The tests therefore check the content before relying on it.
QByteArray fixture(const char* name)
{
    QFile f(QStringLiteral(QUNUT_FIXTURES_DIR "/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Matches a part of a line, so a test need not repeat the full wording. An empty what would match
// any line at all, which is why the tests compare with an empty list when no problem is expected.
bool mentions(const QStringList& problems, const QString& what)
{
    for (const QString& p : problems) {
        if (p.contains(what))
            return true;
    }
    return false;
}

// High byte first, as JPEG stores its numbers: 315 becomes 01 3B.
QByteArray be16(int v)
{
    return QByteArray(1, char(v >> 8)) + char(v & 0xFF);
}

// A JPEG segment's length counts its own two bytes but not the marker, hence the + 2: the 15-byte
// frame body built in jpeg is stored with length 17.
QByteArray segment(int marker, const QByteArray& body)
{
    return QByteArray("\xFF", 1) + char(marker) + be16(int(body.size()) + 2) + body;
}

// The defaults describe a sound splash picture, and a test changes one field to break one rule.
// The restart interval of 69 is one row of blocks: with every component sampled 1 x 1 a block is 8
// pixels wide, and 550 / 8 = 68.75 rounds up to 69.
struct JpegShape {
    int width = 550, height = 315;
    int sampling = 0x11;
    int frame = 0xC0;
    int restart = 69;
    int jfifMinor = 2;
    int density = 72;
    bool adobe = true;
};

// The header segments a baseline JFIF picture of the book carries, with a token scan.
QByteArray jpeg(const JpegShape& s)
{
    QByteArray d("\xFF\xD8", 2);
    // The explicit length of 5 keeps the zero byte that ends the identifier; a plain literal would
    // stop before it.
    d += segment(0xE0, QByteArray("JFIF\0", 5) + char(1) + char(s.jfifMinor) + char(1) + be16(s.density)
                           + be16(s.density) + char(0) + char(0));
    if (s.adobe)
        d += segment(0xEE, QByteArray("Adobe") + be16(100) + be16(0) + be16(0) + char(1));
    // Precision, then height before width, then the component count. damagedCopy relies on this
    // standard order when it overwrites a width in place.
    QByteArray sof = QByteArray(1, char(8)) + be16(s.height) + be16(s.width) + char(3);
    // The sampling byte holds the horizontal factor in its high half and the vertical one in its
    // low half, so 0x22 on the first component halves the other two in both directions.
    for (int c = 1; c <= 3; ++c)
        sof += QByteArray(1, char(c)) + char(c == 1 ? s.sampling : 0x11) + char(c == 1 ? 0 : 1);
    d += segment(s.frame, sof);
    d += segment(0xDD, be16(s.restart));
    d += segment(0xDA, QByteArray("\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 10));
    // Stand-alone restart marker FF D0 sits between scan bytes, so a checker that walks the file
    // has to pass over it to reach the end marker.
    d += QByteArray("\x12\x34\xFF\xD0\x56", 5);
    d += QByteArray("\xFF\xD9", 2);
    return d;
}

// Low byte first, as icon files store their numbers: le(7336, 4) gives A8 1C 00 00.
QByteArray le(qint64 v, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out += char((v >> (8 * i)) & 0xFF);
    return out;
}

// Builds an icon file with a single directory entry and a single image, whatever images says; only
// the count in the header changes. extra adds zero bytes at the end that the directory's size
// field does not cover.
QByteArray ico(int images, int bits, qint64 extra)
{
    // Header, colour rows and mask. A mask row of 48 bits takes 6 bytes, padded to 8. At 24 bits
    // this is 40 + 6912 + 384 = 7336, and with the 6-byte file header and 16-byte entry before it
    // the file has 7358 bytes.
    const qint64 image = 40 + 48 * 48 * (bits / 8) + 48 * 8;
    QByteArray d = le(0, 2) + le(1, 2) + le(images, 2);
    d += QByteArray(1, char(48)) + char(48) + char(0) + char(0) + le(1, 2) + le(bits, 2) + le(image, 4)
         + le(22, 4);
    // The height is 96, twice the picture's 48, because an icon's bitmap header counts the colour
    // rows and the mask rows together.
    d += le(40, 4) + le(48, 4) + le(96, 4) + le(1, 2) + le(bits, 2) + le(0, 4) + le(0, 4) + le(0, 4)
         + le(0, 4) + le(0, 4) + le(0, 4);
    d += QByteArray(qsizetype(image - 40 + extra), '\0');
    return d;
}

// Lays an item out as dir/type/name, the layout the directory opener is given. Opening for writing
// empties an existing file, so a shorter damaged version leaves no old bytes behind it. A folder
// that could not be made shows up as a failed open.
bool writeItem(const QString& dir, const QString& type, const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(dir + u'/' + type);
    QFile f(dir + u'/' + type + u'/' + name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The colon and space belong to the match: without them the lines of RTF/TRIAL50 would also count
// as lines of RTF/TRIAL5.
QStringList linesOf(const CheckReport& report, const QString& item)
{
    QStringList out;
    for (const QString& line : report.lines) {
        if (line.startsWith(item + QStringLiteral(": ")))
            out << line;
    }
    return out;
}

} // namespace

class TestContentCheck : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a test with its rows by name: chapterRules_data fills the table, then
    // chapterRules runs once per row. Renaming one without the other leaves the test with no data
    // to fetch.
    void chapterRules_data();
    void chapterRules();
    void wordsTheReaderRefuses_data();
    void wordsTheReaderRefuses();
    void pageRules_data();
    void pageRules();
    void pictureRules_data();
    void pictureRules();
    void iconRules_data();
    void iconRules();
    void damagedCopy_data();
    void damagedCopy();
};

void TestContentCheck::chapterRules_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("problem"); // empty: none

    QTest::newRow("sound document") << QByteArray() << QByteArray() << QString();
    QTest::newRow("other code page") << QByteArray("\\ansicpg1256") << QByteArray("\\ansicpg1252")
                                     << "opening line";
    // Swaps two hex escapes, which are plain ASCII in the file, for the raw bytes they stand for.
    QTest::newRow("8-bit byte") << QByteArray("\\'e3\\'de") << QByteArray("\xe3\xde") << "7-bit ASCII";
    QTest::newRow("bare line feed") << QByteArray("\\par\r\n}") << QByteArray("\\par\n}") << "CR LF";
    QTest::newRow("Arabic font of another charset")
        << QByteArray("\\f28\\fnil\\fcharset178") << QByteArray("\\f28\\fnil\\fcharset0")
        << "font 28 is not of character set 178";
    QTest::newRow("no Courier New") << QByteArray("Courier New;") << QByteArray("Courier;") << "font 2";
    QTest::newRow("15 colours") << QByteArray("\\red192\\green192\\blue192;") << QByteArray() << "15 colours";
    QTest::newRow("colour 9 not navy")
        << QByteArray("\\red0\\green0\\blue128;") << QByteArray("\\red0\\green0\\blue127;") << "colour 9";
    QTest::newRow("letter paper") << QByteArray("\\paperw11906") << QByteArray("\\paperw12240") << "A4";
    QTest::newRow("left-to-right section") << QByteArray("\\rtlsect") << QByteArray("\\ltrsect") << "rtlsect";
    // In the fixture the backslash is itself escaped, so u1575 is ordinary text there, and the
    // sound row shows that it raises no problem. The replacement makes it a real control word.
    QTest::newRow("unicode escape") << QByteArray("\\\\u1575") << QByteArray("\\u1575?") << "\\u control";
    QTest::newRow("picture") << QByteArray("text\\par") << QByteArray("{\\pict\\pngblip 00}\\par")
                             << "\\pict";
    QTest::newRow("field") << QByteArray("text\\par") << QByteArray("{\\field{\\*\\fldinst x}}\\par")
                           << "\\field";
}

void TestContentCheck::chapterRules()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, problem);

    QByteArray document = fixture("chapter.rtf");
    QVERIFY(!document.isEmpty());
    if (!from.isEmpty()) {
        // A replacement that finds nothing would leave the document sound, so a fixture that has
        // lost the text is caught here and not blamed on the checker. Otherwise every occurrence
        // is replaced.
        QVERIFY(document.contains(from));
        document.replace(from, to);
    }
    // Chapter 0 has no catalogue size to compare with.
    const QStringList problems = checkChapter(0, fixtures::deflate(document));
    if (problem.isEmpty())
        QCOMPARE(problems, QStringList());
    else
        QVERIFY2(mentions(problems, problem), qPrintable(problems.join(u'|')));
}

void TestContentCheck::wordsTheReaderRefuses_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");

    // The original words stay in place as far as possible: \rtlsect is kept and an unknown
    // 40-letter word follows it, so the checker's rule about the section still holds.
    QTest::newRow("word of 40 letters")
        << QByteArray("\\rtlsect") << QByteArray("\\rtlsect\\") + QByteArray(40, 'x');
    QTest::newRow("parameter of 12 digits")
        << QByteArray("\\paperw11906") << QByteArray("\\paperw119060000000");
}

// Control words are read as the book reads them: a chapter the book would refuse to load is a
// problem, with the book's own error text, even where the checker's own rules all hold.
void TestContentCheck::wordsTheReaderRefuses()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);

    QByteArray document = fixture("chapter.rtf");
    QVERIFY(document.contains(from));
    // The fixture must be clean beforehand, so that whatever is reported later comes from the
    // replaced word.
    QVERIFY(checkChapter(0, fixtures::deflate(document)).isEmpty());
    document.replace(from, to);

    QString refused;
    try {
        (void)qunut::rtf::readRtf(document);
    } catch (const qunut::Error& e) {
        refused = e.text();
    }
    // The expected text is taken from the reader itself, so its wording can change without
    // touching this test. If the reader accepts the document, refused stays empty and the test
    // fails here.
    QVERIFY(!refused.isEmpty());
    const QStringList problems = checkChapter(0, fixtures::deflate(document));
    QVERIFY2(problems.contains(QStringLiteral("the book cannot read it: ") + refused),
             qPrintable(problems.join(u'|')));
}

void TestContentCheck::pageRules_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("problem");

    QTest::newRow("sound page") << 0 << QByteArray() << QByteArray() << QString();
    QTest::newRow("other charset") << 0 << QByteArray("windows-1256") << QByteArray("utf-8")
                                   << "windows-1256";
    QTest::newRow("bare line feeds") << 0 << QByteArray("\r\n") << QByteArray("\n") << "CR LF";
    QTest::newRow("left-to-right") << 0 << QByteArray("dir=RTL") << QByteArray("dir=LTR") << "dir=RTL";
    // The bytes are the same as in the sound row; only the page number differs. Page 0 draws no
    // complaint about size, while page 1 is measured against the catalogue.
    QTest::newRow("far smaller than page 1") << 1 << QByteArray() << QByteArray() << "factor of two";
}

void TestContentCheck::pageRules()
{
    QFETCH(int, page);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, problem);

    QByteArray bytes = fixture("page.htm");
    QVERIFY(!bytes.isEmpty());
    if (!from.isEmpty()) {
        QVERIFY(bytes.contains(from));
        bytes.replace(from, to);
    }
    const QStringList problems = checkPage(page, bytes);
    if (problem.isEmpty())
        QCOMPARE(problems, QStringList());
    else
        QVERIFY2(mentions(problems, problem), qPrintable(problems.join(u'|')));
}

void TestContentCheck::pictureRules_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("problem");

    const JpegShape splash;
    QTest::newRow("sound splash") << "splashf" << jpeg(splash) << QString();
    JpegShape s = splash;
    // 551 pixels still need 69 blocks, as 551 / 8 = 68.875, so the restart interval remains right
    // and the width alone is wrong.
    s.width = 551;
    s.restart = 69;
    QTest::newRow("wrong width") << "splashf" << jpeg(s) << "551 x 315 pixels, not 550 x 315";
    QTest::newRow("splash size for the reader") << "bookf" << jpeg(splash) << "not 800 x 600";
    s = splash;
    s.sampling = 0x22;
    QTest::newRow("chroma subsampled") << "splashf" << jpeg(s) << "sampled 1 x 1";
    s = splash;
    s.frame = 0xC2;
    QTest::newRow("progressive") << "splashf" << jpeg(s) << "baseline";
    s = splash;
    // One block more than a row of 69, so the restarts drift away from the row starts.
    s.restart = 70;
    QTest::newRow("restart interval off a row") << "splashf" << jpeg(s) << "restart interval 70";
    s = splash;
    s.jfifMinor = 1;
    QTest::newRow("JFIF 1.01") << "splashf" << jpeg(s) << "1.02";
    s = splash;
    s.density = 96;
    QTest::newRow("96 dpi") << "splashf" << jpeg(s) << "72 x 72";
    s = splash;
    s.adobe = false;
    QTest::newRow("no Adobe segment") << "splashf" << jpeg(s) << "Adobe";
    QTest::newRow("not a JPEG") << "splashf" << QByteArray("GIF89a") << "not a JPEG";
}

void TestContentCheck::pictureRules()
{
    QFETCH(QString, window);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);
    const QStringList problems = checkPicture(window, bytes);
    if (problem.isEmpty())
        QCOMPARE(problems, QStringList());
    else
        QVERIFY2(mentions(problems, problem), qPrintable(problems.join(u'|')));
}

void TestContentCheck::iconRules_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("problem");

    QTest::newRow("one 48 x 48 24-bit image") << ico(1, 24, 0) << QString();
    QTest::newRow("32-bit image") << ico(1, 32, 0) << "24 bits";
    // The 10 extra bytes make 7358 + 10 = 7368.
    QTest::newRow("trailing bytes") << ico(1, 24, 10) << "7368 bytes, not 7358";
    QTest::newRow("two images") << ico(2, 24, 0) << "exactly one image";
    // Six bytes are just the file header: the count promises an image, but its directory entry is
    // gone.
    QTest::newRow("cut after the image count") << ico(1, 24, 0).left(6) << "not an icon file";
}

void TestContentCheck::iconRules()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);
    const QStringList problems = checkIcon(bytes);
    if (problem.isEmpty())
        QCOMPARE(problems, QStringList());
    else
        QVERIFY2(mentions(problems, problem), qPrintable(problems.join(u'|')));
}

void TestContentCheck::damagedCopy_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("problem");

    QTest::newRow("flipped byte") << "RTF"
                                  << "TRIAL5"
                                  << "flip"
                                  << "zlib";
    QTest::newRow("truncated stream") << "RTF"
                                      << "TRIAL6"
                                      << "truncate"
                                      << "ends before its end";
    QTest::newRow("byte after the stream") << "RTF"
                                           << "TRIAL2"
                                           << "append"
                                           << "follow the end";
    QTest::newRow("picture of the wrong size") << "PICTURE"
                                               << "BOOKF"
                                               << "widen"
                                               << "801 x 600 pixels";
    QTest::newRow("missing page") << "HTM"
                                  << "FIRST2"
                                  << "remove"
                                  << "Resource FIRST2 not found";
}

// A copy of the shipped content, checked as loose files, reports each damage done to it.
void TestContentCheck::damagedCopy()
{
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(QString, damage);
    QFETCH(QString, problem);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const ItemEntry& item : storedItems())
        QVERIFY(writeItem(dir.path(), item.type, item.name, OpenStoredItem(item.type, item.name).bytes()));

    // Before any damage the loose copy must report line for line what the stored content does. The
    // copy's report then serves as the baseline, so the test does not depend on the content being
    // free of problems.
    const CheckReport stored = checkContent(storedItemBytesOpener());
    const CheckReport copy = checkContent(directoryItemBytesOpener(dir.path()));
    QCOMPARE(copy.lines, stored.lines);
    QCOMPARE(copy.itemsChecked, int(storedItems().size()));
    QCOMPARE(copy.summary(),
             QStringLiteral("%1 items checked, %2 problems").arg(copy.itemsChecked).arg(copy.problems));

    QByteArray bytes = OpenStoredItem(type, name).bytes();
    const QString path = dir.path() + u'/' + type + u'/' + name;
    if (damage == QLatin1String("flip")) {
        // XOR with a non-zero value changes the byte whatever it was, so the damage cannot turn
        // out to be none.
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x5A);
    } else if (damage == QLatin1String("truncate")) {
        bytes.chop(bytes.size() / 3);
    } else if (damage == QLatin1String("append")) {
        bytes += '\0';
    } else if (damage == QLatin1String("widen")) {
        // The width lies 7 bytes past the start of the frame marker: 2 for the marker, 2 for the
        // length, 1 for the precision and 2 for the height. Overwriting it with 03 21, which is
        // 801, keeps the file's length. Position 0 is refused too, since a JPEG starts with
        // another marker.
        const qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
        QVERIFY(sof > 0);
        bytes.replace(sof + 7, 2, be16(801));
    }
    if (damage == QLatin1String("remove"))
        QVERIFY(QFile::remove(path));
    else
        QVERIFY(writeItem(dir.path(), type, name, bytes));

    const CheckReport damaged = checkContent(directoryItemBytesOpener(dir.path()));
    const QString item = type + u'/' + name;
    const QStringList lines = linesOf(damaged, item);
    QVERIFY2(mentions(lines, problem), qPrintable(lines.join(u'|')));
    // Compared with the baseline and not with zero, because the undamaged copy may have problems
    // of its own.
    QVERIFY(damaged.problems > copy.problems);
    QVERIFY(!lines.contains(item + QStringLiteral(": ok")));
    // Only the damaged item changed.
    for (const ItemEntry& other : storedItems()) {
        // Label is built the same way as item, so the damaged entry is the one left out; the
        // others must give exactly the lines they gave before.
        const QString label = QString(other.type) + u'/' + QString(other.name);
        if (label != item)
            QCOMPARE(linesOf(damaged, label), linesOf(copy, label));
    }
}

QTEST_GUILESS_MAIN(TestContentCheck)
#include "tst_contentcheck.moc"
