// libFuzzer entry for the RTF reader: any input must end in a sound document or the load
// failure, never a crash, a hang or a document that breaks its own invariants.
#include "core/Error.h"
#include "reader/rtf/RtfReader.h"
#include "reader/rtf/TextFind.h"

#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void checkDocument(const qunut::rtf::RichDocument& doc)
{
    check(!doc.paragraphs.empty());
    qsizetype at = 0;
    for (size_t i = 0; i < doc.paragraphs.size(); ++i) {
        const qunut::rtf::Paragraph& p = doc.paragraphs[i];
        if (i > 0) {
            check(doc.plainText.mid(at, 2) == QLatin1String("\r\n"));
            at += 2;
        }
        check(QStringView(doc.plainText).mid(at, p.text.size()) == p.text);
        at += p.text.size();
        check(!p.runs.empty());
        int covered = 0;
        for (const qunut::rtf::Run& r : p.runs) {
            check(r.start == covered && r.length >= 0);
            covered += r.length;
        }
        check(covered == p.text.size());
    }
    check(at == doc.plainText.size());

    // A piece of the text is found no later than where it was taken from (its leading tatweels
    // are not part of a hit); a piece of tatweels alone finds nothing.
    const QString& text = doc.plainText;
    if (text.size() >= 4) {
        const int from = int(text.size() / 2);
        const QString needle = text.mid(from, 3);
        const int end = from + int(needle.size());
        int first = from;
        while (first < end && text[first] == QChar(0x0640))
            ++first;
        const qunut::rtf::Match m = qunut::rtf::findText(text, needle, 0, int(text.size()));
        if (first == end)
            check(m.start < 0);
        else
            check(m.start >= 0 && m.start <= first && m.start + m.length <= text.size());
    }
}

void readOne(QByteArrayView data)
{
    try {
        checkDocument(qunut::rtf::readRtf(data));
    } catch (const qunut::Error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        checkDocument(qunut::rtf::readDocument(input));
    } catch (const qunut::Error&) {
    }
    // Bytes that do not start as RTF still reach the reader behind a header of their own.
    if (!qunut::rtf::looksLikeRtf(input))
        readOne(QByteArray("{\\rtf1 ") + input.toByteArray());
    return 0;
}
