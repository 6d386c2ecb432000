#include "content/ScratchFolder.h"
#include "reader/rtf/RichTextModel.h"
#include "search/SearchAllChapters.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace qunut;

// qunut-content search: the records of the search the window runs, one per line, and nothing else.
class TestContentSearch : public QObject {
    Q_OBJECT

private slots:
    void init();
    void recordsAsLines_data();
    void recordsAsLines();
    void failureExitsWithTheErrorText();

private:
    QProcess* run(const QString& text);

    std::unique_ptr<QTemporaryDir> runtime_;
    std::unique_ptr<QProcess> process_;
};

void TestContentSearch::init()
{
    // The tool's scratch folder is the program's own, under the runtime folder given here.
    runtime_ = std::make_unique<QTemporaryDir>();
    QVERIFY(runtime_->isValid());
    QVERIFY(QFile::setPermissions(runtime_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QProcess* TestContentSearch::run(const QString& text)
{
    process_ = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_->path());
    process_->setProcessEnvironment(env);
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
    QTest::newRow("more than the table holds") << QStringLiteral("ا")
                                               << QStringLiteral("النتائج أكثر من 1000، وهذه أول 1000 نتيجة");
}

void TestContentSearch::recordsAsLines()
{
    QFETCH(QString, text);
    QFETCH(QString, message);

    // The same search in this process, in a folder of its own.
    QTemporaryDir folder;
    rtf::RichTextModel model;
    search::ModelSearchView view(model);
    const search::SearchSummary summary
        = search::SearchAllChapters(text, view, content::ScratchFolder(folder.path()), {});
    QByteArray expected;
    for (int k = 0; k < summary.hits; ++k) {
        const search::Tser_table& r = search::SearchResults[size_t(k)];
        expected += QString(QString::number(k) + u'\t' + QString::number(r.FoundStart) + u'\t'
                            + QString::number(r.FoundLength) + u'\t' + QString::number(r.ChapterNo) + u'\t'
                            + r.ChapterTitle + u'\n')
                        .toUtf8();
    }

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

    // The program's own chapter file is left holding chapter 10.
    const content::ScratchFolder reference(folder.filePath(QStringLiteral("reference")));
    reference.ExtractChapter(10);
    QFile left(runtime_->filePath(QStringLiteral("qunut/5.rtf")));
    QFile chapter10(reference.chapterFilePath());
    QVERIFY(left.open(QIODevice::ReadOnly) && chapter10.open(QIODevice::ReadOnly));
    QCOMPARE(left.readAll(), chapter10.readAll());
}

void TestContentSearch::failureExitsWithTheErrorText()
{
    // A file where the scratch folder belongs.
    const QString blocked = runtime_->filePath(QStringLiteral("qunut"));
    QFile file(blocked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QProcess* p = run(QStringLiteral("اهدني"));
    QVERIFY(p);
    QCOMPARE(p->exitCode(), 1);
    QCOMPARE(p->readAllStandardOutput(), QByteArray());
    QVERIFY(QString::fromUtf8(p->readAllStandardError())
                .contains(QStringLiteral("Cannot create file %1/5.rtf\n").arg(blocked)));
}

QTEST_GUILESS_MAIN(TestContentSearch)
#include "tst_contentsearch.moc"
