/*
 * Tests the search over the ten chapters through the three things it leaves behind: records in the
 * global table SearchResults, lines and messages sent to a SearchSink, and chapter 10 in the
 * scratch folder's chapter file. Small fixture chapters with known offsets pin down exact hits,
 * while the real chapters are used for properties such as order, the limit of 1000 and vowelled
 * matches. Recorder stands in for the list and the message box. Because the table is global,
 * init() empties it before a test, and results of one search must be copied before the next one
 * runs.
 */
#include "SearchFixtures.h"
#include "content/Catalogue.h"
#include "content/ScratchFolder.h"
#include "core/Error.h"
#include "reader/rtf/RichTextModel.h"
#include "search/SearchAllChapters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qunut;
using namespace qunut::search;

namespace {

// One expected record. start counts characters from 0 within the chapter, and length is measured
// in the chapter's text, not in the text searched for.
struct Hit {
    int chapter;
    int start;
    int length;
};
using Hits = QList<Hit>;

// A result list and a message box the tests can read.
struct Recorder {
    QStringList lines;
    // Not emptied by clearList, so messages add up over the life of the recorder.
    QStringList messages;
    int clears = 0;
    // Called after the line has been stored, so a hook that looks at lines.size() counts the new
    // line too. One test uses it to interfere in the middle of a search.
    std::function<void(const QString&)> onLine;

    // The callbacks hold a pointer to this recorder, which must therefore stay in place for as
    // long as the sink is used.
    SearchSink sink()
    {
        SearchSink s;
        s.clearList = [this] {
            ++clears;
            lines.clear();
        };
        s.addLine = [this](const QString& line) {
            lines << line;
            if (onLine)
                onLine(line);
        };
        s.showMessage = [this](QStringView message) { messages << message.toString(); };
        return s;
    }
};

// Drops the marks U+064B to U+0652 and the tatweel U+0640, so a match from the chapter can be
// compared with bare letters: the eight characters of اهْدِنِي become the five of اهدني.
QString withoutHarakat(QString text)
{
    text.removeIf(
        [](QChar c) { return (c.unicode() >= 0x064B && c.unicode() <= 0x0652) || c.unicode() == 0x0640; });
    return text;
}

} // namespace

// Qt Test stores column values by their meta type, which addColumn and QFETCH need for this list.
Q_DECLARE_METATYPE(Hits)

class TestSearchEngine : public QObject {
    Q_OBJECT

private slots:
    void init();

    void fixtureHits_data();
    void fixtureHits();
    void linesDescribeRecords();
    void searchTitles_data();
    void searchTitles();
    void sameSearchTwice();
    void noHits_data();
    void noHits();
    void moreThanTheTableHolds();
    void vowelledPassageByBareLetters();
    void failureKeepsWhatCameBefore_data();
    void failureKeepsWhatCameBefore();

private:
    // The chapter file must hold chapter 10 after every search, byte for byte.
    void verifyChapterFileHoldsChapter10(const content::ScratchFolder& scratch,
                                         const content::ItemOpener& opener);

    std::unique_ptr<QTemporaryDir> dir_;
    QString folder_;
};

void TestSearchEngine::init()
{
    // Replacing the pointer deletes the previous test's folder, so no chapter file carries over
    // between tests or data rows.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    folder_ = dir_->filePath(QStringLiteral("scratch")); // created by the search itself
    // So a record can only match because this test's search wrote it.
    SearchResults.fill(Tser_table {});
}

void TestSearchEngine::verifyChapterFileHoldsChapter10(const content::ScratchFolder& scratch,
                                                       const content::ItemOpener& opener)
{
    // A second folder with the same opener, so that making the expected file does not overwrite
    // the one being checked.
    const content::ScratchFolder reference(dir_->filePath(QStringLiteral("reference")), opener);
    reference.ExtractChapter(10);
    const QByteArray expected = fixtures::fileBytes(reference.chapterFilePath());
    // fileBytes() returns nothing for a file it cannot open, so without this check two missing
    // files would compare as equal.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(fixtures::fileBytes(scratch.chapterFilePath()), expected);
}

