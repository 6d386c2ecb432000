#include "ContentCheck.h"

#include "CheckRules.h"
#include "content/Catalogue.h"
#include "content/StoredItem.h"
#include "core/Error.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringEncoder>

// The whole content and the rules of the pages and the titles; each other format has a file of
// its own (ChapterCheck.cpp with RtfCheck.cpp, JpegCheck.cpp, IconCheck.cpp, FontCheck.cpp).

namespace qunut::content {

namespace detail {

bool withinFactorTwo(qint64 size, qint64 reference)
{
    return size * 2 >= reference && size <= reference * 2;
}

void checkLineEnds(const QByteArray& bytes, QStringList& problems)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const bool lfAlone = bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r');
        const bool crAlone = bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n');
        if (lfAlone || crAlone) {
            problems << QStringLiteral("line end at offset %1 is not CR LF").arg(i);
            return;
        }
    }
}

} // namespace detail

// ---- per item ------------------------------------------------------------------------------

QStringList checkPage(int number, const QByteArray& bytes)
{
    QStringList problems;
    static const QRegularExpression meta(QStringLiteral("<meta[^>]*charset=windows-1256"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QString latin = QString::fromLatin1(bytes);
    if (!meta.match(latin).hasMatch())
        problems << QStringLiteral("no meta element declaring charset=windows-1256");
    detail::checkLineEnds(bytes, problems);
    if (!bytes.contains("dir=RTL"))
        problems << QStringLiteral("no dir=RTL paragraph");
    if (const PageEntry* entry = page(number); entry && !detail::withinFactorTwo(bytes.size(), entry->size))
        problems << QStringLiteral("page of %1 bytes, not within a factor of two of %2")
                        .arg(bytes.size())
                        .arg(entry->size);
    return problems;
}

QStringList checkTitles()
{
    QStringList problems;
    for (const ChapterEntry& c : chapters()) {
        for (QStringView title : {c.readerTitle, c.searchTitle}) {
            QStringEncoder encoder("windows-1256");
            if (!encoder.isValid())
                return {QStringLiteral("no windows-1256 encoder")};
            (void)encoder.encode(title);
            if (title.isEmpty() || encoder.hasError())
                problems << QStringLiteral("chapter %1: title \"%2\" is not code page 1256 text")
                                .arg(c.number)
                                .arg(title);
        }
    }
    return problems;
}

// ---- whole content ---------------------------------------------------------------------------

QString CheckReport::summary() const
{
    return QStringLiteral("%1 items checked, %2 problems").arg(itemsChecked).arg(problems);
}

ItemBytesOpener storedItemBytesOpener()
{
    return [](const QString& type, const QString& name) { return OpenStoredItem(type, name).bytes(); };
}

ItemBytesOpener directoryItemBytesOpener(const QString& dir)
{
    return [dir](const QString& type, const QString& name) {
        QFile file(dir + QLatin1Char('/') + type + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            throw qunut::Error(QStringLiteral("Resource %1 not found").arg(name));
        return file.readAll();
    };
}

CheckReport checkContent(const ItemBytesOpener& load)
{
    CheckReport report;
    auto record = [&report](const QString& item, const QStringList& problems) {
        for (const QString& p : problems)
            report.lines << item + QStringLiteral(": ") + p;
        if (problems.isEmpty())
            report.lines << item + QStringLiteral(": ok");
        report.problems += int(problems.size());
    };

    for (const ItemEntry& item : storedItems()) {
        const QString type = item.type;
        const QString name = item.name;
        const QString label = type + QLatin1Char('/') + name;
        ++report.itemsChecked;
        QByteArray bytes;
        try {
            bytes = load(type, name);
        } catch (const qunut::Error& e) {
            record(label, {e.text()});
            continue;
        }
        QStringList problems;
        if (item.type == TypeChapter)
            problems = checkChapter(name.mid(5).toInt(), bytes);
        else if (item.type == TypePage)
            problems = checkPage(name.mid(5).toInt(), bytes);
        else if (item.type == TypePicture)
            problems = checkPicture(name, bytes);
        else if (item.type == TypeIcon)
            problems = checkIcon(bytes);
        else if (item.type == TypeFont)
            problems = checkFont(bytes);
        record(label, problems);
    }
    const QStringList titles = checkTitles();
    for (const QString& p : titles)
        report.lines << QStringLiteral("catalogue: ") + p;
    report.problems += int(titles.size());
    return report;
}

} // namespace qunut::content
