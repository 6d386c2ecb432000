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

using namespace Qt::Literals::StringLiterals;

// The longest run of "(n)" names tried before giving up.
constexpr int kMaxNumber = 9999;

QString fileStem(const QString& name)
{
    QString stem = name.trimmed();
    for (QChar& c : stem) {
        if (c == u'/' || c.category() == QChar::Other_Control)
            c = u'-';
    }
    while (stem.startsWith(u'.'))
        stem.remove(0, 1);
    return stem.isEmpty() ? u"qunut"_s : stem;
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

QString PdfWriteFailedMessage(const QString& folder)
{
    return u"تعذر حفظ الفصل: لا يمكن الكتابة في المجلد %1."_s.arg(QDir::toNativeSeparators(folder));
}

QString SaveDocumentAsPdf(const rtf::RichDocument& document, const QRect& pageRect, const QString& name,
                          const QString& folder, const PrintOptions& options)
{
    if (folder.isEmpty())
        throw Error(PdfWriteFailedMessage(folder));
    const QDir dir(QDir(folder).absolutePath());
    const Error failed(PdfWriteFailedMessage(dir.path()));
    if (!dir.exists() && !QDir().mkpath(dir.path()))
        throw failed;

    QTemporaryFile part(dir.filePath(u".qunut-XXXXXX.pdf.part"_s));
    if (!part.open())
        throw failed;
    const QString partPath = part.fileName();
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(partPath);
        printer.setResolution(600);
        printer.setPageSize(paperOfThisPlace());
        try {
            PrintDocument(document, pageRect, name, printer, options);
        } catch (const Error&) {
            throw failed;
        }
    }
    if (!completeOnDisk(partPath))
        throw failed;

    const QString stem = fileStem(name);
    for (int n = 1; n <= kMaxNumber; ++n) {
        QString target = dir.filePath(n == 1 ? stem + u".pdf"_s : u"%1 (%2).pdf"_s.arg(stem).arg(n));
        if (taken(target))
            continue;
        // The rename never replaces a file: one that appeared meanwhile moves us on.
        if (part.rename(target)) {
            part.setAutoRemove(false);
            return target;
        }
        if (!taken(target))
            throw failed;
    }
    throw failed;
}

} // namespace qunut