// Positions count from 0. In chapter 4, "الحمد لله", the letters مد stand at 3 and 4, which gives
// the record 4, 3, 2.
void TestSearchEngine::fixtureHits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Hits>("hits");

    const QString sin2 = QStringLiteral("سس");
    // Each find starts after the previous hit: a run of four gives two, a run of three one.
    QTest::newRow("overlapping occurrences") << sin2 << Hits {{1, 2, 2}, {1, 4, 2}, {2, 2, 2}};
    QTest::newRow("twice in one chapter") << QStringLiteral("نور") << Hits {{3, 0, 3}, {3, 8, 3}};
    QTest::newRow("inside a longer word") << QStringLiteral("مد") << Hits {{4, 3, 2}};
    // The chapter holds the word at 0 and at 8, but the second one ends the text with no space
    // after it, so one hit remains.
    QTest::newRow("a trailing space is part of the text") << QStringLiteral("نور ") << Hits {{3, 0, 4}};
    QTest::newRow("a leading space is part of the text")
        << QStringLiteral(" ل") << Hits {{1, 6, 2}, {4, 5, 2}};
    QTest::newRow("in the last chapter") << QStringLiteral("خاتمة") << Hits {{10, 2, 5}};
    // The text searched for has four characters, yet the hit has length 3, because the tatweel is
    // not in the chapter.
    QTest::newRow("tatweel in the text is passed over") << QStringLiteral("شـكر") << Hits {{7, 0, 3}};
}

void TestSearchEngine::fixtureHits()
{
    QFETCH(QString, text);
    QFETCH(Hits, hits);

    const auto opener = fixtures::fixtureOpener();
    const content::ScratchFolder scratch(folder_, opener);
    rtf::RichTextModel model;
    ModelSearchView view(model);
    Recorder out;
    // A stale line: the count of lines below is right only if the search clears the list before it
    // adds its own.
    out.lines << QStringLiteral("left from before");

    const SearchSummary summary = SearchAllChapters(text, view, scratch, out.sink());

    QCOMPARE(out.clears, 1);
    QCOMPARE(summary.hits, hits.size());
    QVERIFY(!summary.truncated);
    QCOMPARE(out.lines.size(), hits.size());
    QVERIFY(out.messages.isEmpty());
    // Records, lines and expected hits share one index, so line k can be used to find record k.
    for (int k = 0; k < hits.size(); ++k) {
        const Tser_table& r = SearchResults[size_t(k)];
        QCOMPARE(r.ChapterNo, hits[k].chapter);
        QCOMPARE(r.FoundStart, hits[k].start);
        QCOMPARE(r.FoundLength, hits[k].length);
        QCOMPARE(r.ChapterTitle, ChapterTitles[size_t(r.ChapterNo - 1)]);
        // A line is the text as it was typed, 21 spaces and the chapter's title.
        QCOMPARE(out.lines[k], text + QString(21, QLatin1Char(' ')) + r.ChapterTitle);
    }
    verifyChapterFileHoldsChapter10(scratch, opener);
    // The hidden view is left holding chapter 10 as well.
    QCOMPARE(model.text().left(7), QStringLiteral("الخاتمة"));
}

