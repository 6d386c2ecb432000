#include "reader/PdfExport.h"

#include "core/Descriptor.h"
#include "core/Error.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPageSize>
#include <QPdfWriter>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qunut {

namespace {

// The longest run of "(n)" names tried before giving up.
constexpr int MaxNumber = 9999;

std::function<void(const QString&)>& partCreatedHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

// First strong isolate ... pop directional isolate: a path keeps its own direction (and its
// leading "/" in front) inside a right-to-left sentence.
QString isolated(const QString& text)
{
    return QChar(0x2068) + text + QChar(0x2069);
}

// Slashes and control characters become dashes, so the name stays one path component, and leading
// dots go, so the file is not hidden: "../a" becomes "..-a", then "-a".
QString fileStem(const QString& name)
{
    QString stem = name.trimmed();
    for (QChar& c : stem) {
        if (c == u'/' || c.category() == QChar::Other_Control)
            c = u'-';
    }
    while (stem.startsWith(u'.'))
        stem.remove(0, 1);
    return stem.isEmpty() ? QStringLiteral("qunut") : stem;
}

QString numberedName(const QString& stem, int n)
{
    return n == 1 ? stem + QStringLiteral(".pdf") : QStringLiteral("%1 (%2).pdf").arg(stem).arg(n);
}

QPageSize paperOfThisPlace()
{
    return QPageSize(QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                                        : QPageSize::A4);
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The temporary file, created in the open folder under a name nobody can guess and used only
// through its descriptor; its name goes with it on a failure, when that name is still its own.
class PartFile {
public:
    explicit PartFile(int dir) : dir_(dir)
    {
        static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (int attempt = 0; attempt < 100 && !fd_.valid(); ++attempt) {
            QByteArray name = ".qunut-XXXXXX.pdf.part";
            for (int i = 7; i < 13; ++i)
                name[i] = Letters[QRandomGenerator::system()->bounded(int(sizeof Letters - 1))];
            // The usual mode, less the umask, as any program's new file; never through a link.
            fd_.reset(::openat(dir_, name.constData(),
                               O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
            if (fd_.valid())
                name_ = name;
            else if (errno != EEXIST)
                break;
        }
        if (fd_.valid() && ::fstat(fd_.get(), &st_) != 0)
            fd_.reset();
    }
    ~PartFile()
    {
        if (fd_.valid() && !kept_ && namedHere(name_))
            (void)::unlinkat(dir_, name_.constData(), 0);
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    bool valid() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }
    const QByteArray& name() const { return name_; }

    // Whether name in the folder is this file itself, not a link or another file put there.
    bool namedHere(const QByteArray& name) const
    {
        struct stat st {};
        return ::fstatat(dir_, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
               && sameFile(st, st_);
    }

    // Gives the file the name target, never replacing one that is there: 0 when done, else errno.
    int moveTo(const QByteArray& target)
    {
        if (!namedHere(name_))
            return EACCES;
        if (::renameat2(dir_, name_.constData(), dir_, target.constData(), RENAME_NOREPLACE) != 0) {
            if (errno != EINVAL && errno != ENOSYS)
                return errno;
            // A file system without the flag: a new name refuses one that is there as well.
            if (::linkat(dir_, name_.constData(), dir_, target.constData(), 0) != 0)
                return errno;
            (void)::unlinkat(dir_, name_.constData(), 0);
        }
        name_ = target;
        kept_ = true;
        // Renamed by name: what took the name must be this file, or the folder is not safe to save in.
        return namedHere(target) ? 0 : EACCES;
    }

private:
    int dir_;
    Descriptor fd_;
    struct stat st_ {};
    QByteArray name_;
    bool kept_ = false;
};

// The PDF writer reports no failed write, so the file is checked for its header and trailer
// through its descriptor, then synced before it takes its name.
bool completeOnDisk(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 16)
        return false;
    char head[5];
    if (::pread(fd, head, sizeof head, 0) != ssize_t(sizeof head) || QByteArray(head, sizeof head) != "%PDF-")
        return false;
    const off_t tailSize = std::min<off_t>(64, st.st_size);
    QByteArray tail(qsizetype(tailSize), '\0');
    if (::pread(fd, tail.data(), size_t(tailSize), st.st_size - tailSize) != ssize_t(tailSize))
        return false;
    return tail.trimmed().endsWith("%%EOF") && ::fsync(fd) == 0;
}

void writePdf(const rtf::RichDocument& document, const QRect& pageRect, const QString& name, int fd,
              const PrintOptions& options, const Error& failed)
{
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        throw failed;
    {
        QPdfWriter writer(&file);
        writer.setPageSize(paperOfThisPlace());
        try {
            printDocument(document, pageRect, name, writer, options);
        } catch (const Error& e) {
            if (e.text() == u"Printing in progress")
                throw;
            throw failed;
        }
    }
    if (!file.flush() || file.error() != QFileDevice::NoError)
        throw failed;
    file.close();
    if (!completeOnDisk(fd))
        throw failed;
}

} // namespace

QString pdfSavedMessage(const QString& path)
{
    return QStringLiteral("تم حفظ الفصل في الملف:\n%1").arg(isolated(QDir::toNativeSeparators(path)));
}

QString pdfWriteFailedMessage(const QString& folder)
{
    return QStringLiteral("تعذر حفظ الفصل: لا يمكن الكتابة في المجلد %1.")
        .arg(isolated(QDir::toNativeSeparators(folder)));
}

QString pdfNameTooLongMessage(const QString& folder)
{
    return QStringLiteral("تعذر حفظ الفصل: اسم الملف أطول مما يقبله المجلد %1.")
        .arg(isolated(QDir::toNativeSeparators(folder)));
}

QString pdfNamesTakenMessage(const QString& folder, const QString& stem)
{
    return QStringLiteral("تعذر حفظ الفصل: الأسماء من %1 إلى %2 كلها مأخوذة في المجلد %3.")
        .arg(isolated(numberedName(stem, 1)), isolated(numberedName(stem, MaxNumber)),
             isolated(QDir::toNativeSeparators(folder)));
}

QString noDocumentsFolderMessage()
{
    return QStringLiteral("تعذر حفظ الفصل: لا يوجد مجلد للمستندات.");
}

void setPdfPartCreatedHook(std::function<void(const QString&)> hook)
{
    partCreatedHook() = std::move(hook);
}

QString saveDocumentAsPdf(const rtf::RichDocument& document, const QRect& pageRect, const QString& name,
                          const QString& folder, const PrintOptions& options)
{
    // A relative folder would be the current one, wherever the book was started.
    if (!QDir::isAbsolutePath(folder))
        throw Error(noDocumentsFolderMessage());
    const QDir dir(QDir::cleanPath(folder));
    const Error failed(pdfWriteFailedMessage(dir.path()));
    if (!dir.exists() && !QDir().mkpath(dir.path()))
        throw failed;
    const Descriptor folderFd(
        ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.valid())
        throw failed;

    const QString stem = fileStem(name);
    // Known before anything is written: the name itself does not fit the file system.
    const long nameMax = ::fpathconf(folderFd.get(), _PC_NAME_MAX);
    if (nameMax > 0 && QFile::encodeName(numberedName(stem, 1)).size() > nameMax)
        throw Error(pdfNameTooLongMessage(dir.path()));

    PartFile part(folderFd.get());
    if (!part.valid())
        throw failed;
    if (partCreatedHook())
        partCreatedHook()(dir.filePath(QString::fromLocal8Bit(part.name())));
    writePdf(document, pageRect, name, part.fd(), options, failed);

    for (int n = 1; n <= MaxNumber; ++n) {
        const QString target = numberedName(stem, n);
        const int error = part.moveTo(QFile::encodeName(target));
        if (error == 0)
            return dir.filePath(target);
        if (error == ENAMETOOLONG)
            throw Error(pdfNameTooLongMessage(dir.path()));
        if (error != EEXIST)
            throw failed;
    }
    throw Error(pdfNamesTakenMessage(dir.path(), stem));
}

} // namespace qunut
