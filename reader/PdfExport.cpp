/*
 * Runs the print job into a hidden temporary file in the target folder, checks that file on disk,
 * then renames it to the first free name. The print job and the check share only the temporary
 * path, so their order matters: the printer must be gone before the file is read back, and the
 * rename comes last. Until then the temporary file object owns the file and deletes it on any
 * exit.
 */
#include "reader/PdfExport.h"

#include "core/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryFile>

#include <unistd.h>

namespace qunut {

namespace {


// The longest run of "(n)" names tried before giving up.
constexpr int MaxNumber = 9999;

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

// A name in use, a link that leads nowhere included.
bool taken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The PDF writer reports no failed write, so the file is checked for its trailer, then synced
// before it takes its name.
bool completeOnDisk(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (size < 16 || file.read(5) != "%PDF-")
        return false;
    // A file shorter than 64 bytes is read from its start, as a negative offset would fail the
    // seek.
    if (!file.seek(std::max<qint64>(0, size - 64)))
        return false;
    if (!file.readAll().trimmed().endsWith("%%EOF"))
        return false;
    return ::fsync(file.handle()) == 0;
}

QPageSize paperOfThisPlace()
{
    return QPageSize(QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                                       : QPageSize::A4);
}

} // namespace

QString pdfWriteFailedMessage(const QString& folder)
{
    return QStringLiteral("تعذر حفظ الفصل: لا يمكن الكتابة في المجلد %1.").arg(QDir::toNativeSeparators(folder));
}

QString saveDocumentAsPdf(const rtf::RichDocument& document, const QRect& pageRect, const QString& name,
                          const QString& folder, const PrintOptions& options)
{
    // QDir takes an empty path as the current directory, so without this check the PDF would land
    // there.
    if (folder.isEmpty())
        throw Error(pdfWriteFailedMessage(folder));
    const QDir dir(QDir(folder).absolutePath());
    const Error failed(pdfWriteFailedMessage(dir.path()));
    if (!dir.exists() && !QDir().mkpath(dir.path()))
        throw failed;

    QTemporaryFile part(dir.filePath(QStringLiteral(".qunut-XXXXXX.pdf.part")));
    if (!part.open())
        throw failed;
    // The inner scope destroys the printer, which closes its output, before the file is checked.
    const QString partPath = part.fileName();
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(partPath);
        printer.setResolution(600);
        printer.setPageSize(paperOfThisPlace());
        try {
            printDocument(document, pageRect, name, printer, options);
        } catch (const Error&) {
            throw failed;
        }
    }
    if (!completeOnDisk(partPath))
        throw failed;

    const QString stem = fileStem(name);
    for (int n = 1; n <= MaxNumber; ++n) {
        QString target = dir.filePath(n == 1 ? stem + QStringLiteral(".pdf") : QStringLiteral("%1 (%2).pdf").arg(stem).arg(n));
        if (taken(target))
            continue;
        // The rename never replaces a file: one that appeared meanwhile moves us on.
        if (part.rename(target)) {
            // The object follows the file to its new name and would delete the finished PDF when
            // it goes out of scope.
            part.setAutoRemove(false);
            return target;
        }
        // The name is still free, so the rename failed for another reason and higher numbers would
        // not help.
        if (!taken(target))
            throw failed;
    }
    throw failed;
}

} // namespace qunut