// Over the real chapters: line k names record k's chapter, and record k selects an occurrence.
void TestSearchEngine::linesDescribeRecords()
{
    const content::ScratchFolder scratch(folder_);
    rtf::RichTextModel model;
    ModelSearchView view(model);
    Recorder out;
    const QString text = QStringLiteral("الله");

    const SearchSummary summary = SearchAllChapters(text, view, scratch, out.sink());
    QVERIFY(summary.hits > 20);
    QVERIFY(!summary.truncated);
    QCOMPARE(out.lines.size(), summary.hits);

    // The chapters are loaded after the search, through models of their own, so that a record's
    // offsets can be tried on its chapter without extracting that chapter again for each hit.
    std::array<rtf::RichTextModel, content::ChapterCount> chapters;
    for (int n = 1; n <= content::ChapterCount; ++n) {
        // The folder has one chapter file for whichever chapter was extracted last, so each must
        // be loaded before the next is extracted.
        scratch.ExtractChapter(n);
        chapters[size_t(n - 1)].loadFromFile(scratch.chapterFilePath());
    }
    int previousChapter = 1;
    int previousEnd = 0;
    QSet<int> chaptersSeen;
    for (int k = 0; k < summary.hits; ++k) {
        const Tser_table& r = SearchResults[size_t(k)];
        QVERIFY(r.ChapterNo >= previousChapter && r.ChapterNo <= 10);
        // Offsets start again from 0 in a new chapter, so the end of the last hit no longer
        // applies.
        if (r.ChapterNo != previousChapter)
            previousEnd = 0;
        // Equal is allowed, since two hits may touch: a hit at 2 of length 2 may be followed by
        // one at 4. A smaller start would mean an overlap or a wrong order.
        QVERIFY2(r.FoundStart >= previousEnd, qPrintable(QString::number(k)));
        QCOMPARE(out.lines[k], text + QString(21, QLatin1Char(' ')) + ChapterTitles[size_t(r.ChapterNo - 1)]);
        const QString found = chapters[size_t(r.ChapterNo - 1)].text().mid(r.FoundStart, r.FoundLength);
        // The match may carry vowel marks that the searched text lacks, so they are removed before
        // comparing.
        QCOMPARE(withoutHarakat(found), text);
        previousChapter = r.ChapterNo;
        previousEnd = r.FoundStart + r.FoundLength;
        chaptersSeen.insert(r.ChapterNo);
    }
    // With hits in one chapter alone, the checks on chapter order would have proved little.
    QVERIFY(chaptersSeen.size() > 1);
    verifyChapterFileHoldsChapter10(scratch, content::OpenStoredItem);
}

void TestSearchEngine::searchTitles_data()
{
    QTest::addColumn<int>("chapter");
    QTest::addColumn<QString>("title");
    // The catalogue's search titles as written: 1, 7 and 8 differ from the reader's list.
    QTest::newRow("1") << 1 << QStringLiteral("المقدمة");
    QTest::newRow("2") << 2 << QStringLiteral("نص الحديث");
    QTest::newRow("3") << 3 << QStringLiteral("الشرح");
    QTest::newRow("4") << 4 << QStringLiteral("اللهم اهدنا فيمن هاديت");
    QTest::newRow("5") << 5 << QStringLiteral("وعافنا فيمن عافيت");
    QTest::newRow("6") << 6 << QStringLiteral("وتولنا فيمن توليت");
    QTest::newRow("7") << 7 << QStringLiteral("وبارك لنا فيما أعطيت وقنا شر ماقضيت");
    QTest::newRow("8") << 8 << QStringLiteral("إنك تقضي ولا يقضى عليك إنه لا يذل من واليت ولا يعز من عاديت");
    QTest::newRow("9") << 9 << QStringLiteral("تباركت ربنا وتعاليت");
    QTest::newRow("10") << 10 << QStringLiteral("سؤال وجواب");
}

// Every chapter holds the word once, so line n-1 is chapter n's hit.
void TestSearchEngine::searchTitles()
{
    QFETCH(int, chapter);
    QFETCH(QString, title);

    const QString word = QStringLiteral("كلمة");
    // Whatever the item's name, the opener returns the same document as long as the type is rtf,
    // so each of the ten chapters yields one hit.
    const content::ScratchFolder scratch(folder_, [&](const QString& type, const QString& name) {
        if (type.compare(QLatin1String("rtf"), Qt::CaseInsensitive) != 0)
            throw Error(QStringLiteral("Resource %1 not found").arg(name));
        return content::StoredItem(fixtures::deflate(fixtures::rtfDocument({word})), 1025);
    });
    rtf::RichTextModel model;
    ModelSearchView view(model);
    Recorder out;

    const SearchSummary summary = SearchAllChapters(word, view, scratch, out.sink());
    QCOMPARE(summary.hits, content::ChapterCount);
    // Chapters count from 1 and records from 0; chapter 7 is therefore record 6.
    const Tser_table& r = SearchResults[size_t(chapter - 1)];
    QCOMPARE(r.ChapterNo, chapter);
    QCOMPARE(r.ChapterTitle, title);
    QCOMPARE(ChapterTitles[size_t(chapter - 1)], title);
    QCOMPARE(out.lines[chapter - 1], word + QString(21, QLatin1Char(' ')) + title);
}

