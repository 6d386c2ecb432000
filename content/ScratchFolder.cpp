#include "content/ScratchFolder.h"

#include "content/Catalogue.h"
#include "content/InflatingReader.h"
#include "core/Descriptor.h"
#include "core/Error.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qunut::content {

namespace {

std::optional<ScratchFolder>& programScratchSlot()
{
    static std::optional<ScratchFolder> scratch;
    return scratch;
}

// What is kept for the program's folder before it is chosen; it names no folder.
const ScratchFolder& programKeeper()
{
    static const ScratchFolder keeper {QString()};
    return keeper;
}

constexpr qsizetype PieceSize = 4096;

[[noreturn]] void cannotCreate(const QString& path)
{
    throw qunut::Error(QStringLiteral("Cannot create file %1").arg(path));
}

[[noreturn]] void writeError()
{
    throw qunut::Error(QStringLiteral("Stream write error"));
}

// The folder opened without following a link, when it is a folder of ours that nobody else may
// write to; an invalid descriptor otherwise.
Descriptor openTrustedFolder(const QByteArray& folderName)
{
    Descriptor dir(::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid())
        return dir; // errno tells why
    struct stat st {};
    if (::fstat(dir.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        dir.close();
        errno = EACCES;
        return Descriptor();
    }
    return dir;
}

// A scratch file open for reading and writing, locked exclusively and empty.
class ScratchFile {
public:
    ScratchFile(const QString& folder, const QString& fileName, const QString& pathAsUsed)
    {
        // The folder itself must not be a link, must be ours and writable by nobody else;
        // the file is then opened relative to it, so no link in its place is followed.
        const QByteArray folderName = QFile::encodeName(folder);
        Descriptor dir = openTrustedFolder(folderName);
        if (!dir.valid() && errno == ENOENT) {
            // The folder is created when missing, as EnsureScratchFolder does, for a caller
            // that did not make it first or a folder removed since.
            (void)::mkdir(folderName.constData(), 0700);
            dir = openTrustedFolder(folderName);
        }
        if (!dir.valid())
            cannotCreate(pathAsUsed);
        struct stat st {};

        // No O_TRUNC: a copy that holds the lock must keep its content.
        Descriptor file(::openat(dir.get(), QFile::encodeName(fileName).constData(),
                                 O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
        if (!file.valid())
            cannotCreate(pathAsUsed);
        if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
            cannotCreate(pathAsUsed);
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            cannotCreate(pathAsUsed);
        // Checked once the lock is ours, so the file cannot change under the checks: a second
        // name for it (a hard link) would have this write land in another file; a file deleted
        // or replaced between the open and the lock is no longer the one the caller will read.
        // A file another user left there keeps its owner and mode whatever this copy writes,
        // so that user could read the chapter or change it under the view: refused.
        struct stat named {};
        if (::fstat(file.get(), &st) != 0 || st.st_nlink != 1 || st.st_uid != ::geteuid()
            || ::fstatat(dir.get(), QFile::encodeName(fileName).constData(), &named, AT_SYMLINK_NOFOLLOW) != 0
            || named.st_dev != st.st_dev || named.st_ino != st.st_ino)
            cannotCreate(pathAsUsed);
        // The old content is written over and its tail cut off at the end (or at a failure),
        // which leaves the same file as emptying it first without freeing and allocating again
        // every page the new content takes.
        oldSize_ = qsizetype(st.st_size);
        if ((st.st_mode & 07777) != 0600)
            (void)::fchmod(file.get(), 0600);
        file_ = std::move(file);
    }

    // A failure leaves exactly what was written before it.
    ~ScratchFile()
    {
        if (file_.valid() && oldSize_ > written_)
            (void)::ftruncate(file_.get(), off_t(written_));
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    void write(const char* data, qsizetype count)
    {
        while (count > 0) {
            const ssize_t written =
                retryOnInterrupt([&] { return ::write(file_.get(), data, std::size_t(count)); });
            if (written <= 0)
                writeError();
            data += written;
            count -= written;
            written_ += written;
        }
    }

    void close()
    {
        if (oldSize_ > written_) {
            if (::ftruncate(file_.get(), off_t(written_)) != 0)
                writeError();
            oldSize_ = written_;
        }
        if (!file_.close())
            writeError();
    }

private:
    Descriptor file_;
    qsizetype oldSize_ = 0;
    qsizetype written_ = 0;
};

} // namespace

ScratchFolder::ScratchFolder(QString folder, ItemOpener open)
    : folder_(std::move(folder)), open_(std::move(open))
{
}

ProgramFolder::ProgramFolder(const QString& preferred, const QString& temporaryBase)
{
    const QByteArray name = QFile::encodeName(preferred);
    (void)::mkdir(name.constData(), 0700);
    if (openTrustedFolder(name).valid()) {
        path_ = preferred;
        return;
    }
    // QTemporaryDir makes the folder with mode 0700 under a random name, failing rather than
    // taking a name that is already there.
    fresh_ = std::make_unique<QTemporaryDir>(temporaryBase + QStringLiteral("/qunut-XXXXXX"));
    if (fresh_->isValid() && openTrustedFolder(QFile::encodeName(fresh_->path())).valid())
        path_ = fresh_->path();
    else
        fresh_.reset();
}

ProgramFolder::~ProgramFolder() = default;

QString ScratchFolder::defaultPath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty()) {
        // No runtime folder at all: a per-user name under the temporary folder. Anyone can make
        // that name first, so the program falls back to a fresh folder when it is not ours
        // (ProgramFolder), and the file creation checks it again.
        return QDir::tempPath() + QStringLiteral("/qunut-") + QString::number(::geteuid());
    }
    return base + QStringLiteral("/qunut");
}

QString ScratchFolder::chapterFilePath() const
{
    return folder_ + QStringLiteral("/5.rtf");
}

QString ScratchFolder::pageFilePath(int page) const
{
    return folder_ + QLatin1Char('/') + QString::number(page) + QStringLiteral(".htm");
}

void ScratchFolder::EnsureScratchFolder() const
{
    (void)::mkdir(QFile::encodeName(folder_).constData(), 0700);
}

void ScratchFolder::ExtractChapter(int chapter) const
{
    // The scratch file creates the folder first when it is missing.
    ScratchFile file(folder_, QStringLiteral("5.rtf"), chapterFilePath());
    const auto kept = kept_->constFind(chapter);
    if (kept != kept_->constEnd()) {
        for (qsizetype at = 0; at < kept->size(); at += PieceSize) {
            const qsizetype count = std::min(PieceSize, kept->size() - at);
            file.write(kept->constData() + at, count);
            if (observer_)
                observer_(count);
        }
    } else {
        const StoredItem item = open_(QStringLiteral("rtf"), chapterItemName(chapter));
        InflatingReader reader(item);
        std::array<char, PieceSize> buffer;
        for (;;) {
            const qsizetype count = reader.read(buffer.data(), PieceSize);
            if (count == 0)
                break;
            file.write(buffer.data(), count);
            if (observer_)
                observer_(count);
        }
        // The reader goes before the item it reads.
    }
    file.close();
}

QByteArray ScratchFolder::keepChapter(int chapter) const
{
    QByteArray document;
    {
        const StoredItem item = open_(QStringLiteral("rtf"), chapterItemName(chapter));
        InflatingReader reader(item);
        document = reader.readAll();
    }
    // Its own size, so the copies handed out share it rather than make their own.
    document.squeeze();
    kept_->insert(chapter, document);
    return document;
}

void ScratchFolder::ExtractPage(int page) const
{
    EnsureScratchFolder();
    const StoredItem item = open_(QStringLiteral("htm"), pageItemName(page));
    ScratchFile file(folder_, QString::number(page) + QStringLiteral(".htm"), pageFilePath(page));
    file.write(item.data(), item.size());
    file.close();
}

void deleteScratchFile(const QString& path)
{
    (void)::unlink(QFile::encodeName(path).constData());
}

void ignoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

const ScratchFolder& programScratch()
{
    std::optional<ScratchFolder>& scratch = programScratchSlot();
    if (!scratch) {
        // Static, so a fresh folder lasts as long as the program and goes at its exit.
        static const ProgramFolder folder(ScratchFolder::defaultPath());
        scratch.emplace(folder.path().isEmpty() ? ScratchFolder::defaultPath() : folder.path());
        scratch->shareKeptChapters(programKeeper());
    }
    return *scratch;
}

QByteArray keepProgramChapter(int chapter)
{
    return programKeeper().keepChapter(chapter);
}

void setProgramScratch(ScratchFolder scratch)
{
    programScratchSlot() = std::move(scratch);
}

} // namespace qunut::content
