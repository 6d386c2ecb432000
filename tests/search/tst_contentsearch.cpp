#include "content/ScratchFolder.h"
#include "core/Error.h"
#include "reader/rtf/RichTextModel.h"
#include "search/SearchAllChapters.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace qunut;

// qunut-content search: the records of the search the window runs, one per line, and nothing else.
class TestContentSearch : public QObject {
    Q_OBJECT

private slots:
    void init();
    void recordsAsLines_data();
    void recordsAsLines();
    void failureExitsWithTheErrorText();
    void searchesAtOnceNeverMeet();

private:
    QProcessEnvironment environment() const;
    QProcess* run(const QString& text);

    // The user's runtime folder, where a running book keeps its scratch folder, and the
    // temporary folder the tool makes its own in.
    std::unique_ptr<QTemporaryDir> runtime_;
    std::unique_ptr<QTemporaryDir> temp_;
    std::unique_ptr<QProcess> process_;
    // Set on top of the others.
    std::vector<std::pair<QString, QString>> env_;
};

namespace {

QByteArray recordLines(int hits)
{
    QByteArray lines;
    for (int k = 0; k < hits; ++k) {
        const search::Tser_table& r = search::SearchResults[size_t(k)];
        lines += QString(QString::number(k) + u'\t' + QString::number(r.FoundStart) + u'\t'
                         + QString::number(r.FoundLength) + u'\t' + QString::number(r.ChapterNo) + u'\t'
                         + r.ChapterTitle + u'\n')
                     .toUtf8();
    }
    return lines;
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
}

} // namespace

void TestContentSearch::init()
{
    runtime_ = std::make_unique<QTemporaryDir>();
    QVERIFY(runtime_->isValid());
    QVERIFY(QFile::setPermissions(runtime_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    temp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(temp_->isValid());
    env_.clear();
}

QProcessEnvironment TestContentSearch::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_->path());
    env.insert(QStringLiteral("TMPDIR"), temp_->path());
    for (const auto& [name, value] : env_)
        env.insert(name, value);
    return env;
}

QProcess* TestContentSearch::run(const QString& text)
{
    process_ = std::make_unique<QProcess>();
    process_->setProcessEnvironment(environment());
    process_->start(QStringLiteral(QUNUT_CONTENT_TOOL), {QStringLiteral("search"), text});
    if (!process_->waitForFinished(120000))
        return nullptr;
    return process_.get();
}

void TestContentSearch::recordsAsLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("hits in several chapters") << QStringLiteral("اهدني") << QString();
    QTest::newRow("no hits") << QStringLiteral("ظظظظ") << QStringLiteral("ليس هناك نتائج للبحث");
    QTest::newRow("more than the table holds")
        << QStringLiteral("ا") << QStringLiteral("النتائج أكثر من 1000، وهذه أول 1000 نتيجة");
}

void TestContentSearch::recordsAsLines()
{
    QFETCH(QString, text);
    QFETCH(QString, message);

    // The same search in this process, in a folder of its own.
    QTemporaryDir folder;
    rtf::RichTextModel model;
    search::ModelSearchView view(model);
    const search::SearchSummary summary =
        search::SearchAllChapters(text, view, content::ScratchFolder(folder.path()), {});
    const QByteArray expected = recordLines(summary.hits);

    QProcess* p = run(text);
    QVERIFY(p);
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 0);
    QCOMPARE(p->readAllStandardOutput(), expected);
    const QString err = QString::fromUtf8(p->readAllStandardError());
    if (message.isEmpty())
        QVERIFY(!err.contains(QStringLiteral("نتائج")));
    else
        QCOMPARE(err.count(message), 1);

    // The tool searched in a private folder that went with it; the book's folder was not touched.
    QCOMPARE(entries(runtime_->path()), QStringList());
    QCOMPARE(entries(temp_->path()), QStringList());
}

