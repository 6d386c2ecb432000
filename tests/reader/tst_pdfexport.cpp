// Saving a chapter as a PDF: where it goes, what name it takes, and that nobody who may write in
// the folder can turn the write into another file.
#include "DocumentFixtures.h"
#include "core/Error.h"
#include "reader/DocumentsFolder.h"
#include "reader/PdfExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace qunut;

namespace {

// The default name for a save. It is Arabic, so the tests that use it also cover file names
// outside ASCII.
const QString Title = QStringLiteral("الفصل الثالث");

rtf::RichDocument smallDocument()
{
    return fixtures::document(
        {QStringLiteral("بسم الله الرحمن الرحيم"), QStringLiteral("اللهم اهدنا فيمن هديت")});
}

// The save's error text, or empty with the path written in saved.
QString saveError(const QString& folder, const QString& name = Title, QString* saved = nullptr)
{
    // Turns the thrown Error into a string, so a test can compare success and failure alike with
    // QCOMPARE. On failure saved keeps what it held before; an exception of another type passes
    // through.
    try {
        const QString path = saveDocumentAsPdf(smallDocument(), QRect(), name, folder);
        if (saved)
            *saved = path;
        return {};
    } catch (const Error& e) {
        return e.text();
    }
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // A file that can't be opened reads as empty, so comparing with non-empty bytes also fails
    // when the file is gone.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // Comparing the count catches a short write. The file is closed as f goes out of scope, so the
    // caller can read it back at once.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Uses lstat, so a link is reported itself and not the file it points to. The mask 07777 drops the
// file type and keeps the permission bits with setuid, setgid and sticky; -1 for a failed call
// matches no mode.
int modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QStringList entries(const QString& folder)
{
    // Hidden and System are needed to see dot files, such as a leftover temporary file, and links
    // whose target is missing. Sorting by name gives lists that can be compared directly.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Sets an environment variable for one test, or removes it, and puts it back afterwards.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const std::optional<QString>& value) : name_(name)
    {
        // The old value must be read before the new one replaces it. A variable that was not set
        // leaves old_ without a value, which is different from one set to an empty string.
        if (qEnvironmentVariableIsSet(name))
            old_ = qEnvironmentVariable(name);
        if (value)
            qputenv(name, QFile::encodeName(*value));
        else
            qunsetenv(name);
    }
    ~EnvironmentValue()
    {
        // Runs on an early return from a failed check too, so a changed HOME does not reach the
        // next test.
        if (old_)
            qputenv(name_, QFile::encodeName(*old_));
        else
            qunsetenv(name_);
    }
    // A copy would put the old value back a second time, perhaps over a later change.
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    // The pointer is kept, not the text, so the name must outlive the object; the string literals
    // passed here do.
    const char* name_;
    std::optional<QString> old_;
};

} // namespace

// QtTest runs the private slots as tests. A slot ending in _data fills the rows for the slot of
// the same name, and init and cleanup run around every single row.
class TestPdfExport : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void documentsFolderFromTheDesktop_data();
    void documentsFolderFromTheDesktop();
    void climbingValueMakesNothingOutside();
    void partSwappedForALink_data();
    void partSwappedForALink();
    void savedFileMode_data();
    void savedFileMode();
    void nameTooLong_data();
    void nameTooLong();
    void allNamesTaken();

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestPdfExport::init()
{
    // A new folder for each row, so files from one row can't satisfy or spoil the next. Assigning
    // the pointer destroys the previous QTemporaryDir, which removes its folder.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TestPdfExport::cleanup()
{
    // The hook set in partSwappedForALink refers to local variables of that test. It must be gone
    // before another save runs, even when the test returned early on a failure.
    setPdfPartCreatedHook({});
}

void TestPdfExport::documentsFolderFromTheDesktop_data()
{
    // home: "-" for HOME unset; config: XDG_CONFIG_HOME, "" for unset ($HOME/.config is read);
    // dirs: the user-dirs.dirs lines, "-" for no file; expected, with "~" for the home folder.
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("dirs");
    QTest::addColumn<QString>("expected");

    QTest::newRow("under HOME") << "~"
                                << ""
                                << "XDG_DOCUMENTS_DIR=\"$HOME/Docs\""
                                << "~/Docs";
    QTest::newRow("absolute") << "~"
                              << ""
                              << "XDG_DOCUMENTS_DIR=\"/srv/books\""
                              << "/srv/books";
    QTest::newRow("comment after it") << "~"
                                      << ""
                                      << "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"  # mine"
                                      << "~/Docs";
    // With the C++ escapes removed, the file holds "$HOME/a \"b\"", and the folder's name is a "b"
    // with plain quotes.
    QTest::newRow("escaped quote") << "~"
                                   << ""
                                   << "XDG_DOCUMENTS_DIR=\"$HOME/a \\\"b\\\"\""
                                   << "~/a \"b\"";
    QTest::newRow("the last line holds") << "~"
                                         << ""
                                         << "XDG_DOCUMENTS_DIR=\"$HOME/One\"\nXDG_DOCUMENTS_DIR=\"$HOME/Two\""
                                         << "~/Two";
    QTest::newRow("relative") << "~"
                              << ""
                              << "XDG_DOCUMENTS_DIR=\"Docs\""
                              << "~/Documents";
    QTest::newRow("empty") << "~"
                           << ""
                           << "XDG_DOCUMENTS_DIR=\"\""
                           << "~/Documents";
    // The dirs column is written to the file as it stands, so this tilde reaches the reader of the
    // file unexpanded, unlike the one in the expected column.
    QTest::newRow("tilde") << "~"
                           << ""
                           << "XDG_DOCUMENTS_DIR=\"~/Tilde\""
                           << "~/Documents";
    QTest::newRow("unterminated quote") << "~"
                                        << ""
                                        << "XDG_DOCUMENTS_DIR=\"$HOME/Docs"
                                        << "~/Documents";
    QTest::newRow("climbing out of HOME") << "~"
                                          << ""
                                          << "XDG_DOCUMENTS_DIR=\"$HOME/../../../etc\""
                                          << "~/Documents";
    // Even a part that leads nowhere else makes the value fall back to Documents, absolute or not.
    QTest::newRow("a dot inside") << "~"
                                  << ""
                                  << "XDG_DOCUMENTS_DIR=\"/srv/./books\""
                                  << "~/Documents";
    QTest::newRow("no file") << "~"
                             << ""
                             << "-"
                             << "~/Documents";
    QTest::newRow("other folders only") << "~"
                                        << ""
                                        << "XDG_MUSIC_DIR=\"$HOME/Music\""
                                        << "~/Documents";
    // The file is written to rel under the working directory, so it would be found if the relative
    // value were followed. The fallback shows that it was not.
    QTest::newRow("relative XDG_CONFIG_HOME is not read") << "~"
                                                          << "rel"
                                                          << "XDG_DOCUMENTS_DIR=\"$HOME/Docs\""
                                                          << "~/Documents";
    // An empty expected folder also makes the test try a save and check its error text.
    QTest::newRow("HOME unset") << "-"
                                << ""
                                << "-"
                                << "";
    QTest::newRow("HOME relative") << "home"
                                   << ""
                                   << "-"
                                   << "";
    // "~cfg" expands to a folder named homecfg beside home. It is an absolute path, so the file
    // can be found without HOME, and the result hangs on the value alone.
    QTest::newRow("HOME unset, $HOME in the value") << "-"
                                                    << "~cfg"
                                                    << "XDG_DOCUMENTS_DIR=\"$HOME/Docs\""
                                                    << "";
    QTest::newRow("HOME unset, absolute value") << "-"
                                                << "~cfg"
                                                << "XDG_DOCUMENTS_DIR=\"/srv/books\""
                                                << "/srv/books";
}

void TestPdfExport::documentsFolderFromTheDesktop()
{
    QFETCH(QString, home);
    QFETCH(QString, config);
    QFETCH(QString, dirs);
    QFETCH(QString, expected);

    const QString realHome = dir_->filePath(QStringLiteral("home"));
    // Replaces a leading tilde by the home path: "~/Docs" becomes home/Docs under the test's
    // folder, while "/srv/books", "rel" and the empty string stay as they are.
    const auto expand = [&](const QString& s) { return s.startsWith(u'~') ? realHome + s.mid(1) : s; };
    const QString configFolder = config.isEmpty() ? realHome + QStringLiteral("/.config") : expand(config);
    if (dirs != u"-") {
        QVERIFY(QDir().mkpath(configFolder));
        // The comment line in front means the setting has to be found past a line that is not one.
        QVERIFY(writeFile(configFolder + QStringLiteral("/user-dirs.dirs"),
                          "# written by a test\n" + dirs.toUtf8() + '\n'));
    }
    // Both guards need names: an unnamed temporary would restore the variable at the end of its
    // own statement, before documentsFolder() reads it.
    const EnvironmentValue homeValue("HOME",
                                     home == u"-" ? std::nullopt : std::optional<QString>(expand(home)));
    const EnvironmentValue configValue(
        "XDG_CONFIG_HOME", config.isEmpty() ? std::nullopt : std::optional<QString>(expand(config)));
    QCOMPARE(documentsFolder(), expand(expected));
    if (expected.isEmpty())
        QCOMPARE(saveError(documentsFolder()), noDocumentsFolderMessage());
}

// "$HOME/../../../etc" made folders wherever it led; the save goes to $HOME/Documents instead.
void TestPdfExport::climbingValueMakesNothingOutside()
{
    // Three levels deep on purpose: from a/b/home, the three steps up of "../../../etc" end in the
    // test's own folder. A stray etc would appear there, where the listings below can see it.
    const QString home = dir_->filePath(QStringLiteral("a/b/home"));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/.config")));
    QVERIFY(writeFile(home + QStringLiteral("/.config/user-dirs.dirs"),
                      "XDG_DOCUMENTS_DIR=\"$HOME/../../../etc\"\n"));
    const EnvironmentValue homeValue("HOME", home);
    const EnvironmentValue configValue("XDG_CONFIG_HOME", std::nullopt);
    QString saved;
    QCOMPARE(saveError(documentsFolder(), Title, &saved), QString());
    // The test did not make Documents, so the save has made it as well as the file.
    QCOMPARE(saved, home + QStringLiteral("/Documents/") + Title + QStringLiteral(".pdf"));
    QCOMPARE(entries(dir_->path()), QStringList {QStringLiteral("a")});
    QCOMPARE(entries(dir_->filePath(QStringLiteral("a"))), QStringList {QStringLiteral("b")});
}

void TestPdfExport::partSwappedForALink_data()
{
    QTest::addColumn<QString>("swap");
    QTest::newRow("nothing swapped") << "none";
    QTest::newRow("a symbolic link to the reader's file") << "symlink";
    QTest::newRow("a hard link to the reader's file") << "hardlink";
}

// In a folder others may write to (mode 0777, not sticky), another user replaces the temporary
// file by a link to a file of the reader's between its creation and the write: that file stays
// as it was, and no link takes the PDF's name.
void TestPdfExport::partSwappedForALink()
{
    QFETCH(QString, swap);
    const QString documents = dir_->filePath(QStringLiteral("Documents"));
    QVERIFY(QDir().mkdir(documents));
    // The mode given at creation is cut down by the umask, so 0777 has to be set afterwards.
    QVERIFY(::chmod(QFile::encodeName(documents).constData(), 0777) == 0);
    // Kept outside Documents so that it does not show in the folder listings, yet under the same
    // temporary folder, as a hard link can't cross file systems.
    const QString victim = dir_->filePath(QStringLiteral("notes.txt"));
    QVERIFY(writeFile(victim, "precious"));

    QString partSeen;
    // Called in the middle of the save with the temporary file's path. A failed QVERIFY in here
    // leaves just the lambda: the failure is recorded, but the save goes on.
    setPdfPartCreatedHook([&](const QString& part) {
        partSeen = part;
        if (swap == u"none")
            return;
        const QByteArray name = QFile::encodeName(part);
        QVERIFY(::unlink(name.constData()) == 0);
        if (swap == u"symlink")
            QVERIFY(::symlink(QFile::encodeName(victim).constData(), name.constData()) == 0);
        else
            QVERIFY(::link(QFile::encodeName(victim).constData(), name.constData()) == 0);
    });
    QString saved;
    const QString error = saveError(documents, Title, &saved);
    // Also proves that the hook ran, since partSeen would otherwise be empty. The temporary file
    // lies in the target folder itself, under a hidden name.
    QVERIFY(partSeen.startsWith(documents + QStringLiteral("/.qunut-")));
    QCOMPARE(fileBytes(victim), QByteArray("precious"));
    const QString target = documents + u'/' + Title + QStringLiteral(".pdf");
    if (swap == u"none") {
        QCOMPARE(error, QString());
        QCOMPARE(saved, target);
        QVERIFY(fileBytes(target).startsWith("%PDF-"));
        // The PDF alone is listed, so the temporary file has not stayed behind.
        QCOMPARE(entries(documents), QStringList {Title + QStringLiteral(".pdf")});
        return;
    }
    QCOMPARE(error, pdfWriteFailedMessage(documents));
    // exists() follows links and is false for one with a missing target, so a link under the PDF's
    // name needs its own check.
    QVERIFY(!QFileInfo::exists(target) && !QFileInfo(target).isSymLink());
    // What the other user put there is theirs to remove.
    QCOMPARE(entries(documents), QStringList {QFileInfo(partSeen).fileName()});
}

void TestPdfExport::savedFileMode_data()
{
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("mode");
    // The expected mode is 0666 without the bits of the umask: 0666 without 022 is 0644, without
    // 002 it is 0664, and without 077 it is 0600.
    QTest::newRow("umask 022") << 022 << 0644;
    QTest::newRow("umask 002") << 002 << 0664;
    QTest::newRow("umask 077") << 077 << 0600;
}

void TestPdfExport::savedFileMode()
{
    QFETCH(int, umask);
    QFETCH(int, mode);
    const QString documents = dir_->filePath(QStringLiteral("Documents"));
    // The umask belongs to the whole process. It is put back before the first check, because a
    // failing QCOMPARE returns at once. The local variable hides the function's name, hence the
    // leading colons.
    const mode_t old = ::umask(mode_t(umask));
    QString saved;
    const QString error = saveError(documents, Title, &saved);
    ::umask(old);
    QCOMPARE(error, QString());
    QCOMPARE(modeOf(saved), mode);
}

void TestPdfExport::nameTooLong_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fits");
    // The limit is on the bytes of the name: an Arabic letter takes two.
    QTest::newRow("251 Latin letters") << QString(251, u'a') << true;
    // With the four bytes of ".pdf", 251 letters make 255 bytes, the usual limit for one name, and
    // 252 make 256.
    QTest::newRow("252 Latin letters") << QString(252, u'a') << false;
    // 125 letters are 250 bytes, 254 with ".pdf"; 130 letters are 260 and 264. Counted in
    // characters, both would fit.
    QTest::newRow("125 Arabic letters") << QString(125, QChar(0x0628)) << true;
    QTest::newRow("130 Arabic letters") << QString(130, QChar(0x0628)) << false;
}

void TestPdfExport::nameTooLong()
{
    QFETCH(QString, name);
    QFETCH(bool, fits);
    const QString documents = dir_->filePath(QStringLiteral("Documents"));
    const QString error = saveError(documents, name);
    if (fits) {
        QCOMPARE(error, QString());
        QCOMPARE(entries(documents), QStringList {name + QStringLiteral(".pdf")});
        return;
    }
    // The characters U+2068 and U+2069 isolate the path, so its direction does not disturb the
    // order of the Arabic sentence around it.
    QCOMPARE(error, QStringLiteral("تعذر حفظ الفصل: اسم الملف أطول مما يقبله المجلد \u2068") + documents
                        + QStringLiteral("\u2069."));
    // Holds whether the folder was made and left empty or not made, since a missing folder lists
    // as empty too.
    QCOMPARE(entries(documents), QStringList());
}

// Every numbered name taken: the message says so, and nothing is left; one name freed is taken.
void TestPdfExport::allNamesTaken()
{
    const QString documents = dir_->filePath(QStringLiteral("Documents"));
    QVERIFY(QDir().mkdir(documents));
    const QString stem = QStringLiteral("x");
    QVERIFY(writeFile(documents + QStringLiteral("/x.pdf"), {}));
    // The first name has no number and the numbering starts at 2, so x.pdf and the 9998 files made
    // here give the 9999 entries counted below.
    for (int n = 2; n <= 9999; ++n)
        QVERIFY(writeFile(documents + QStringLiteral("/x (%1).pdf").arg(n), {}));
    QCOMPARE(saveError(documents, stem), pdfNamesTakenMessage(documents, stem));
    // The comparison above takes its expected text from the same function, so this checks the text
    // itself: it names the last number tried.
    QVERIFY(pdfNamesTakenMessage(documents, stem).contains(QStringLiteral("\u2068x (9999).pdf\u2069")));
    QCOMPARE(entries(documents).size(), 9999);
    // A gap in the middle shows that the search for a name goes through the numbers and does not
    // just look past the highest.
    QVERIFY(QFile::remove(documents + QStringLiteral("/x (5000).pdf")));
    QString saved;
    QCOMPARE(saveError(documents, stem, &saved), QString());
    QCOMPARE(saved, documents + QStringLiteral("/x (5000).pdf"));
    QCOMPARE(entries(documents).size(), 9999);
}

// Supplies main() with the application object. The moc file is included after it because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestPdfExport)
#include "tst_pdfexport.moc"
