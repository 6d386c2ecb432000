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

// rtf: read as RTF, where control characters are dropped; plain text keeps them.
void checkDocument(const qunut::rtf::RichDocument& doc, bool rtf)
{
    const QString& text = doc.text();
    const int count = doc.paragraphCount();
    check(count >= 1);
    qsizetype at = 0;
    for (int i = 0; i < count; ++i) {
        const qunut::rtf::Paragraph p = doc.paragraph(i);
        if (i > 0) {
            check(text.mid(at, 2) == QLatin1String("\r\n"));
            at += 2;
        }
        check(doc.paragraphStart(i) == at && doc.paragraphLength(i) == p.text.size());
        check(QStringView(text).mid(at, p.text.size()) == p.text);
        check(!p.text.contains(QLatin1Char('\r')) && !p.text.contains(QLatin1Char('\n')));
        at += p.text.size();
        check(!p.runs.empty() && int(p.runs.size()) <= qunut::rtf::MaxRunsPerParagraph);
        int covered = 0;
        for (size_t k = 0; k < p.runs.size(); ++k) {
            const qunut::rtf::Run& r = p.runs[k];
            check(r.start == covered && (r.length > 0 || p.runs.size() == 1));
            // Neighbouring runs differ in format.
            check(k == 0 || !(p.runs[k - 1].format == r.format));
            covered += r.length;
        }
        check(covered == p.text.size());
    }
    check(at == text.size());
    // Control characters other than the tab and \line never reach the text of RTF, nor does
    // half of a surrogate pair any text.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        check(!rtf || c >= 0x20 || c == 0x09 || c == 0x0B || c == u'\r' || c == u'\n');
        if (c >= 0xD800 && c <= 0xDBFF)
            check(i + 1 < text.size() && text[i + 1].unicode() >= 0xDC00 && text[i + 1].unicode() <= 0xDFFF);
        if (c >= 0xDC00 && c <= 0xDFFF)
            check(i > 0 && text[i - 1].unicode() >= 0xD800 && text[i - 1].unicode() <= 0xDBFF);
    }

    // A piece of the text is found no later than where it was taken from (its leading tatweels
    // are not part of a hit); a piece of tatweels alone finds nothing.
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
        checkDocument(qunut::rtf::readRtf(data), true);
    } catch (const qunut::Error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    // What a load does: RTF when it reads as RTF, otherwise plain text.
    bool read = false;
    if (qunut::rtf::looksLikeRtf(input)) {
        try {
            checkDocument(qunut::rtf::readRtf(input), true);
            read = true;
        } catch (const qunut::Error&) {
        }
    }
    if (!read) {
        try {
            checkDocument(qunut::rtf::readPlainText(input), false);
        } catch (const qunut::Error&) {
        }
    }
    // Bytes that do not start as RTF still reach the reader behind a header of their own.
    if (!qunut::rtf::looksLikeRtf(input))
        readOne(QByteArray("{\\rtf1 ") + input.toByteArray());
    return 0;
}
