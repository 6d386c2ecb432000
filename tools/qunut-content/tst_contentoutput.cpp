// Every command of qunut-content either writes its whole output or says so: on a full device and
// on a closed standard output each one ends with "Stream write error" and status 1.
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

class TestContentOutput : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each data row, so no row sees an output file left by the one
    // before.
    void init();
    void lostOutputIsAnError_data();
    void lostOutputIsAnError();

private:
    // Replaced by init for each row; letting go of the old object also deletes its folder with
    // everything in it.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestContentOutput::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TestContentOutput::lostOutputIsAnError_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("into");

    // Each of these has to print something when it succeeds, since the row that writes to a file
    // demands a non-empty one.
    const QList<QStringList> commands {
        {QStringLiteral("list")},
        {QStringLiteral("check")},
        {QStringLiteral("text"), QStringLiteral("3")},
        {QStringLiteral("rtf"), QStringLiteral("3")},
        {QStringLiteral("search"), QStringLiteral("الله")},
        {QStringLiteral("lines"), QStringLiteral("chapter"), QStringLiteral("1")},
        {QStringLiteral("lines"), QStringLiteral("page"), QStringLiteral("2")},
    };
    for (const QStringList& args : commands) {
        // Every command is crossed with each destination, so 7 commands give 21 rows, with names
        // such as "text 3: a full device". The plain file is the control: it shows that the
        // command works when nothing stops its output.
        for (const char* into : {"a file", "a full device", "a closed output"})
            QTest::addRow("%s: %s", qPrintable(args.join(u' ')), into) << args << QString::fromLatin1(into);
    }
}

void TestContentOutput::lostOutputIsAnError()
{
    QFETCH(QStringList, args);
    QFETCH(QString, into);

    QProcess p;
    // The tool's temporary folders go under this test's own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), dir_->path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_->path());
    p.setProcessEnvironment(env);
    const QString file = dir_->filePath(QStringLiteral("out"));
    if (into == u"a file")
        p.setStandardOutputFile(file);
    else if (into == u"a full device")
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
    else
        p.setChildProcessModifier([] { ::close(STDOUT_FILENO); });
    // In the closed case the modifier runs in the child before the tool starts, so descriptor 1 is
    // free at that point. The tool's holdStandardDescriptors then fills it with a read-only
    // /dev/null, and writes to it fail. /dev/full opens normally but refuses every write for lack
    // of space.
    p.start(QStringLiteral(QUNUT_CONTENT_TOOL), args);
    if (!p.waitForFinished(60000)) {
        // Waiting again after the kill lets the process end before its folder is deleted.
        p.kill();
        p.waitForFinished();
        QFAIL("the tool did not end");
    }
    // Checked first, because the exit code means something only when the process was not ended by
    // a signal.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    const QByteArray err = p.readAllStandardError();
    if (into == u"a file") {
        QVERIFY2(p.exitCode() == 0, err.constData());
        QVERIFY(QFileInfo(file).size() > 0);
        QVERIFY2(!err.contains("Stream write error"), err.constData());
        return;
    }
    QCOMPARE(p.exitCode(), 1);
    // The message must be the last thing said and, by the count below, said once, even though a
    // command may flush in more than one place.
    QVERIFY2(err.endsWith("Stream write error\n"), err.constData());
    QCOMPARE(err.count("Stream write error"), 1);
}

QTEST_GUILESS_MAIN(TestContentOutput)
#include "tst_contentoutput.moc"
