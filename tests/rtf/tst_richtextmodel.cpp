#include "core/Error.h"
#include "reader/rtf/RichTextModel.h"
#include "reader/rtf/RtfReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <climits>

using namespace qunut::rtf;

namespace {

QString fixture(const char* name)
{
    return QStringLiteral(QUNUT_FIXTURES_DIR "/") + QLatin1String(name);
}

QString loadError(RichTextModel& model, const QString& path)
{
    try {
        model.loadFromFile(path);
    } catch (const qunut::Error& e) {
        return e.text();
    }
    return QString();
}

} // namespace

class TestRichTextModel : public QObject {
    Q_OBJECT

private slots:
    void loadsFiles_data();
    void loadsFiles();
    void loadResetsSelectionAndCountsRevisions();
    void missingFile();
    void loadAgainReadsTheFileAsItIsNow();
    void readAheadServesTheLoad();
    void oversizedFile();
    void selection_data();
    void selection();
    void find();
};

void TestRichTextModel::loadsFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("paragraphs");
    QTest::newRow("rtf") << fixture("two-paragraphs.rtf") << QStringLiteral("الحمد لله\r\nالحمد\r\n") << 3;
    QTest::newRow("plain text in code page 1256")
        << fixture("plain-cp1256.txt") << QStringLiteral("السلام عليكم\r\nمرحبا\r\n\r\nend") << 4;
}

void TestRichTextModel::loadsFiles()
{
    QFETCH(QString, path);
    QFETCH(QString, text);
    QFETCH(int, paragraphs);
    RichTextModel model;
    model.loadFromFile(path);
    QCOMPARE(model.text(), text);
    QCOMPARE(model.textLength(), int(text.size()));
    QCOMPARE(model.document().paragraphCount(), paragraphs);
}

void TestRichTextModel::loadResetsSelectionAndCountsRevisions()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RichTextModel model;
    const quint64 r0 = model.revision();
    model.loadFromFile(fixture("two-paragraphs.rtf"));
    QCOMPARE(model.revision(), r0 + 1);
    model.setSelStart(3);
    model.setSelLength(4);
    QCOMPARE(model.selLength(), 4);

    // RTF that breaks a limit loads again as text, as the rich edit control does.
    const QString path = dir.filePath(QStringLiteral("deep.rtf"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    const QByteArray deep = "{\\rtf1 " + QByteArray(100000, '{');
    f.write(deep);
    f.close();
    model.loadFromFile(path);
    QCOMPARE(model.revision(), r0 + 2);
    QCOMPARE(model.text(), QString::fromLatin1(deep));
    QCOMPARE(model.selStart(), 0);
    QCOMPARE(model.selLength(), 0);

    model.setDocument(RichDocument {});
    QCOMPARE(model.revision(), r0 + 3);
}

void TestRichTextModel::missingFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("absent.rtf"));
    RichTextModel model;
    model.loadFromFile(fixture("two-paragraphs.rtf"));
    const quint64 revision = model.revision();
    QCOMPARE(loadError(model, path), QStringLiteral("Cannot open file ") + path);
    // A failed load leaves the content as it was.
    QCOMPARE(model.revision(), revision);
    QVERIFY(model.textLength() > 0);
}

// Loads remember the documents of files read before; a file whose bytes changed, even in one
// byte and not in size, must still give its new content.
void TestRichTextModel::loadAgainReadsTheFileAsItIsNow()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("chapter.rtf"));
    auto write = [&path](const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    };
    const QByteArray first = "{\\rtf1\\ansi\\ansicpg1256 {\\b \\'c7\\'e1\\'cd\\'e3\\'cf}\\par tail}";
    QByteArray second = first;
    second[second.indexOf("tail")] = 'm';

    RichTextModel model;
    QVERIFY(write(first));
    model.loadFromFile(path);
    QCOMPARE(model.text(), QStringLiteral("الحمد\r\ntail"));
    QVERIFY(model.document().paragraphs().front().runs.front().format.bold);

    QVERIFY(write(second));
    model.loadFromFile(path);
    QCOMPARE(model.text(), QStringLiteral("الحمد\r\nmail"));

    // The first bytes again: the same document as a fresh read, a new revision, the selection reset.
    QVERIFY(write(first));
    model.setSelStart(2);
    model.setSelLength(3);
    const quint64 revision = model.revision();
    model.loadFromFile(path);
    QCOMPARE(model.revision(), revision + 1);
    QCOMPARE(model.selStart(), 0);
    QCOMPARE(model.selLength(), 0);
    const RichDocument fresh = readDocument(first);
    QCOMPARE(model.text(), fresh.text());
    QCOMPARE(model.document().paragraphCount(), fresh.paragraphCount());
    QCOMPARE(model.document().paragraphs().front().runs.size(), fresh.paragraphs().front().runs.size());
    QVERIFY(model.document().paragraphs().front().runs.front().format
            == fresh.paragraphs().front().runs.front().format);

    // Another model reading the same file gets the same content.
    RichTextModel other;
    other.loadFromFile(path);
    QCOMPARE(other.text(), model.text());
}

