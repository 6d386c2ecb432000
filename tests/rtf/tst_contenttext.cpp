// qunut-content text: the reader's text of a chapter or of a file, and how it refuses what it
// cannot read or write.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>

class TestContentText : public QObject {
    Q_OBJECT

private slots:
    void init();
    void chapterNumbersOutOfRange_data();
    void chapterNumbersOutOfRange();
    void notRegularFilesRefused_data();
    void notRegularFilesRefused();
    void fileSizeLimitIsAWriteError_data();
    void fileSizeLimitIsAWriteError();

private:
    struct Result {
        bool finished = false;
        QProcess::ExitStatus status = QProcess::CrashExit;
        int code = -1;
        QByteArray out;
        QByteArray err;
    };
    Result run(const QStringList& args, const QString& stdoutFile = {}, rlim_t fileSizeLimit = 0);

    std::unique_ptr<QTemporaryDir> dir_;
};

void TestContentText::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

TestContentText::Result TestContentText::run(const QStringList& args, const QString& stdoutFile,
                                             rlim_t fileSizeLimit)
{
    QProcess p;
    // The tool's temporary folders go under this test's own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), dir_->path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_->path());
    p.setProcessEnvironment(env);
    if (!stdoutFile.isEmpty())
        p.setStandardOutputFile(stdoutFile);
    if (fileSizeLimit > 0) {
        p.setChildProcessModifier([fileSizeLimit] {
            const rlimit limit {fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    p.start(QStringLiteral(QUNUT_CONTENT_TOOL), QStringList {QStringLiteral("text")} + args);
    Result r;
    r.finished = p.waitForFinished(20000);
    if (!r.finished) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus();
    r.code = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Any number is taken as a chapter number, however large, and gets the same message.
void TestContentText::chapterNumbersOutOfRange_data()
{
    QTest::addColumn<QString>("arg");
    for (const char* n : {"0", "11", "-1", "99999999999", "-99999999999", "+11"})
        QTest::newRow(n) << QString::fromLatin1(n);
}

void TestContentText::chapterNumbersOutOfRange()
{
    QFETCH(QString, arg);
    const Result r = run({arg});
    QVERIFY(r.finished);
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.code, 2);
    QCOMPARE(r.err, QByteArray("chapter numbers run from 1 to 10\n"));
    QVERIFY(r.out.isEmpty());
}

// A FIFO with no writer would block the read for ever; a folder cannot be read at all.
void TestContentText::notRegularFilesRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << QStringLiteral("fifo");
    QTest::newRow("folder") << QStringLiteral("folder");
}

void TestContentText::notRegularFilesRefused()
{
    QFETCH(QString, kind);
    const QString path = dir_->filePath(kind);
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkdir(path));
    const Result r = run({path});
    QVERIFY2(r.finished, "the tool did not finish");
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.code, 1);
    QCOMPARE(QString::fromUtf8(r.err), path + QStringLiteral(" is not a regular file\n"));
    QVERIFY(r.out.isEmpty());
}

// Under a file-size limit the write falls short and says so, where the signal would otherwise
// kill the tool without a word: writing the chapter to the scratch folder, or the text out.
void TestContentText::fileSizeLimitIsAWriteError_data()
{
    QTest::addColumn<bool>("chapter");
    QTest::newRow("chapter into the scratch folder") << true;
    QTest::newRow("text into a file") << false;
}

void TestContentText::fileSizeLimitIsAWriteError()
{
    QFETCH(bool, chapter);
    QString arg = QStringLiteral("1");
    if (!chapter) {
        // A small document whose text is larger than the limit.
        arg = dir_->filePath(QStringLiteral("long.rtf"));
        QFile f(arg);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\\rtf1 " + QByteArray(3000, 'a') + "}");
    }
    const QString out = dir_->filePath(QStringLiteral("out.txt"));
    const Result r = run({arg}, out, 1024);
    QVERIFY(r.finished);
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err, QByteArray("Stream write error\n"));
    // Without the limit the same command succeeds.
    const Result unlimited = run({arg}, out);
    QCOMPARE(unlimited.code, 0);
    QVERIFY(QFileInfo(out).size() > 1024);
}

QTEST_GUILESS_MAIN(TestContentText)
#include "tst_contenttext.moc"
