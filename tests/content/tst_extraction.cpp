#include "ContentFixtures.h"
#include "content/Catalogue.h"
#include "content/InflatingReader.h"
#include "content/ScratchFolder.h"
#include "content/StoredItem.h"
#include "core/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qunut::content;

namespace {

// Items a test hands to the extraction instead of the stored ones.
class FakeItems {
public:
    void add(const QString& type, const QString& name, const QByteArray& bytes)
    {
        items_[type + u'/' + name] = bytes;
    }
    ItemOpener opener() const
    {
        return [items = items_](const QString& type, const QString& name) {
            const auto it = items.constFind(type + u'/' + name);
            if (it == items.constEnd())
                throw qunut::Error(QStringLiteral("Resource %1 not found").arg(name));
            return StoredItem(*it, LanguageArabic);
        };
    }

private:
    QMap<QString, QByteArray> items_;
};

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QString errorOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const qunut::Error& e) {
        return e.text();
    }
    return QString();
}

int modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Runs `body` in a child process and returns the error text it met ("" for none). The child may
// change its limits or its user without touching the test process.
QString inChild(const std::function<void()>& setup, const std::function<void()>& body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return QStringLiteral("<pipe failed>");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        setup();
        const QByteArray text = errorOf(body).toUtf8();
        const ssize_t written = ::write(fds[1], text.constData(), std::size_t(text.size()));
        ::_exit(written == text.size() ? 0 : 3);
    }
    ::close(fds[1]);
    QByteArray text;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        text.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("<child failed: %1>").arg(status);
    return QString::fromUtf8(text);
}

struct Nobody {
    uid_t uid;
    gid_t gid;
};

std::optional<Nobody> nobody()
{
    const passwd* pw = ::getpwnam("nobody");
    if (!pw)
        return std::nullopt;
    return Nobody {pw->pw_uid, pw->pw_gid};
}

enum class Damage { BadHeader, BadBlock, CorruptMidStream, WrongCheckValue, EndsInData, EndsBeforeTrailer };

} // namespace

class TestExtraction : public QObject {
    Q_OBJECT
private slots:
    void init();

    void ensureScratchFolder_data();
    void ensureScratchFolder();
    void readerPieces_data();
    void readerPieces();
    void chapterPieces_data();
    void chapterPieces();
    void keptChapterPieces_data();
    void keptChapterPieces();
    void damagedChapterIsNotKept();
    void storedChapterReplacesLongerFile_data();
    void storedChapterReplacesLongerFile();
    void pageByteForByte_data();
    void pageByteForByte();
    void missingItem_data();
    void missingItem();
    void damagedStream_data();
    void damagedStream();
    void cannotCreate_data();
    void cannotCreate();
    void folderOwnedBySomeoneElse();
    void fileOwnedBySomeoneElse_data();
    void fileOwnedBySomeoneElse();
    void readOnlyFolder();
    void secondWriterHoldsTheLock();
    void shortWrite_data();
    void shortWrite();
    void deleteScratchFile();
    void programFolder_data();
    void programFolder();
    void programScratchOutsideTheRuntimeFolder_data();
    void programScratchOutsideTheRuntimeFolder();

private:
    std::unique_ptr<QTemporaryDir> tmp_;
    QString folder_;
};

void TestExtraction::init()
{
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
    folder_ = tmp_->filePath(QStringLiteral("qunut"));
}

void TestExtraction::ensureScratchFolder_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("missing") << "missing";
    QTest::newRow("already there") << "folder";
    QTest::newRow("file in the way") << "file";
    QTest::newRow("parent missing") << "no parent";
}

void TestExtraction::ensureScratchFolder()
{
    QFETCH(QString, situation);
    QString folder = folder_;
    if (situation == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(writeFile(folder + QStringLiteral("/keep"), "kept"));
    } else if (situation == QLatin1String("file")) {
        QVERIFY(writeFile(folder, "not a folder"));
    } else if (situation == QLatin1String("no parent")) {
        folder = tmp_->filePath(QStringLiteral("absent/qunut"));
    }

    const ScratchFolder scratch(folder);
    scratch.EnsureScratchFolder(); // silent whatever it finds
    scratch.EnsureScratchFolder();

    if (situation == QLatin1String("missing")) {
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(modeOf(folder) & 077, 0);
    } else if (situation == QLatin1String("folder")) {
        QCOMPARE(readFile(folder + QStringLiteral("/keep")), QByteArray("kept"));
    } else if (situation == QLatin1String("file")) {
        QCOMPARE(readFile(folder), QByteArray("not a folder"));
    } else {
        QVERIFY(!QFileInfo::exists(folder));
    }
}

