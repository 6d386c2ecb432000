#include "reader/rtf/RichDocument.h"

#include <algorithm>

namespace qunut::rtf {

int RichDocument::paragraphLength(int index) const
{
    if (starts_.isEmpty())
        return 0;
    const int end = index + 1 < int(starts_.size()) ? starts_[index + 1] - 2 : int(text_.size());
    return end - starts_[index];
}

ParagraphFormat RichDocument::paragraphFormat(int index) const
{
    const auto it = std::upper_bound(paragraphSpans_.begin(), paragraphSpans_.end(), index,
                                     [](int i, const ParagraphSpan& s) { return i < s.first; });
    return it == paragraphSpans_.begin() ? ParagraphFormat {} : std::prev(it)->format;
}

int RichDocument::charSpanAt(int position) const
{
    const auto it = std::upper_bound(charSpans_.begin(), charSpans_.end(), position,
                                     [](int p, const CharSpan& s) { return p < s.at; });
    return int(it - charSpans_.begin()) - 1;
}

Paragraph RichDocument::paragraph(int index) const
{
    Paragraph p;
    static_cast<ParagraphFormat&>(p) = paragraphFormat(index);
    const int start = paragraphStart(index);
    const int length = paragraphLength(index);
    const int end = start + length;
    p.text = text_.mid(start, length);
    int k = charSpanAt(start);
    auto formatOf = [this](int span) {
        return span < 0 ? CharFormat {} : charFormats_[size_t(charSpans_[span].format)];
    };
    if (length == 0) {
        p.runs.push_back(Run {0, 0, formatOf(k)});
        return p;
    }
    // Spans that start inside the paragraph each hold at least one of its characters.
    for (int from = start; from < end; ++k) {
        const int next = k + 1 < int(charSpans_.size()) ? std::min(int(charSpans_[k + 1].at), end) : end;
        p.runs.push_back(Run {from - start, next - from, formatOf(k)});
        from = next;
    }
    return p;
}

void RichDocument::setFormatAt(int position, const CharFormat& format)
{
    if (charSpans_.isEmpty()) {
        if (format == CharFormat {})
            return; // the default throughout so far
        if (position > 0) {
            charFormats_.emplace_back();
            charSpans_.append(CharSpan {0, qint32(charFormats_.size() - 1)});
        }
    } else {
        if (charFormats_[size_t(charSpans_.back().format)] == format)
            return;
        if (charSpans_.back().at == position) {
            // The last span holds no character yet: it gives way.
            charSpans_.removeLast();
            if (charSpans_.isEmpty() ? format == CharFormat {}
                                     : charFormats_[size_t(charSpans_.back().format)] == format)
                return;
        }
    }
    if (charFormats_.empty() || !(charFormats_.back() == format))
        charFormats_.push_back(format);
    charSpans_.append(CharSpan {position, qint32(charFormats_.size() - 1)});
}

bool RichDocument::replaceCharacters(const QString& sameLength)
{
    if (sameLength.size() != text_.size())
        return false;
    text_ = sameLength;
    return true;
}

void RichDocument::append(const Paragraph& paragraph)
{
    if (!starts_.isEmpty())
        text_ += QLatin1String("\r\n");
    const int start = int(text_.size());
    const int index = int(starts_.size());
    starts_.append(start);
    text_ += paragraph.text;
    const ParagraphFormat& format = paragraph;
    if (paragraphFormat(index) != format)
        paragraphSpans_.push_back(ParagraphSpan {index, format});

    if (paragraph.runs.empty()) {
        setFormatAt(start, CharFormat {});
        return;
    }
    // The paragraph's runs: the span in force at its start, and those after it.
    qsizetype base = 0;
    const qint64 size = paragraph.text.size();
    qint64 covered = 0;
    bool any = false;
    for (const Run& run : paragraph.runs) {
        const qint64 from = std::clamp<qint64>(run.start, covered, size);
        const qint64 to = std::clamp<qint64>(qint64(run.start) + run.length, from, size);
        if (to <= from)
            continue;
        // Characters before the first run take its format; those between runs, the format of
        // the run before.
        if (!any) {
            setFormatAt(start, run.format);
            base = charSpans_.size();
        } else if (1 + charSpans_.size() - base < MaxRunsPerParagraph) {
            setFormatAt(start + int(from), run.format);
        }
        any = true;
        covered = to;
    }
    if (!any)
        setFormatAt(start, paragraph.runs.front().format);
}

} // namespace qunut::rtf