void TestSearchEngine::sameSearchTwice()
{
    const content::ScratchFolder scratch(folder_, fixtures::fixtureOpener());
    rtf::RichTextModel model;
    ModelSearchView view(model);
    Recorder out;
    const QString text = QStringLiteral("ر");

    const int first = SearchAllChapters(text, view, scratch, out.sink()).hits;
    // Copied before the second search, which clears the list and refills the table.
    const QStringList firstLines = out.lines;
    QList<int> firstStarts;
    for (int k = 0; k < first; ++k)
        firstStarts << SearchResults[size_t(k)].FoundStart;
    // The fixtures hold this letter six times: twice in chapter 3 and once in each of chapters 6
    // to 9.
    QVERIFY(first >= 5);

    const int second = SearchAllChapters(text, view, scratch, out.sink()).hits;
    QCOMPARE(second, first);
    QCOMPARE(out.lines, firstLines);
    for (int k = 0; k < second; ++k)
        QCOMPARE(SearchResults[size_t(k)].FoundStart, firstStarts[k]);
}

void TestSearchEngine::noHits_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("absent word") << QStringLiteral("ظظظ");
    // The find rule finds nothing for these, so the search ends with the message.
    QTest::newRow("empty") << QString();
    QTest::newRow("tatweel only") << QStringLiteral("ـ");
    QTest::newRow("tatweels only") << QStringLiteral("ـــ");
}

void TestSearchEngine::noHits()
{
    QFETCH(QString, text);
    const auto opener = fixtures::fixtureOpener();
    const content::ScratchFolder scratch(folder_, opener);
    rtf::RichTextModel model;
    ModelSearchView view(model);
    Recorder out;
    // Shows that the list is cleared even when there is nothing to put in it.
    out.lines << QStringLiteral("from an earlier search");

    const SearchSummary summary = SearchAllChapters(text, view, scratch, out.sink());
    QCOMPARE(summary.hits, 0);
    QVERIFY(out.lines.isEmpty());
    // Comparing the whole list also rules out a second message.
    QCOMPARE(out.messages, QStringList {QStringLiteral("ليس هناك نتائج للبحث")});
    verifyChapterFileHoldsChapter10(scratch, opener);
}

void TestSearchEngine::moreThanTheTableHolds()
{
    const content::ScratchFolder scratch(folder_);
    rtf::RichTextModel model;
    ModelSearchView view(model);
    Recorder out;
    const QString alef = QStringLiteral("ا");

    const SearchSummary summary = SearchAllChapters(alef, view, scratch, out.sink());
    // The letter occurs more often than the table has room for: the search stops at 1000 records,
    // says so through this flag and the message, and does not throw.
    QVERIFY(summary.truncated);
    QCOMPARE(summary.hits, 1000);
    QCOMPARE(out.lines.size(), 1000);
    QCOMPARE(out.messages, QStringList {QStringLiteral("النتائج أكثر من 1000، وهذه أول 1000 نتيجة")});

    // The last record still describes the last line, and is a real alef of its chapter.
    const Tser_table& last = SearchResults[999];
    QCOMPARE(out.lines[999],
             alef + QString(21, QLatin1Char(' ')) + ChapterTitles[size_t(last.ChapterNo - 1)]);
    rtf::RichTextModel chapter;
    // Extracting into scratch would replace the file that is checked at the end, so the chapter is
    // read through another folder.
    const content::ScratchFolder probe(dir_->filePath(QStringLiteral("probe")));
    probe.ExtractChapter(last.ChapterNo);
    chapter.loadFromFile(probe.chapterFilePath());
    QCOMPARE(withoutHarakat(chapter.text().mid(last.FoundStart, last.FoundLength)), alef);

    verifyChapterFileHoldsChapter10(scratch, content::OpenStoredItem);
}