void TestExtraction::readerPieces_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<QList<qsizetype>>("pieces");

    QList<qsizetype> tenthChapter(12, 4096);
    tenthChapter << 3648;
    QTest::newRow("52800 bytes") << qsizetype(52800) << tenthChapter;
    QTest::newRow("multiple of 4096") << qsizetype(3 * 4096) << QList<qsizetype>(3, 4096);
    QTest::newRow("one byte short") << qsizetype(4095) << QList<qsizetype> {4095};
    QTest::newRow("one byte over") << qsizetype(4097) << QList<qsizetype> {4096, 1};
    QTest::newRow("empty document") << qsizetype(0) << QList<qsizetype> {};
}

void TestExtraction::readerPieces()
{
    QFETCH(qsizetype, size);
    QFETCH(QList<qsizetype>, pieces);

    const QByteArray document = fixtures::document(size);
    const StoredItem item(fixtures::deflate(document), LanguageArabic);
    InflatingReader reader(item);
    QByteArray buffer(4096, '\0');
    QByteArray inflated;
    QList<qsizetype> got;
    for (qsizetype n; (n = reader.read(buffer.data(), buffer.size())) != 0;) {
        got << n;
        inflated.append(buffer.constData(), n);
        QVERIFY(got.size() <= pieces.size());
    }
    QCOMPARE(got, pieces);
    QCOMPARE(inflated, document);
    QVERIFY(reader.complete());
    // 0 every later time.
    QCOMPARE(reader.read(buffer.data(), buffer.size()), qsizetype(0));
    QCOMPARE(reader.read(buffer.data(), buffer.size()), qsizetype(0));
}

void TestExtraction::chapterPieces_data()
{
    readerPieces_data();
}

// The extraction writes exactly the reader's pieces; the read that returns 0 writes nothing.
void TestExtraction::chapterPieces()
{
    QFETCH(qsizetype, size);
    QFETCH(QList<qsizetype>, pieces);

    const QByteArray document = fixtures::document(size, 7);
    FakeItems items;
    items.add(QStringLiteral("rtf"), QStringLiteral("trial10"), fixtures::deflate(document));
    ScratchFolder scratch(folder_, items.opener());
    QList<qsizetype> written;
    scratch.setPieceObserver([&written](qsizetype n) { written << n; });

    scratch.ExtractChapter(10);
    QCOMPARE(written, pieces);
    QCOMPARE(readFile(scratch.chapterFilePath()), document);
    QCOMPARE(modeOf(scratch.chapterFilePath()), 0600);
}

void TestExtraction::keptChapterPieces_data()
{
    readerPieces_data();
}

// A chapter kept ahead is extracted as a stored one is: the same bytes in the same pieces, over
// a longer file, also by a copy of the folder object, and without its stored item opened again.
void TestExtraction::keptChapterPieces()
{
    QFETCH(qsizetype, size);
    QFETCH(QList<qsizetype>, pieces);

    const QByteArray document = fixtures::document(size, 5);
    FakeItems items;
    items.add(QStringLiteral("rtf"), QStringLiteral("trial6"), fixtures::deflate(document));
    int opened = 0;
    const ScratchFolder scratch(folder_,
                                [&opened, open = items.opener()](const QString& type, const QString& name) {
                                    ++opened;
                                    return open(type, name);
                                });
    QCOMPARE(scratch.keepChapter(6), document);
    QCOMPARE(opened, 1);

    scratch.EnsureScratchFolder();
    QVERIFY(writeFile(scratch.chapterFilePath(), QByteArray(300000, 'x')));
    ScratchFolder copy = scratch;
    QList<qsizetype> written;
    copy.setPieceObserver([&written](qsizetype n) { written << n; });
    copy.ExtractChapter(6);
    QCOMPARE(written, pieces);
    QCOMPARE(readFile(scratch.chapterFilePath()), document);
    QCOMPARE(modeOf(scratch.chapterFilePath()), 0600);
    QCOMPARE(opened, 1);
    // Only the chapter kept: another one is still read from its stored item.
    QCOMPARE(errorOf([&] { scratch.ExtractChapter(7); }), QStringLiteral("Resource trial7 not found"));
}