// Bytes read ahead give a later load of a file of the same bytes that very document; a file
// that differs in one byte is read for itself.
void TestRichTextModel::readAheadServesTheLoad()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("chapter.rtf"));
    auto write = [&path](const QByteArray& content) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
    };
    const QByteArray bytes = "{\\rtf1\\ansi\\ansicpg1256 \\'c7\\'e1\\'cd\\'e3\\'cf\\par ahead}";
    QByteArray other = bytes;
    other[other.indexOf("ahead")] = 'A';

    RichTextModel::clearReadMemo();
    const std::shared_ptr<const RichDocument> ahead = RichTextModel::readRemembered(bytes);
    QCOMPARE(ahead->text(), QStringLiteral("الحمد\r\nahead"));
    QCOMPARE(RichTextModel::readRemembered(bytes).get(), ahead.get());

    RichTextModel model;
    QVERIFY(write(bytes));
    model.loadFromFile(path);
    QCOMPARE(&model.document(), ahead.get());
    QVERIFY(write(other));
    model.loadFromFile(path);
    QVERIFY(&model.document() != ahead.get());
    QCOMPARE(model.text(), QStringLiteral("الحمد\r\nAhead"));
}

void TestRichTextModel::oversizedFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.txt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.resize(MaxInputSize + 1)); // sparse: costs no disk space
    f.close();
    RichTextModel model;
    QCOMPARE(loadError(model, path), QStringLiteral("Failed to Load Stream"));
}

void TestRichTextModel::selection_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    // The text is "abc\r\ndef": 8 characters.
    QTest::newRow("inside") << 1 << 3 << 1 << 3;
    QTest::newRow("bare caret") << 4 << 0 << 4 << 0;
    QTest::newRow("start past the end") << 50 << 2 << 8 << 0;
    QTest::newRow("negative start") << -3 << 2 << 0 << 2;
    QTest::newRow("length past the end") << 6 << 10 << 6 << 2;
    QTest::newRow("negative length") << 5 << -2 << 5 << 0;
    QTest::newRow("huge length") << 2 << INT_MAX << 2 << 6;
}

void TestRichTextModel::selection()
{
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    RichTextModel model;
    model.setDocument(readRtf(QByteArray("{\\rtf1 abc\\par def}")));
    QCOMPARE(model.textLength(), 8);
    model.setSelLength(1);
    model.setSelStart(start);
    QCOMPARE(model.selLength(), 0); // setting the start leaves a bare caret
    model.setSelLength(length);
    QCOMPARE(model.selStart(), selStart);
    QCOMPARE(model.selLength(), selLength);
}

void TestRichTextModel::find()
{
    RichTextModel model;
    model.loadFromFile(fixture("two-paragraphs.rtf"));
    const QString hamd = QStringLiteral("الحمد");
    int length = -1;
    QCOMPARE(model.findText(hamd, 0, model.textLength(), &length), 0);
    QCOMPARE(length, 5);
    // The second hit is in the second paragraph: after "الحمد لله" and CR LF.
    QCOMPARE(model.findText(hamd, 5, model.textLength() - 5, &length), 11);
    QCOMPARE(model.findText(hamd, 12, model.textLength() - 12, &length), -1);
    QCOMPARE(length, 0);
    // A range whose end would overflow stops at the text's end.
    QCOMPARE(model.findText(QStringLiteral("لله"), 1, INT_MAX), 6);
    QCOMPARE(model.findText(QStringLiteral("لله"), model.textLength(), 0), -1);
}

QTEST_GUILESS_MAIN(TestRichTextModel)
#include "tst_richtextmodel.moc"