void TestContentSearch::failureExitsWithTheErrorText()
{
    // No temporary folder can be made under a file.
    QFile file(temp_->filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    env_ = {{QStringLiteral("TMPDIR"), file.fileName()}};

    QProcess* p = run(QStringLiteral("اهدني"));
    QVERIFY(p);
    QCOMPARE(p->exitCode(), 1);
    QCOMPARE(p->readAllStandardOutput(), QByteArray());
    QCOMPARE(QString::fromUtf8(p->readAllStandardError()),
             QStringLiteral("cannot create a temporary folder\n"));
}

// Two tools searching again and again at once, while this process does what a running book does
// in its scratch folder (searches and opens hits, which deletes the chapter file): no search on
// either side fails, and every one finds the same records.
void TestContentSearch::searchesAtOnceNeverMeet()
{
    constexpr int RunsPerTool = 100;
    const QString text = QStringLiteral("اهدني");
    QTemporaryDir reference;
    rtf::RichTextModel model;
    search::ModelSearchView view(model);
    const search::SearchSummary summary =
        search::SearchAllChapters(text, view, content::ScratchFolder(reference.path()), {});
    QVERIFY(summary.hits > 1);
    const QByteArray expected = recordLines(summary.hits);
    const int firstChapter = search::SearchResults[0].ChapterNo;

    struct Tool {
        QProcess process;
        int runs = 0;
        QStringList failures;
    };
    Tool tools[2];
    QEventLoop loop;
    int running = 2;
    for (Tool& tool : tools) {
        tool.process.setProcessEnvironment(environment());
        QObject::connect(
            &tool.process, &QProcess::finished, &loop, [&, t = &tool](int code, QProcess::ExitStatus status) {
                const QByteArray out = t->process.readAllStandardOutput();
                const QByteArray err = t->process.readAllStandardError();
                if (status != QProcess::NormalExit || code != 0 || out != expected)
                    t->failures << QStringLiteral("run %1: exit %2, %3")
                                       .arg(t->runs)
                                       .arg(code)
                                       .arg(QString::fromUtf8(err));
                if (++t->runs < RunsPerTool)
                    t->process.start(QStringLiteral(QUNUT_CONTENT_TOOL), {QStringLiteral("search"), text});
                else if (--running == 0)
                    loop.quit();
            });
        tool.process.start(QStringLiteral(QUNUT_CONTENT_TOOL), {QStringLiteral("search"), text});
    }

    const content::ScratchFolder book(runtime_->filePath(QStringLiteral("qunut")));
    int bookRuns = 0;
    QStringList bookFailures;
    QTimer bookTick;
    QObject::connect(&bookTick, &QTimer::timeout, &loop, [&] {
        try {
            const search::SearchSummary s = search::SearchAllChapters(text, view, book, {});
            if (s.hits != summary.hits || search::SearchResults[0].ChapterNo != firstChapter)
                bookFailures << QStringLiteral("search %1 found %2 hits").arg(bookRuns).arg(s.hits);
            book.ExtractChapter(firstChapter);
            model.loadFromFile(book.chapterFilePath());
            content::deleteScratchFile(book.chapterFilePath());
        } catch (const qunut::Error& e) {
            bookFailures << QStringLiteral("search %1: %2").arg(bookRuns).arg(e.text());
        }
        ++bookRuns;
    });
    bookTick.start(0);
    QTimer watchdog;
    bool timedOut = false;
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    watchdog.start(240000);
    loop.exec();
    bookTick.stop();
    for (Tool& tool : tools) {
        tool.process.kill();
        tool.process.waitForFinished();
    }

    qInfo(
        "%d + %d tool searches, %d searches and opened hits in the book's folder; %lld + %lld + %lld failed",
        tools[0].runs, tools[1].runs, bookRuns, static_cast<long long>(tools[0].failures.size()),
        static_cast<long long>(tools[1].failures.size()), static_cast<long long>(bookFailures.size()));
    QVERIFY(!timedOut);
    QVERIFY2(tools[0].failures.isEmpty(), qPrintable(tools[0].failures.join(u'\n')));
    QVERIFY2(tools[1].failures.isEmpty(), qPrintable(tools[1].failures.join(u'\n')));
    QVERIFY2(bookFailures.isEmpty(), qPrintable(bookFailures.join(u'\n')));
    QCOMPARE(tools[0].runs, RunsPerTool);
    QCOMPARE(tools[1].runs, RunsPerTool);
    QVERIFY(bookRuns > 0);
    // Every tool's private folder went with it.
    QCOMPARE(entries(temp_->path()), QStringList());
}

QTEST_GUILESS_MAIN(TestContentSearch)
#include "tst_contentsearch.moc"