// A chapter that fails to inflate is not kept: its extraction fails as before, after the same
// pieces.
void TestExtraction::damagedChapterIsNotKept()
{
    const QByteArray document = fixtures::document(20000, 3);
    QByteArray stream = fixtures::deflate(document);
    stream.chop(4); // no check value: found by the read of the last, short piece
    FakeItems items;
    items.add(QStringLiteral("rtf"), QStringLiteral("trial2"), stream);
    const ScratchFolder scratch(folder_, items.opener());
    QCOMPARE(errorOf([&] { (void)scratch.keepChapter(2); }), QStringLiteral("error"));
    QCOMPARE(errorOf([&] { scratch.ExtractChapter(2); }), QStringLiteral("error"));
    QCOMPARE(readFile(scratch.chapterFilePath()), document.left(qsizetype {4} * 4096));
}

void TestExtraction::storedChapterReplacesLongerFile_data()
{
    QTest::addColumn<int>("chapter");
    for (int n = 1; n <= ChapterCount; ++n)
        QTest::addRow("chapter %d", n) << n;
}

void TestExtraction::storedChapterReplacesLongerFile()
{
    QFETCH(int, chapter);
    const ScratchFolder scratch(folder_);
    QCOMPARE(scratch.chapterFilePath(), folder_ + QStringLiteral("/5.rtf"));
    scratch.EnsureScratchFolder();
    QVERIFY(writeFile(scratch.chapterFilePath(), QByteArray(300000, 'x')));

    const QByteArray expected =
        inflateDocument(OpenStoredItem(QStringLiteral("rtf"), chapterItemName(chapter)).bytes());
    QList<qsizetype> written;
    ScratchFolder observed(folder_);
    observed.setPieceObserver([&written](qsizetype n) { written << n; });
    observed.ExtractChapter(chapter);
    QCOMPARE(readFile(scratch.chapterFilePath()), expected);
    QCOMPARE(written, fixtures::pieces(expected.size()));
    // The same bytes every time.
    scratch.ExtractChapter(chapter);
    QCOMPARE(readFile(scratch.chapterFilePath()), expected);
}

void TestExtraction::pageByteForByte_data()
{
    QTest::addColumn<int>("page");
    for (int k = 1; k <= PageCount; ++k)
        QTest::addRow("page %d", k) << k;
}

void TestExtraction::pageByteForByte()
{
    QFETCH(int, page);
    const ScratchFolder scratch(folder_);
    QCOMPARE(scratch.pageFilePath(page), folder_ + QStringLiteral("/%1.htm").arg(page));
    scratch.EnsureScratchFolder();
    QVERIFY(writeFile(scratch.pageFilePath(page), QByteArray(200000, 'x')));

    scratch.ExtractPage(page);
    QCOMPARE(readFile(scratch.pageFilePath(page)),
             OpenStoredItem(QStringLiteral("htm"), pageItemName(page)).bytes());
    QCOMPARE(modeOf(scratch.pageFilePath(page)), 0600);
}

void TestExtraction::missingItem_data()
{
    QTest::addColumn<bool>("isChapter");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("error");

    QTest::newRow("chapter 0") << true << 0 << "Resource trial0 not found";
    QTest::newRow("chapter 11") << true << 11 << "Resource trial11 not found";
    QTest::newRow("page 0") << false << 0 << "Resource first0 not found";
    QTest::newRow("page 4") << false << 4 << "Resource first4 not found";
}

// A missing chapter leaves an empty chapter file (it is created first); a missing page no file.
void TestExtraction::missingItem()
{
    QFETCH(bool, isChapter);
    QFETCH(int, number);
    QFETCH(QString, error);

    const ScratchFolder scratch(folder_);
    scratch.EnsureScratchFolder();
    QVERIFY(writeFile(scratch.chapterFilePath(), "an older chapter"));
    if (isChapter) {
        QCOMPARE(errorOf([&] { scratch.ExtractChapter(number); }), error);
        QCOMPARE(readFile(scratch.chapterFilePath()), QByteArray());
    } else {
        QCOMPARE(errorOf([&] { scratch.ExtractPage(number); }), error);
        QVERIFY(!QFileInfo::exists(scratch.pageFilePath(number)));
        QCOMPARE(QDir(folder_).entryList(QDir::Files | QDir::NoDotAndDotDot),
                 QStringList {QStringLiteral("5.rtf")});
    }
}

