#include "reader/DocumentsFolder.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace qunut {

namespace {

// An absolute path without "." or ".." parts, so no folder is ever made outside the one named.
bool isPlainAbsolute(const QString& path)
{
    if (!path.startsWith(u'/'))
        return false;
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    return std::none_of(parts.begin(), parts.end(), [](const QString& p) { return p == u"." || p == u".."; });
}

QString plainAbsolute(const QString& path)
{
    return isPlainAbsolute(path) ? QDir::cleanPath(path) : QString();
}

QString environmentPath(const char* name)
{
    return plainAbsolute(qEnvironmentVariable(name));
}

// The quoted value of one "XDG_DOCUMENTS_DIR=..." line, its backslash escapes undone; nothing when
// the quote is missing or not closed, or something other than a comment follows it.
std::optional<QString> quotedValue(QStringView value)
{
    if (!value.startsWith(u'"'))
        return std::nullopt;
    QString text;
    for (qsizetype i = 1; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\\' && i + 1 < value.size()) {
            text += value[++i];
        } else if (c == u'"') {
            const QStringView rest = value.mid(i + 1).trimmed();
            if (!rest.isEmpty() && !rest.startsWith(u'#'))
                return std::nullopt;
            return text;
        } else {
            text += c;
        }
    }
    return std::nullopt;
}

// The folder the line's value names, or empty when it names none that may be used.
QString folderFromValue(QStringView line, const QString& home)
{
    const std::optional<QString> value = quotedValue(line);
    if (!value)
        return {};
    if (*value == u"$HOME" || value->startsWith(QStringLiteral("$HOME/")))
        return home.isEmpty() ? QString() : plainAbsolute(home + value->mid(5));
    return plainAbsolute(*value);
}

} // namespace

QString documentsFolder()
{
    const QString home = environmentPath("HOME");
    QString config = environmentPath("XDG_CONFIG_HOME");
    if (config.isEmpty() && !home.isEmpty())
        config = home + QStringLiteral("/.config");
    QString named;
    if (!config.isEmpty()) {
        QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
        if (dirs.open(QIODevice::ReadOnly)) {
            static const QString key = QStringLiteral("XDG_DOCUMENTS_DIR=");
            // The file is sourced by shells: the last assignment is the one that holds.
            for (const QByteArray& raw : dirs.readAll().split('\n')) {
                const QString line = QString::fromLocal8Bit(raw).trimmed();
                if (line.startsWith(key))
                    named = folderFromValue(QStringView(line).mid(key.size()), home);
            }
        }
    }
    if (!named.isEmpty())
        return named;
    return home.isEmpty() ? QString() : plainAbsolute(home + QStringLiteral("/Documents"));
}

} // namespace qunut
