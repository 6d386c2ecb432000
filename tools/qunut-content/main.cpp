#include "commands.h"
#include "content/ScratchFolder.h"
#include "output.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <cstring>

namespace {

int help(const QStringList&);

struct Command {
    const char* name;
    int (*run)(const QStringList&);
    const char* usage;
};

constexpr Command Commands[] = {
    {"help", help, "help                 this list"},
    {"list", runList, "list                 one line per stored item"},
    {"check", runCheck, "check                verify every stored item against the catalogue"},
    {"text", runText, "text N|FILE          chapter N's text (or an RTF file's), UTF-8, CR LF"},
    {"rtf", runRtf, "rtf N                chapter N's document as the book extracts it, byte for byte"},
    {"search", runSearch, "search TEXT          the search over all chapters, one line per hit"},
    {"lines", nullptr,
     "lines chapter N|page K|page FILE [--width PX]\n"
     "                       the laid-out lines as the reader or page viewer sets them\n"
     "                       (FILE: a page file of one's own):\n"
     "                       block line left right top font_px text, tab-separated"},
};

int usage()
{
    QTextStream err(stderr);
    err << "usage: qunut-content COMMAND [ARGS]\n";
    for (const Command& c : Commands)
        err << "  " << c.usage << '\n';
    return 2;
}

int help(const QStringList&)
{
    usage();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    holdStandardDescriptors();
    // A file-size limit fails the write, reported like any other, instead of killing the tool.
    qunut::content::ignoreFileSizeSignal();
    if (argc > 1 && std::strcmp(argv[1], "lines") == 0)
        return runLines(argc, argv);
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString name = args.takeFirst();
    for (const Command& c : Commands) {
        if (name == QLatin1String(c.name) && c.run)
            return c.run(args);
    }
    return usage();
}