void TestExtraction::damagedStream_data()
{
    QTest::addColumn<int>("damage");
    QTest::addColumn<bool>("overLongerFile");
    QTest::newRow("bad header") << int(Damage::BadHeader) << false;
    QTest::newRow("bad block") << int(Damage::BadBlock) << false;
    QTest::newRow("corrupt block in the fourth piece") << int(Damage::CorruptMidStream) << false;
    QTest::newRow("wrong check value") << int(Damage::WrongCheckValue) << false;
    QTest::newRow("stream ends early in its data") << int(Damage::EndsInData) << false;
    QTest::newRow("stream ends early before its check value") << int(Damage::EndsBeforeTrailer) << false;
    // The old content is written over, so what lies beyond the pieces must be cut off.
    QTest::newRow("bad header, over a longer file") << int(Damage::BadHeader) << true;
    QTest::newRow("corrupt block in the fourth piece, over a longer file")
        << int(Damage::CorruptMidStream) << true;
    QTest::newRow("wrong check value, over a longer file") << int(Damage::WrongCheckValue) << true;
}

// Corrupt data and a stream that ends before its end both fail with "error"; the read that meets
// the fault writes nothing, so the chapter file keeps exactly the pieces of the reads before it.
void TestExtraction::damagedStream()
{
    QFETCH(int, damage);
    QFETCH(bool, overLongerFile);
    constexpr qsizetype piece = 4096; // the extraction's reads
    const QByteArray document = fixtures::document(20000, 3);
    QByteArray stream = fixtures::deflate(document);
    QByteArray expected;
    switch (Damage(damage)) {
    case Damage::BadHeader: stream[0] = char(0x79); break;
    case Damage::BadBlock:
        stream[2] = char(0xFF); // block type 3 does not exist
        break;
    case Damage::CorruptMidStream: {
        qsizetype next = 0;
        // The read of the fourth piece inflates 1000 bytes, then meets the bad block.
        stream = fixtures::deflateWithFlush(document, 3 * piece + 1000, &next);
        stream[next] = char(0xFF);
        expected = document.left(3 * piece);
        break;
    }
    case Damage::WrongCheckValue:
        // Found by the read of the last, short piece, which therefore writes nothing.
        stream[stream.size() - 1] = char(stream[stream.size() - 1] ^ 0x01);
        expected = document.left(4 * piece);
        break;
    case Damage::EndsInData: {
        stream.truncate(stream.size() / 2);
        const qsizetype inflatable = fixtures::inflatable(stream).size();
        QVERIFY(inflatable > piece && inflatable < document.size());
        expected = document.left(inflatable / piece * piece);
        break;
    }
    case Damage::EndsBeforeTrailer:
        stream.chop(4);
        expected = document.left(4 * piece);
        break;
    }
    QVERIFY(document.startsWith(expected));

    FakeItems items;
    items.add(QStringLiteral("rtf"), QStringLiteral("trial3"), stream);
    const ScratchFolder scratch(folder_, items.opener());
    if (overLongerFile) {
        scratch.EnsureScratchFolder();
        QVERIFY(writeFile(scratch.chapterFilePath(), QByteArray(300000, 'x')));
    }
    QCOMPARE(errorOf([&] { scratch.ExtractChapter(3); }), QStringLiteral("error"));
    QCOMPARE(readFile(scratch.chapterFilePath()), expected);
    // Nothing held: the next extraction takes the file at once.
    QCOMPARE(errorOf([&] { scratch.ExtractChapter(4); }), QStringLiteral("Resource trial4 not found"));
}

void TestExtraction::cannotCreate_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("isChapter");

    for (bool chapter : {true, false}) {
        const char* what = chapter ? "chapter" : "page";
        for (const char* s :
             {"file in the folder's place", "link in the folder's place", "link in the file's place",
              "hard link in the file's place", "folder writable by others", "folder missing"})
            QTest::addRow("%s: %s", what, s) << QString::fromLatin1(s) << chapter;
    }
}

