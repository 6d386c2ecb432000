#pragma once

#include "content/StoredItem.h"
#include "core/Error.h"
#include "tests/common/Deflate.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringEncoder>
#include <QStringList>

#include <functional>
#include <utility>

namespace fixtures {

// A one-paragraph-per-entry RTF document in code page 1256, every Arabic character escaped as
// the word processor writes it.
inline QByteArray rtfDocument(const QStringList& paragraphs)
{
    QStringEncoder encode("windows-1256");
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1256\\deff0{\\fonttbl{\\f0\\fcharset178 Simplified Arabic;}}\r\n";
    for (const QString& paragraph : paragraphs) {
        out += "\\pard\\rtlpar\\qr ";
        const QByteArray bytes = encode(paragraph);
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x80)
                out += c;
            else
                out += "\\'" + QByteArray::number(b, 16);
        }
        out += "\\par\r\n";
    }
    out += "}";
    return out;
}

// Ten small chapters whose texts the tests know by position.
//  1: a run of four sin, 2: a run of three, 3: a word twice, 4: a word holding another,
//  5: a vowelled word; the rest fill the book.
inline QStringList chapterTexts()
{
    return {
        QStringLiteral("ل سسسس ل"),  QStringLiteral("ك سسس ك"), QStringLiteral("نور على نور"),
        QStringLiteral("الحمد لله"), QStringLiteral("اهْدِنِي"),   QStringLiteral("صبر"),
        QStringLiteral("شكر"),       QStringLiteral("ذكر"),     QStringLiteral("فكر"),
        QStringLiteral("الخاتمة"),
    };
}

// Opens "trial1".."trial10" from the fixture chapters; any other name is missing, as are the
// names in `missing`.
inline std::function<qunut::content::StoredItem(const QString&, const QString&)>
fixtureOpener(QStringList missing = {})
{
    return [missing = std::move(missing)](const QString& type, const QString& name) {
        const QStringList texts = chapterTexts();
        bool ok = false;
        const int n = name.mid(5).toInt(&ok);
        if (type.compare(QLatin1String("rtf"), Qt::CaseInsensitive) != 0
            || !name.startsWith(QLatin1String("trial"), Qt::CaseInsensitive) || !ok || n < 1
            || n > texts.size() || missing.contains(name, Qt::CaseInsensitive))
            throw qunut::Error(QStringLiteral("Resource %1 not found").arg(name));
        return qunut::content::StoredItem(deflate(rtfDocument({texts[n - 1]})), 1025);
    };
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace fixtures
