#include "ContentCheck.h"
#include "commands.h"
#include "output.h"

#include <QTextStream>

using namespace qunut::content;

// check            the items compiled into this program
// check --dir DIR  loose files DIR/<TYPE>/<NAME>, e.g. a publisher's copy before packing
int runCheck(const QStringList& args)
{
    QTextStream out(stdout);
    ItemBytesOpener load;
    if (args.isEmpty()) {
        load = storedItemBytesOpener();
    } else if (args.size() == 2 && args[0] == QLatin1String("--dir")) {
        load = directoryItemBytesOpener(args[1]);
    } else {
        QTextStream(stderr) << "usage: qunut-content check [--dir DIR]\n";
        return 2;
    }
    const CheckReport report = checkContent(load);
    for (const QString& line : report.lines)
        out << line << '\n';
    out << report.summary() << '\n';
    return finishedWith(out, report.problems == 0 ? 0 : 1);
}