// Every way the scratch file cannot be made safely ends in "Cannot create file %s" naming the
// file's path as used, and nothing is written anywhere.
void TestExtraction::cannotCreate()
{
    QFETCH(QString, situation);
    QFETCH(bool, isChapter);

    const QString elsewhere = tmp_->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkdir(elsewhere));
    const QString victim = elsewhere + QStringLiteral("/victim");
    QVERIFY(writeFile(victim, "precious"));
    QVERIFY(::chmod(QFile::encodeName(victim).constData(), 0644) == 0);
    QString folder = folder_;

    const QString fileName = isChapter ? QStringLiteral("5.rtf") : QStringLiteral("2.htm");
    if (situation == QLatin1String("file in the folder's place")) {
        QVERIFY(writeFile(folder, "precious"));
    } else if (situation == QLatin1String("link in the folder's place")) {
        QVERIFY(QFile::link(elsewhere, folder));
    } else if (situation == QLatin1String("link in the file's place")) {
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
        QVERIFY(QFile::link(victim, folder + u'/' + fileName));
    } else if (situation == QLatin1String("hard link in the file's place")) {
        // A second name for a file elsewhere: writing through it would overwrite that file.
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
        QVERIFY(::link(QFile::encodeName(victim).constData(),
                       QFile::encodeName(folder + u'/' + fileName).constData())
                == 0);
    } else if (situation == QLatin1String("folder writable by others")) {
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
    } else if (situation == QLatin1String("folder missing")) {
        folder = tmp_->filePath(QStringLiteral("absent/qunut"));
    }

    FakeItems items;
    items.add(QStringLiteral("rtf"), QStringLiteral("trial1"), fixtures::deflate(fixtures::document(9000)));
    items.add(QStringLiteral("htm"), QStringLiteral("first2"), fixtures::document(9000, 5));
    const ScratchFolder scratch(folder, items.opener());
    const QString path = folder + u'/' + fileName;
    const QString error = errorOf([&] {
        if (isChapter)
            scratch.ExtractChapter(1);
        else
            scratch.ExtractPage(2);
    });
    QCOMPARE(error, QStringLiteral("Cannot create file %1").arg(path));

    QCOMPARE(readFile(victim), QByteArray("precious"));
    QCOMPARE(modeOf(victim), 0644);
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList {QStringLiteral("victim")});
    if (situation == QLatin1String("file in the folder's place"))
        QCOMPARE(readFile(folder), QByteArray("precious"));
    if (situation == QLatin1String("folder writable by others"))
        QVERIFY(QDir(folder).isEmpty());
}

void TestExtraction::folderOwnedBySomeoneElse()
{
    if (::geteuid() != 0)
        QSKIP("needs root to give the folder to another user");
    const auto other = nobody();
    if (!other)
        QSKIP("no user nobody");
    QVERIFY(QDir().mkdir(folder_));
    QVERIFY(::chown(QFile::encodeName(folder_).constData(), other->uid, other->gid) == 0);
    QVERIFY(::chmod(QFile::encodeName(folder_).constData(), 0700) == 0);

    FakeItems items;
    items.add(QStringLiteral("rtf"), QStringLiteral("trial1"), fixtures::deflate(fixtures::document(100)));
    items.add(QStringLiteral("htm"), QStringLiteral("first1"), fixtures::document(100));
    const ScratchFolder scratch(folder_, items.opener());
    QCOMPARE(errorOf([&] { scratch.ExtractChapter(1); }),
             QStringLiteral("Cannot create file %1/5.rtf").arg(folder_));
    QCOMPARE(errorOf([&] { scratch.ExtractPage(1); }),
             QStringLiteral("Cannot create file %1/1.htm").arg(folder_));
    QVERIFY(QDir(folder_).isEmpty());
}

// A scratch file another user owns, open to everyone, is not written into: that user would keep
// it, and could read or change what the view loads.
void TestExtraction::fileOwnedBySomeoneElse_data()
{
    QTest::addColumn<bool>("isChapter");
    QTest::newRow("chapter file") << true;
    QTest::newRow("page file") << false;
}

void TestExtraction::fileOwnedBySomeoneElse()
{
    QFETCH(bool, isChapter);
    if (::geteuid() != 0)
        QSKIP("needs root to give the file to another user");
    const auto other = nobody();
    if (!other)
        QSKIP("no user nobody");
    QVERIFY(QDir().mkdir(folder_));
    QVERIFY(::chmod(QFile::encodeName(folder_).constData(), 0700) == 0);
    FakeItems items;
    items.add(QStringLiteral("rtf"), QStringLiteral("trial1"), fixtures::deflate(fixtures::document(100)));
    items.add(QStringLiteral("htm"), QStringLiteral("first1"), fixtures::document(100));
    const ScratchFolder scratch(folder_, items.opener());
    const QString path = isChapter ? scratch.chapterFilePath() : scratch.pageFilePath(1);
    QVERIFY(writeFile(path, "theirs"));
    QVERIFY(::chown(QFile::encodeName(path).constData(), other->uid, other->gid) == 0);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);

    const QString error = errorOf([&] {
        if (isChapter)
            scratch.ExtractChapter(1);
        else
            scratch.ExtractPage(1);
    });
    QCOMPARE(error, QStringLiteral("Cannot create file %1").arg(path));
    QCOMPARE(readFile(path), QByteArray("theirs"));
    QCOMPARE(modeOf(path), 0666);
    // Once it is gone, the extraction makes the file its own.
    QVERIFY(QFile::remove(path));
    QCOMPARE(errorOf([&] {
                 if (isChapter)
                     scratch.ExtractChapter(1);
                 else
                     scratch.ExtractPage(1);
             }),
             QString());
    QCOMPARE(modeOf(path), 0600);
}

