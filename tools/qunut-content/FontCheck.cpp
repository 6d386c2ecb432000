#include "ContentCheck.h"

namespace qunut::content {

QStringList checkFont(const QByteArray& d)
{
    if (d.startsWith(QByteArray("\x00\x01\x00\x00", 4)) || d.startsWith("OTTO") || d.startsWith("true"))
        return {};
    return {QStringLiteral("not a TrueType or OpenType font")};
}

} // namespace qunut::content
