#include "reader/rtf/RichTextModel.h"

#include "reader/rtf/RtfReader.h"
#include "reader/rtf/TextFind.h"
#include "toolkit/Error.h"

#include <QFile>

#include <algorithm>

namespace qunut::rtf {

void RichTextModel::loadFromFile(const QString& path)
{
    QByteArray data;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Cannot open file %1").arg(path));
        // Read no more than one byte past the limit: a larger file fails without being held.
        data = file.read(kMaxInputSize + 1);
        if (file.error() != QFileDevice::NoError)
            throw Error(QStringLiteral("Failed to Load Stream"));
    }
    setDocument(readDocument(data));
}

void RichTextModel::setDocument(RichDocument document)
{
    document_ = std::move(document);
    selStart_ = 0;
    selLength_ = 0;
    ++revision_;
}

int RichTextModel::findText(const QString& needle, int start, int length, int* matchLength) const
{
    const long long end = std::clamp<long long>(static_cast<long long>(start) + length, 0, textLength());
    const Match m = rtf::findText(text(), needle, start, int(end));
    if (matchLength)
        *matchLength = m.start < 0 ? 0 : m.length;
    return m.start;
}

void RichTextModel::setSelStart(int position)
{
    selStart_ = std::clamp(position, 0, textLength());
    selLength_ = 0;
}

void RichTextModel::setSelLength(int count)
{
    selLength_ = std::clamp(count, 0, textLength() - selStart_);
}

} // namespace qunut::rtf
