// Extracts chapter N into the program's own scratch folder, as the reader does when a chapter is
// chosen, and prints the folder and the size of the chapter file, one to a line.

#include "content/ScratchFolder.h"
#include "core/Error.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int chapter = QCoreApplication::arguments().value(1).toInt();
    try {
        const qunut::content::ScratchFolder& scratch = qunut::content::programScratch();
        scratch.EnsureScratchFolder();
        scratch.ExtractChapter(chapter);
        std::printf("%s\n%lld\n", qPrintable(scratch.path()),
                    static_cast<long long>(QFileInfo(scratch.chapterFilePath()).size()));
    } catch (const qunut::Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
