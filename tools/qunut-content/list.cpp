#include "commands.h"
#include "content/Catalogue.h"
#include "content/InflatingReader.h"
#include "content/StoredItem.h"
#include "core/Error.h"
#include "output.h"

#include <QTextStream>

using namespace qunut::content;

// One line per stored item: type, name, language, stored size and, for chapters, the size of
// the inflated document.
int runList(const QStringList& args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!args.isEmpty()) {
        err << "usage: qunut-content list\n";
        return 2;
    }
    int failures = 0;
    for (const ItemEntry& entry : storedItems()) {
        const QString type = entry.type;
        const QString name = entry.name;
        const QString language =
            entry.language == LanguageNeutral ? QStringLiteral("neutral") : QString::number(entry.language);
        try {
            const StoredItem item = OpenStoredItem(type, name);
            out << type << '\t' << name << '\t' << language << '\t' << item.size();
            if (entry.type == TypeChapter) {
                try {
                    out << '\t' << inflateDocument(item.bytes()).size();
                } catch (const qunut::Error& e) {
                    out << '\t' << e.text();
                    ++failures;
                }
            }
            out << '\n';
        } catch (const qunut::Error& e) {
            out.flush();
            err << e.text() << '\n';
            ++failures;
        }
    }
    return finishedWith(out, failures == 0 ? 0 : 1);
}
