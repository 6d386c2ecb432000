#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace qunut::content {

// Gives the bytes of a stored item by stored type and name; throws qunut::Error when missing.
using ItemBytesOpener = std::function<QByteArray(const QString& type, const QString& name)>;

// The items compiled into this executable.
ItemBytesOpener storedItemBytesOpener();
// Loose files <dir>/<TYPE>/<NAME> (chapters as their deflated streams), so a copy of the
// content can be checked before it is packed, or damaged on purpose.
ItemBytesOpener directoryItemBytesOpener(const QString& dir);

struct CheckReport {
    QStringList lines; // one per problem, "TYPE/NAME: problem"; "TYPE/NAME: ok" otherwise
    int itemsChecked = 0;
    int problems = 0;
    QString summary() const; // "N items checked, M problems"
};

// Every rule of the catalogue that can be checked on the bytes of each item.
CheckReport checkContent(const ItemBytesOpener& load);

// The rules for one item; each returned string is one problem.
QStringList checkChapter(int number, const QByteArray& stream);
QStringList checkPage(int number, const QByteArray& page);
QStringList checkPicture(QStringView window, const QByteArray& jpeg);
QStringList checkIcon(const QByteArray& ico);
QStringList checkFont(const QByteArray& font);
QStringList checkTitles();

} // namespace qunut::content