// Root writes through any mode, so as root the extraction runs in a child that has become nobody,
// owning a folder it may not write to.
void TestExtraction::readOnlyFolder()
{
    QVERIFY(QDir().mkdir(folder_));
    QVERIFY(::chmod(QFile::encodeName(folder_).constData(), 0500) == 0);
    FakeItems items;
    items.add(QStringLiteral("rtf"), QStringLiteral("trial1"), fixtures::deflate(fixtures::document(100)));
    const ScratchFolder scratch(folder_, items.opener());
    const auto run = [&] { scratch.ExtractChapter(1); };

    QString error;
    if (::geteuid() == 0) {
        const auto other = nobody();
        if (!other)
            QSKIP("running as root and there is no user nobody to drop to");
        QVERIFY(::chmod(QFile::encodeName(tmp_->path()).constData(), 0711) == 0);
        QVERIFY(::chown(QFile::encodeName(folder_).constData(), other->uid, other->gid) == 0);
        error = inChild(
            [&] {
                if (::setgid(other->gid) != 0 || ::setuid(other->uid) != 0)
                    ::_exit(4);
            },
            run);
    } else {
        error = errorOf(run);
    }
    QCOMPARE(error, QStringLiteral("Cannot create file %1/5.rtf").arg(folder_));
    QVERIFY(!QFileInfo::exists(scratch.chapterFilePath()));
}

// Another running copy writing the same file holds its lock: this copy fails and leaves the
// other's content alone.
void TestExtraction::secondWriterHoldsTheLock()
{
    FakeItems items;
    items.add(QStringLiteral("rtf"), QStringLiteral("trial1"), fixtures::deflate(fixtures::document(5000)));
    items.add(QStringLiteral("htm"), QStringLiteral("first3"), fixtures::document(5000));
    const ScratchFolder scratch(folder_, items.opener());
    scratch.EnsureScratchFolder();

    for (const QString& path : {scratch.chapterFilePath(), scratch.pageFilePath(3)}) {
        QVERIFY(writeFile(path, "the other copy's piece"));
        const int held = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(held >= 0);
        QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
        const QString error = errorOf([&] {
            if (path == scratch.chapterFilePath())
                scratch.ExtractChapter(1);
            else
                scratch.ExtractPage(3);
        });
        ::close(held);
        QCOMPARE(error, QStringLiteral("Cannot create file %1").arg(path));
        QCOMPARE(readFile(path), QByteArray("the other copy's piece"));
    }
    // Once the other copy is done, the file is ours again.
    scratch.ExtractChapter(1);
    QCOMPARE(readFile(scratch.chapterFilePath()), fixtures::document(5000));
}

void TestExtraction::shortWrite_data()
{
    QTest::addColumn<bool>("isChapter");
    QTest::newRow("chapter") << true;
    QTest::newRow("page") << false;
}

// A file-size limit makes a write fall short for real (SIGXFSZ ignored): "Stream write error",
// the file holding what was written before.
void TestExtraction::shortWrite()
{
    QFETCH(bool, isChapter);
    constexpr rlim_t limit = 10000;
    const QByteArray document = fixtures::document(30000, 11);
    FakeItems items;
    items.add(QStringLiteral("rtf"), QStringLiteral("trial2"), fixtures::deflate(document));
    items.add(QStringLiteral("htm"), QStringLiteral("first1"), document);
    const ScratchFolder scratch(folder_, items.opener());

    const QString error = inChild(
        [] {
            ignoreFileSizeSignal();
            rlimit rl {};
            ::getrlimit(RLIMIT_FSIZE, &rl);
            rl.rlim_cur = limit;
            if (::setrlimit(RLIMIT_FSIZE, &rl) != 0)
                ::_exit(4);
        },
        [&] {
            if (isChapter)
                scratch.ExtractChapter(2);
            else
                scratch.ExtractPage(1);
        });
    QCOMPARE(error, QStringLiteral("Stream write error"));
    const QString path = isChapter ? scratch.chapterFilePath() : scratch.pageFilePath(1);
    QCOMPARE(readFile(path), document.left(qsizetype(limit)));
}

