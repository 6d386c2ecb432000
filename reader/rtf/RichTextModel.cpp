#include "reader/rtf/RichTextModel.h"

#include "core/Descriptor.h"
#include "core/Error.h"
#include "reader/rtf/RtfReader.h"
#include "reader/rtf/TextFind.h"

#include <QFile>
#include <QMutex>

#include <algorithm>
#include <array>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qunut::rtf {

namespace {

// The file's bytes, one past the size limit at most, so a larger file fails without being held.
// Plain POSIX calls: a regular file is read in one call into a buffer of its own size.
QByteArray readFileBytes(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const Descriptor file(
        retryOnInterrupt([&] { return ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY); }));
    if (!file.valid())
        throw Error(QStringLiteral("Cannot open file %1").arg(path));
    const int fd = file.get();

    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))
        throw Error(QStringLiteral("Cannot open file %1").arg(path));
    constexpr qsizetype limit = MaxInputSize + 1;
    // A regular file's size is known; one byte more tells whether it grew since. Anything else
    // (a pipe, a device) is read piece by piece.
    const qsizetype expected =
        S_ISREG(st.st_mode) ? std::min<qsizetype>(qsizetype(st.st_size) + 1, limit) : qsizetype(64 * 1024);
    QByteArray data(expected, Qt::Uninitialized);
    qsizetype size = 0;
    for (;;) {
        if (size == data.size()) {
            if (size >= limit)
                break;
            data.resize(std::min(limit, size * 2));
        }
        const ssize_t got =
            retryOnInterrupt([&] { return ::read(fd, data.data() + size, std::size_t(data.size() - size)); });
        if (got < 0)
            throw Error(QStringLiteral("Failed to Load Stream"));
        if (got == 0)
            break;
        size += got;
        // A regular file that filled less than the room it had is at its end.
        if (S_ISREG(st.st_mode) && size < data.size())
            break;
    }
    data.truncate(size);
    return data;
}

const std::shared_ptr<const RichDocument>& emptyDocument()
{
    static const std::shared_ptr<const RichDocument> empty = std::make_shared<const RichDocument>();
    return empty;
}

// An entry is found only by bytes equal to its own, so a hit gives exactly the document that
// reading them again would. The least recently used entry makes room for a new one.
struct MemoEntry {
    QByteArray bytes;
    std::shared_ptr<const RichDocument> document;
    quint64 used = 0;
};

QMutex memoMutex;
std::array<MemoEntry, RichTextModel::ReadMemoEntries> memo;
quint64 memoClock = 0;

std::shared_ptr<const RichDocument> recall(const QByteArray& bytes)
{
    const QMutexLocker lock(&memoMutex);
    for (MemoEntry& entry : memo) {
        if (entry.document && entry.bytes == bytes) {
            entry.used = ++memoClock;
            return entry.document;
        }
    }
    return nullptr;
}

void remember(const QByteArray& bytes, const std::shared_ptr<const RichDocument>& document)
{
    const QMutexLocker lock(&memoMutex);
    MemoEntry& oldest = *std::min_element(
        memo.begin(), memo.end(), [](const MemoEntry& a, const MemoEntry& b) { return a.used < b.used; });
    oldest = MemoEntry {bytes, document, ++memoClock};
}

} // namespace

void RichTextModel::clearReadMemo()
{
    const QMutexLocker lock(&memoMutex);
    memo.fill(MemoEntry {});
}

RichTextModel::RichTextModel() : document_(emptyDocument())
{
}

void RichTextModel::loadFromFile(const QString& path)
{
    replace(readRemembered(readFileBytes(path)));
}

std::shared_ptr<const RichDocument> RichTextModel::readRemembered(QByteArray bytes)
{
    std::shared_ptr<const RichDocument> document = recall(bytes);
    if (!document) {
        document = std::make_shared<const RichDocument>(readDocument(bytes));
        if (bytes.size() <= ReadMemoMaxBytes) {
            // Kept at its own size. Bytes that have it already are shared, not copied.
            if (bytes.capacity() > bytes.size())
                bytes.squeeze();
            remember(bytes, document);
        }
    }
    return document;
}

void RichTextModel::setDocument(RichDocument document)
{
    replace(std::make_shared<const RichDocument>(std::move(document)));
}

void RichTextModel::replace(std::shared_ptr<const RichDocument> document)
{
    document_ = std::move(document);
    selStart_ = 0;
    selLength_ = 0;
    ++revision_;
}

int RichTextModel::findText(const QString& needle, int start, int length, int* matchLength) const
{
    const long long end = std::clamp<long long>(static_cast<long long>(start) + length, 0, textLength());
    const Match m = rtf::findText(text(), needle, start, int(end));
    if (matchLength)
        *matchLength = m.start < 0 ? 0 : m.length;
    return m.start;
}

void RichTextModel::setSelStart(int position)
{
    selStart_ = std::clamp(position, 0, textLength());
    selLength_ = 0;
}

void RichTextModel::setSelLength(int count)
{
    selLength_ = std::clamp(count, 0, textLength() - selStart_);
}

} // namespace qunut::rtf
