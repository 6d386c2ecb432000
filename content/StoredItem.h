#pragma once

#include <QByteArray>
#include <QString>

namespace qunut::content {

// Read access to one stored item. For items compiled into the executable the bytes are the
// executable's own and stay valid for the life of the process; copying or dropping a StoredItem
// frees only this handle. Tests build items from bytes of their own.
class StoredItem {
public:
    StoredItem(QByteArray bytes, int language) : bytes_(std::move(bytes)), language_(language) {}

    const char* data() const { return bytes_.constData(); }
    qint64 size() const { return bytes_.size(); }
    const QByteArray& bytes() const { return bytes_; }
    int language() const { return language_; }

private:
    QByteArray bytes_;
    int language_;
};

// The stored item with this type and name, both matched without regard to case (items are
// stored upper case: "RTF"/"TRIAL1".."TRIAL10", "HTM"/"FIRST1".."FIRST3", "PICTURE"/<window>,
// "ICON"/"MAINICON", "FONT"/"NOTONASKHARABIC-REGULAR" and "-BOLD").
// Throws qunut::Error "Resource %s not found", %s being the name exactly as asked.
StoredItem OpenStoredItem(const QString& type, const QString& name);

} // namespace qunut::content