void TestExtraction::deleteScratchFile()
{
    const ScratchFolder scratch(folder_);
    scratch.ExtractPage(1);
    QVERIFY(QFileInfo::exists(scratch.pageFilePath(1)));
    qunut::content::deleteScratchFile(scratch.pageFilePath(1));
    QVERIFY(!QFileInfo::exists(scratch.pageFilePath(1)));
    qunut::content::deleteScratchFile(scratch.pageFilePath(1)); // already gone: silent
    QVERIFY(QFileInfo(folder_).isDir());
}

void TestExtraction::programFolder_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("preferred");

    QTest::newRow("missing: made") << "missing" << true;
    QTest::newRow("ours") << "ours" << true;
    QTest::newRow("ours, readable by others") << "ours 0755" << true;
    QTest::newRow("writable by others") << "0777" << false;
    QTest::newRow("writable by the group") << "0770" << false;
    QTest::newRow("owned by someone else") << "nobody" << false;
    QTest::newRow("a link to a folder of ours") << "link" << false;
    QTest::newRow("a file in its place") << "file" << false;
    QTest::newRow("cannot be made") << "no parent" << false;
}

// The preferred folder is used when it is ours alone; otherwise a fresh private folder takes its
// place, with a name nobody could have made first, and the book extracts into it as usual.
void TestExtraction::programFolder()
{
    QFETCH(QString, situation);
    QFETCH(bool, preferred);

    QString wanted = folder_;
    const QString elsewhere = tmp_->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkdir(elsewhere));
    QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0700) == 0);
    const QByteArray name = QFile::encodeName(wanted);
    int plantedMode = -1;
    if (situation == u"ours" || situation == u"ours 0755" || situation == u"0777" || situation == u"0770") {
        QVERIFY(QDir().mkdir(wanted));
        plantedMode = situation == u"ours"        ? 0700
                      : situation == u"ours 0755" ? 0755
                                                  : situation.mid(1).toInt(nullptr, 8);
        QVERIFY(::chmod(name.constData(), mode_t(plantedMode)) == 0);
    } else if (situation == u"nobody") {
        if (::geteuid() != 0)
            QSKIP("needs root to give the folder to another user");
        const auto other = nobody();
        if (!other)
            QSKIP("no user nobody");
        QVERIFY(QDir().mkdir(wanted));
        QVERIFY(::chmod(name.constData(), 0700) == 0);
        QVERIFY(::chown(name.constData(), other->uid, other->gid) == 0);
        plantedMode = 0700;
    } else if (situation == u"link") {
        QVERIFY(QFile::link(elsewhere, wanted));
    } else if (situation == u"file") {
        QVERIFY(writeFile(wanted, "precious"));
    } else if (situation == u"no parent") {
        wanted = tmp_->filePath(QStringLiteral("absent/qunut"));
    }
    const QString base = tmp_->filePath(QStringLiteral("temp"));
    QVERIFY(QDir().mkdir(base));

    QString fresh;
    {
        const ProgramFolder folder(wanted, base);
        QCOMPARE(folder.isPreferred(), preferred);
        if (preferred) {
            QCOMPARE(folder.path(), wanted);
            QCOMPARE(modeOf(wanted), plantedMode == -1 ? 0700 : plantedMode);
        } else {
            fresh = folder.path();
            QCOMPARE(QFileInfo(fresh).absolutePath(), base);
            QVERIFY(QFileInfo(fresh).fileName().startsWith(u"qunut-"));
            QVERIFY(QFileInfo(fresh).isDir() && !QFileInfo(fresh).isSymLink());
            QCOMPARE(modeOf(fresh), 0700);
            QCOMPARE(QFileInfo(fresh).ownerId(), uint(::geteuid()));
            // Nobody can take the next name first either: it is another each time.
            const ProgramFolder again(wanted, base);
            QVERIFY(!again.isPreferred());
            QVERIFY(again.path() != fresh);
        }

        FakeItems items;
        items.add(QStringLiteral("rtf"), QStringLiteral("trial2"),
                  fixtures::deflate(fixtures::document(9000, 2)));
        items.add(QStringLiteral("htm"), QStringLiteral("first1"), fixtures::document(3000, 4));
        const ScratchFolder scratch(folder.path(), items.opener());
        scratch.ExtractChapter(2);
        scratch.ExtractPage(1);
        QCOMPARE(readFile(scratch.chapterFilePath()), fixtures::document(9000, 2));
        QCOMPARE(readFile(scratch.pageFilePath(1)), fixtures::document(3000, 4));
    }

    // The fresh folder goes with its owner; the preferred one stays as it was found.
    if (!preferred) {
        QVERIFY(!QFileInfo::exists(fresh));
        QCOMPARE(QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList());
    if (situation == u"file")
        QCOMPARE(readFile(wanted), QByteArray("precious"));
    else if (situation == u"link")
        QCOMPARE(QFileInfo(wanted).symLinkTarget(), elsewhere);
    else if (situation == u"no parent")
        QVERIFY(!QFileInfo::exists(wanted));
    else if (!preferred) {
        QCOMPARE(modeOf(wanted), plantedMode);
        QVERIFY(QDir(wanted).isEmpty());
    }
}

