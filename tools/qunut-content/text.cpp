#include "commands.h"
#include "content/ScratchFolder.h"
#include "core/Error.h"
#include "output.h"
#include "ranges.h"
#include "reader/rtf/RichTextModel.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Extracts chapter into folder, a private one, so a running program's chapter file is left
// alone; the path of the file written.
QString extractChapter(const QTemporaryDir& folder, int chapter)
{
    const qunut::content::ScratchFolder scratch(folder.path());
    scratch.EnsureScratchFolder();
    scratch.ExtractChapter(chapter);
    return scratch.chapterFilePath();
}

} // namespace

// The text of chapter N (or of an RTF file) exactly as the view holds it: the text whose
// positions the search records. UTF-8, paragraph breaks as CR LF, nothing else on stdout.
int runText(const QStringList& args)
{
    QTextStream err(stderr);
    if (args.size() != 1) {
        err << "usage: qunut-content text N|FILE\n";
        return 2;
    }
    const QString& arg = args.first();
    qunut::rtf::RichTextModel model;
    try {
        // Any number is a chapter number, in range or not; everything else names a file.
        static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
        if (number.match(arg).hasMatch()) {
            // A number too large for an int reads as 0, out of range as well.
            const int chapter = arg.toInt();
            if (!isChapterNumber(chapter, err))
                return 2;
            QTemporaryDir folder;
            if (!folder.isValid()) {
                err << "cannot create a temporary folder\n";
                return 1;
            }
            model.loadFromFile(extractChapter(folder, chapter));
        } else {
            // A FIFO or a device would be read until it ends, which may be never.
            const QFileInfo info(arg);
            if (info.exists() && !info.isFile()) {
                err << arg << " is not a regular file\n";
                return 1;
            }
            model.loadFromFile(arg);
        }
    } catch (const qunut::Error& e) {
        err << e.text() << '\n';
        return 1;
    }
    return writeOut(model.text().toUtf8()) ? 0 : 1;
}

// Chapter N's document byte for byte as the book extracts it for the reader, on stdout: what
// another word processor is given to compare its layout with ours.
int runRtf(const QStringList& args)
{
    QTextStream err(stderr);
    bool isNumber = false;
    const int chapter = args.size() == 1 ? args.first().toInt(&isNumber) : 0;
    if (!isNumber) {
        err << "usage: qunut-content rtf N\n";
        return 2;
    }
    if (!isChapterNumber(chapter, err))
        return 2;
    QTemporaryDir folder;
    if (!folder.isValid()) {
        err << "cannot create a temporary folder\n";
        return 1;
    }
    QByteArray bytes;
    try {
        QFile file(extractChapter(folder, chapter));
        if (!file.open(QIODevice::ReadOnly)) {
            err << "cannot read " << file.fileName() << '\n';
            return 1;
        }
        bytes = file.readAll();
    } catch (const qunut::Error& e) {
        err << e.text() << '\n';
        return 1;
    }
    return writeOut(bytes) ? 0 : 1;
}
