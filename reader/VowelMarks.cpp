#include "reader/VowelMarks.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace qunut {

namespace {

void hideIn(QString& text)
{
    for (QChar& c : text) {
        if (isVowelMark(c.unicode()))
            c = QChar(HiddenVowelMark);
    }
}

} // namespace

rtf::RichDocument withVowelMarksHidden(const rtf::RichDocument& document)
{
    rtf::RichDocument out = document;
    QString text = out.text();
    hideIn(text);
    out.replaceCharacters(text);
    return out;
}

void setVowelMarksHidden(QTextDocument& target, const rtf::RichDocument& original, bool hidden)
{
    QTextCursor cursor(&target);
    cursor.beginEditBlock();
    QTextBlock block = target.begin();
    const QString& text = original.text();
    for (int p = 0; p < original.paragraphCount(); ++p) {
        if (!block.isValid())
            break;
        const int base = block.position();
        const int start = original.paragraphStart(p);
        const int length = std::min(original.paragraphLength(p), block.length() - 1);
        for (int i = 0; i < length; ++i) {
            const QChar c = text[start + i];
            if (!isVowelMark(c.unicode()))
                continue;
            cursor.setPosition(base + i);
            cursor.setPosition(base + i + 1, QTextCursor::KeepAnchor);
            // The format of the character replaced, not of the one before it.
            const QTextCharFormat format = cursor.charFormat();
            cursor.insertText(QString(hidden ? QChar(HiddenVowelMark) : c), format);
        }
        block = block.next();
    }
    cursor.endEditBlock();
}

} // namespace qunut
