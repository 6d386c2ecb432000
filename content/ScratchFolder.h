#pragma once

#include "content/StoredItem.h"

#include <QByteArray>
#include <QDir>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class QTemporaryDir;

namespace qunut::content {

// How the extraction opens stored items; OpenStoredItem unless a test supplies its own bytes.
using ItemOpener = std::function<StoredItem(const QString& type, const QString& name)>;

// The scratch folder and the two operations that fill it. The folder is the program's own inside
// the user's private runtime folder; a fixed name in a world-writable place would let another
// local user plant a link there. Files are created without following links, mode 0600, refused
// when they have a second name (a hard link), and held under an exclusive lock while written, so
// a second copy writing the same file fails as an exclusive open would.
class ScratchFolder {
public:
    explicit ScratchFolder(QString folder, ItemOpener open = OpenStoredItem);

    // <runtime folder>/qunut, or <temporary folder>/qunut-<uid> without a runtime folder
    static QString defaultPath();

    const QString& path() const { return folder_; }
    QString chapterFilePath() const;      // <folder>/5.rtf, whichever chapter it holds
    QString pageFilePath(int page) const; // <folder>/1.htm, 2.htm, 3.htm

    // Creates the folder (mode 0700) when missing. Every failure is ignored and nothing is
    // remembered: the file creation that follows reports it.
    void EnsureScratchFolder() const;

    // Writes chapter n's document into the chapter file, in pieces of at most 4096 bytes.
    // The file is created before the stored item is opened, so a missing chapter leaves it empty.
    // Throws qunut::Error: "Cannot create file %s", "Resource %s not found", "error",
    // "Stream write error".
    void ExtractChapter(int chapter) const;

    // Inflates chapter n's document once and keeps it (ahead of use, while the splash shows):
    // later extractions of chapter n write the kept bytes and open no stored item. Returns the
    // document. Throws "Resource %s not found" and "error" as ExtractChapter does, keeping
    // nothing then. Copies of this object share what is kept.
    QByteArray keepChapter(int chapter) const;
    // From now on extracts what other keeps (and keeps with it).
    void shareKeptChapters(const ScratchFolder& other) { kept_ = other.kept_; }

    // Copies page k into page file k. The stored item is opened first: a missing page creates
    // no file. Throws "Resource %s not found", "Cannot create file %s", "Stream write error".
    void ExtractPage(int page) const;

    // Called with the size of every piece written to the chapter file (for the tests).
    void setPieceObserver(std::function<void(qsizetype)> observer) { observer_ = std::move(observer); }

private:
    QString folder_;
    ItemOpener open_;
    std::function<void(qsizetype)> observer_;
    std::shared_ptr<QHash<int, QByteArray>> kept_ = std::make_shared<QHash<int, QByteArray>>();
};

// The folder the program extracts into: the preferred one when it is, or can be made, a folder
// of this user's that nobody else may write to. Otherwise (another user made it, it is a link,
// others may write to it, it cannot be made) a fresh folder of this process's own under
// temporaryBase, mode 0700 with a name nobody can predict, removed when this object goes; the
// preferred folder is left as it is.
class ProgramFolder {
public:
    explicit ProgramFolder(const QString& preferred, const QString& temporaryBase = QDir::tempPath());
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    // Empty when not even a fresh folder could be made.
    const QString& path() const { return path_; }
    bool isPreferred() const { return !path_.isEmpty() && !fresh_; }

private:
    QString path_;
    std::unique_ptr<QTemporaryDir> fresh_;
};

// The scratch folder the windows extract into: the program's own (the ProgramFolder for
// defaultPath(), chosen at the first call) unless a test or the benchmark points it elsewhere.
const ScratchFolder& programScratch();
void setProgramScratch(ScratchFolder scratch);

// Keeps chapter n for the program's own scratch folder (see keepChapter) without choosing or
// making that folder: it is chosen at its first use, and takes what was kept then. A folder set
// with setProgramScratch keeps its own. Returns the document.
QByteArray keepProgramChapter(int chapter);

// Removes a scratch file; the result is ignored, as every caller does.
void deleteScratchFile(const QString& path);

// A file-size limit must surface as a short write ("Stream write error"), not kill the program.
void ignoreFileSizeSignal();

} // namespace qunut::content