void TestExtraction::programScratchOutsideTheRuntimeFolder_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("preferred");

    QTest::newRow("runtime folder usable") << "runtime" << true;
    QTest::newRow("no runtime folder: per-user folder made") << "missing" << true;
    QTest::newRow("no runtime folder: per-user folder of someone else") << "nobody" << false;
    QTest::newRow("no runtime folder: per-user folder writable by others") << "0777" << false;
    QTest::newRow("no runtime folder: per-user folder a link") << "link" << false;
}

// The whole choice as the program makes it, in a process of its own: the runtime folder, else
// the per-user name under the temporary folder, else a fresh folder that goes at the exit.
void TestExtraction::programScratchOutsideTheRuntimeFolder()
{
    QFETCH(QString, situation);
    QFETCH(bool, preferred);

    const QString temp = tmp_->filePath(QStringLiteral("temp"));
    const QString runtime = tmp_->filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkdir(temp));
    QVERIFY(QDir().mkdir(runtime));
    QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);
    const passwd* me = ::getpwuid(::geteuid());
    QVERIFY(me);
    const QString perUser = temp + QStringLiteral("/qunut-%1").arg(::geteuid());
    const QString victim = tmp_->filePath(QStringLiteral("victim"));
    QVERIFY(QDir().mkdir(victim));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temp);
    if (situation == u"runtime") {
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    } else {
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        // Qt's own stand-in for a missing runtime folder is spoilt too, so there is none at all.
        QVERIFY(writeFile(temp + QStringLiteral("/runtime-") + QString::fromLocal8Bit(me->pw_name),
                          "in the way"));
    }
    if (situation == u"nobody") {
        if (::geteuid() != 0)
            QSKIP("needs root to give the folder to another user");
        const auto other = nobody();
        if (!other)
            QSKIP("no user nobody");
        QVERIFY(QDir().mkdir(perUser));
        QVERIFY(::chmod(QFile::encodeName(perUser).constData(), 0700) == 0);
        QVERIFY(::chown(QFile::encodeName(perUser).constData(), other->uid, other->gid) == 0);
    } else if (situation == u"0777") {
        QVERIFY(QDir().mkdir(perUser));
        QVERIFY(::chmod(QFile::encodeName(perUser).constData(), 0777) == 0);
    } else if (situation == u"link") {
        QVERIFY(QFile::link(victim, perUser));
    }

    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(QUNUT_SCRATCH_PROBE), {QStringLiteral("3")});
    QVERIFY(probe.waitForFinished(60000));
    QCOMPARE(probe.exitCode(), 0);
    const QStringList out = QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(out.size(), 2);
    const QString& used = out[0];
    const QByteArray expected =
        inflateDocument(OpenStoredItem(QStringLiteral("rtf"), chapterItemName(3)).bytes());
    QCOMPARE(out[1], QString::number(expected.size()));

    if (situation == u"runtime") {
        QCOMPARE(used, runtime + QStringLiteral("/qunut"));
        QCOMPARE(readFile(used + QStringLiteral("/5.rtf")), expected);
    } else if (preferred) {
        QCOMPARE(used, perUser);
        QCOMPARE(readFile(used + QStringLiteral("/5.rtf")), expected);
    } else {
        QVERIFY(used != perUser);
        QCOMPARE(QFileInfo(used).absolutePath(), temp);
        // Gone with the process.
        QVERIFY(!QFileInfo::exists(used));
        if (situation != u"link")
            QVERIFY(QDir(perUser).isEmpty());
    }
    QVERIFY(QDir(victim).isEmpty());
}

QTEST_GUILESS_MAIN(TestExtraction)
#include "tst_extraction.moc"