// Searching for bare letters must also find the vowelled word, and the recorded length must then
// cover its marks: five letters are typed, while eight characters are selected in اهْدِنِي.
void TestSearchEngine::vowelledPassageByBareLetters()
{
    const content::ScratchFolder scratch(folder_);
    rtf::RichTextModel model;
    ModelSearchView view(model);
    Recorder out;
    const QString bare = QStringLiteral("اهدني");

    const SearchSummary summary = SearchAllChapters(bare, view, scratch, out.sink());
    QVERIFY(summary.hits > 0);
    // Plain spellings may be among the hits as well, so it is enough that one of them is the
    // vowelled form.
    bool vowelled = false;
    for (int k = 0; k < summary.hits; ++k) {
        const Tser_table& r = SearchResults[size_t(k)];
        // The chapter file is free to be replaced here, because the search has ended and the
        // records live in the table.
        scratch.ExtractChapter(r.ChapterNo);
        rtf::RichTextModel chapter;
        chapter.loadFromFile(scratch.chapterFilePath());
        const QString found = chapter.text().mid(r.FoundStart, r.FoundLength);
        QCOMPARE(withoutHarakat(found), bare);
        // The whole vowelled word, up to and including the last letter's harakat.
        if (found == QStringLiteral("اهْدِنِي"))
            vowelled = true;
    }
    QVERIFY(vowelled);
}

// A failing search must throw its error, yet the lines and records from the chapters before the
// failure stay. The %1 in an error stands for the scratch folder, which the test fills in because
// init() makes a new one for each row.
void TestSearchEngine::failureKeepsWhatCameBefore_data()
{
    QTest::addColumn<QString>("sabotage");
    QTest::addColumn<int>("linesBefore");
    QTest::addColumn<QString>("error");

    // "سس" gives two hits in chapter 1 and one in chapter 2.
    QTest::newRow("folder in the way from the start")
        << QStringLiteral("file-at-start") << 0 << QStringLiteral("Cannot create file %1/5.rtf");
    QTest::newRow("folder replaced by a file during chapter 2")
        << QStringLiteral("file-after-2") << 3 << QStringLiteral("Cannot create file %1/5.rtf");
    // Chapters 1 and 2 are searched before the missing one is asked for, so their three lines are
    // already in the list.
    QTest::newRow("chapter 3 missing")
        << QStringLiteral("missing-3") << 3 << QStringLiteral("Resource trial3 not found");
}

void TestSearchEngine::failureKeepsWhatCameBefore()
{
    QFETCH(QString, sabotage);
    QFETCH(int, linesBefore);
    QFETCH(QString, error);
    // QString::arg warns when there is no place marker, and the row for the missing chapter has
    // none.
    if (error.contains(QLatin1String("%1")))
        error = error.arg(folder_);

    const auto opener = fixtures::fixtureOpener(
        sabotage == QLatin1String("missing-3") ? QStringList {QStringLiteral("trial3")} : QStringList {});
    const content::ScratchFolder scratch(folder_, opener);
    rtf::RichTextModel model;
    ModelSearchView view(model);
    Recorder out;
    // With a plain file standing where the folder was, neither the folder nor a chapter file in it
    // can be created.
    const auto replaceFolderByFile = [this] {
        QDir(folder_).removeRecursively();
        QFile file(folder_);
        QVERIFY(file.open(QIODevice::WriteOnly));
    };
    if (sabotage == QLatin1String("file-at-start"))
        replaceFolderByFile();
    if (sabotage == QLatin1String("file-after-2")) {
        // The third line is the one hit of chapter 2, so the folder vanishes while that chapter is
        // being searched and the failure comes with the extraction of chapter 3.
        out.onLine = [&](const QString&) {
            if (out.lines.size() == 3)
                replaceFolderByFile();
        };
    }

    // Stays empty if nothing is thrown, and the comparison with the expected error then fails.
    QString thrown;
    try {
        SearchAllChapters(QStringLiteral("سس"), view, scratch, out.sink());
    } catch (const Error& e) {
        thrown = e.text();
    }
    QCOMPARE(thrown, error);
    QCOMPARE(out.lines.size(), linesBefore);
    // A failed search reports neither "no results" nor "too many"; the exception is its one
    // report.
    QVERIFY(out.messages.isEmpty());
    const Hits expected {{1, 2, 2}, {1, 4, 2}, {2, 2, 2}};
    // For the row that fails at the start linesBefore is 0, so no record is looked at.
    for (int k = 0; k < linesBefore; ++k) {
        QCOMPARE(SearchResults[size_t(k)].ChapterNo, expected[k].chapter);
        QCOMPARE(SearchResults[size_t(k)].FoundStart, expected[k].start);
    }
}

QTEST_GUILESS_MAIN(TestSearchEngine)
#include "tst_searchengine.moc"
