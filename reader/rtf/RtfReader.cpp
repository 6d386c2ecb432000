/*
 * Turns the bytes of an RTF or plain text file into a RichDocument. For RTF, the tokenizer calls
 * back into Reader for each token, and Reader writes UTF-16 into one growing buffer while noting
 * paragraph starts and format changes as positions in it. Three things are held back: undecoded
 * bytes in bytes_, half a surrogate pair in pendingHigh_ and a format change behind formatDirty_.
 * They have to be settled in the right order, or text lands in the wrong place, page or run. Run
 * formats stay as keys until the input has ended.
 */
#include "reader/rtf/RtfReader.h"

#include "core/Error.h"
#include "reader/rtf/ReaderState.h"

#include <algorithm>

namespace qunut::rtf {

namespace detail {

// The tokenizer's limits end here too, so a caller sees one kind of Error whatever went wrong, and
// readDocument can catch it and fall back to plain text.
void fail()
{
    throw Error(QStringLiteral("Failed to Load Stream"));
}

RichDocument Reader::run()
{
    // closeGroup() returns before popping the last entry, so groups_ is never empty while tokens
    // arrive and top() stays valid.
    groups_.push_back(Group {});
    tokens_.run(*this);
    flushBytes();
    flushSurrogate();
    // The text after the last \par is the last paragraph (empty when the document ends with
    // \par): each \par gives CR LF, as the rich edit control's text does.
    endParagraph();
    // endParagraph() has just written a CR LF after the last paragraph; the finished text has them
    // only between paragraphs.
    len_ -= 2;
    out_.resize(len_);
    out_.squeeze();
    doc_.text_ = std::move(out_);
    doc_.starts_.squeeze();
    resolveFormats();
    return std::move(doc_);
}

// The keys become formats against the final font and colour tables; neighbours that come out
// alike are one run.
void Reader::resolveFormats()
{
    struct Hash {
        size_t operator()(const CharFormat& f) const { return qHash(f); }
    };
    std::unordered_map<CharFormat, qint32, Hash> seen;
    // Keys that resolve to formats A, B, A map to 0, 1, 0. Spans with keys 0, 2, 1 at positions 0,
    // 5, 9 then shrink to format 0 at 0 and format 1 at 9.
    std::vector<qint32> formatOfKey(keys_.size());
    std::vector<CharFormat>& formats = doc_.charFormats_;
    for (size_t k = 0; k < keys_.size(); ++k) {
        CharFormat f = toFormat(keys_[k]);
        // The map copies f because it is passed as an lvalue, so f is still whole when it is moved
        // into formats below.
        const auto [it, added] = seen.try_emplace(f, qint32(formats.size()));
        if (added)
            formats.push_back(std::move(f));
        formatOfKey[k] = it->second;
    }
    QList<RichDocument::CharSpan>& out = doc_.charSpans_;
    out.reserve(spans_.size());
    for (const KeySpan& s : std::as_const(spans_)) {
        const qint32 format = formatOfKey[size_t(s.key)];
        if (out.isEmpty() || out.back().format != format)
            out.append(RichDocument::CharSpan {s.at, format});
    }
    spans_ = {};
}

int Reader::keyIndex(const RunKey& key)
{
    const auto [it, added] = keyIndex_.try_emplace(key, int(keys_.size()));
    if (added)
        keys_.push_back(key);
    return it->second;
}

void Reader::openGroup()
{
    // Decoding has to come before the new group exists: a character's bytes never join up across a
    // brace.
    flushBytes();
    fallback_ = 0;
    ignorable_ = false;
    if (int(groups_.size()) >= MaxGroupDepth)
        fail();
    // The new group starts as a copy of the enclosing one, so whatever it changes is undone when
    // it is popped.
    groups_.push_back(groups_.back());
}

void Reader::closeGroup()
{
    // The waiting bytes belong to the closing group; writing them may call updateFormat(), which
    // reads top(), so this must precede the pop.
    flushBytes();
    fallback_ = 0;
    ignorable_ = false;
    if (fontEntryData_ && int(groups_.size()) <= fontEntryDepth_)
        finishFontEntry();
    if (groups_.size() == 1) {
        // The document's closing brace: whatever follows it is not part of the document.
        tokens_.stop();
        return;
    }
    const CharState before = groups_.back().ch;
    groups_.pop_back();
    if (!(groups_.back().ch == before))
        charChanged();
}

void Reader::controlWord(const ControlWord& cw)
{
    const Kw kw = lookupKeyword(cw.word);
    if (kw != Kw::U)
        flushBytes();
    if (kw == Kw::Bin) {
        // Its payload is behind the tokenizer already; it stands for one fallback character.
        if (fallback_ > 0)
            --fallback_;
        ignorable_ = false;
        return;
    }
    if (consumeFallback()) {
        ignorable_ = false;
        return;
    }
    handleWord(kw, cw.hasParam, cw.param);
}

bool Reader::consumeFallback()
{
    if (fallback_ == 0)
        return false;
    --fallback_;
    return true;
}

void Reader::controlSymbol(unsigned char c)
{
    flushBytes();
    if (c == '*') {
        ignorable_ = true;
        return;
    }
    if (consumeFallback())
        return;
    if (top().dest == Dest::FontTable || top().dest == Dest::ColorTable) {
        // textByte() checks the fallback count again, but it is zero by now, so the character is
        // not swallowed.
        if (c == '{' || c == '}' || c == '\\')
            textByte(c);
        return;
    }
    switch (c) {
    case '{':
    case '}':
    case '\\':
        if (top().dest == Dest::Body)
            emitChar(c);
        break;
    case '~':
        if (top().dest == Dest::Body)
            emitChar(0x00A0);
        break;
    case '_':
        if (top().dest == Dest::Body)
            emitChar(0x2011);
        break;
    // A backslash before a raw line end acts as \par. With CR LF only the CR arrives here; the
    // tokenizer skips the LF, so one paragraph ends, not two.
    case '\r':
    case '\n':
        if (top().dest == Dest::Body)
            endParagraph();
        break;
    case '\t':
        if (top().dest == Dest::Body)
            emitChar(0x0009);
        break;
    default:
        // \- (optional hyphen), \| \: and unknown symbols add nothing to the text.
        break;
    }
}

void Reader::hexByte(int value)
{
    ignorable_ = false;
    if (value < 0)
        return;
    if (consumeFallback())
        return;
    switch (top().dest) {
    case Dest::Body: byteInBody(static_cast<unsigned char>(value)); break;
    case Dest::FontTable: fontTableText(static_cast<unsigned char>(value)); break;
    default: break;
    }
}

// Writes straight to the buffer without looking at the destination, fallback count, waiting
// surrogate, formatDirty_ or a multi-byte page. takesTextRun() must therefore have ruled all of
// these out. Space for the longest possible run is made first, since growing may move buf_.
void Reader::textRun(TextRun& run)
{
    if (cap_ - len_ < run.maxLength())
        growText(len_ + run.maxLength() + 16);
    char16_t* out = buf_ + len_;
    const CodePage& page = *page_;
    if (run.forEach([&](unsigned char b) { *out++ = page.map(b); }))
        ignorable_ = false;
    len_ = out - buf_;
}

void Reader::textByte(unsigned char b)
{
    ignorable_ = false;
    if (consumeFallback())
        return;
    switch (top().dest) {
    case Dest::Body:
        // A control byte is dropped unless bytes are already waiting, when it may be part of a
        // multi-byte character.
        if (isKeptCharacter(b) || !bytes_.empty())
            byteInBody(b);
        break;
    case Dest::FontTable: fontTableText(b); break;
    case Dest::ColorTable: colorTableText(b); break;
    case Dest::Container: break;
    }
}

void Reader::byteInBody(unsigned char b)
{
    // This comes first because it may change page_, which decides how b is read.
    if (formatDirty_)
        updateFormat();
    if (!page_->multiByte() && pendingHigh_ == 0 && b >= 0x20) {
        // The common case: one character of a single-byte page.
        if (len_ == cap_)
            growText(cap_ * 2);
        buf_[len_++] = page_->map(b);
        return;
    }
    if (page_->multiByte()) {
        // Once a byte of 0x80 or more waits, lower ones join it, as a trail byte can be in the
        // ASCII range: 0x83 0x41 is decoded as a unit, not as a stray byte and an A.
        if (b >= 0x80 || !bytes_.empty()) {
            bytes_.push_back(char(b));
            return;
        }
    }
    if (b < 0x80) {
        if (isKeptCharacter(b))
            emitChar(b);
        return;
    }
    emitChar(page_->map(b));
}

void Reader::flushBytes()
{
    if (bytes_.empty())
        return;
    const int number = page_->number();
    auto it = decoders_.find(number);
    if (it == decoders_.end()) {
        it = decoders_
                 .emplace(number,
                          QStringDecoder(page_->decoderName().constData(), QStringConverter::Flag::Stateless))
                 .first;
    }
    const QString s = it->second.decode(QByteArrayView(bytes_.data(), qsizetype(bytes_.size())));
    // Cleared before any put(), which can come back here through updateFormat() and would decode
    // the same bytes again.
    bytes_.clear();
    flushSurrogate();
    for (QChar ch : s) {
        const char16_t u = ch.unicode();
        if (u >= 0x20 || u == 0x09)
            put(u);
    }
}

void Reader::flushSurrogate()
{
    if (pendingHigh_ != 0) {
        pendingHigh_ = 0;
        put(Replacement);
    }
}

void Reader::emitChar(char16_t c)
{
    flushSurrogate();
    put(c);
}

void Reader::put(char16_t c)
{
    if (formatDirty_)
        updateFormat();
    if (len_ == cap_)
        growText(cap_ * 2);
    buf_[len_++] = c;
}

// Parameters are often signed 16-bit: -10179 becomes 0xD83D, which is held, and -8704 becomes
// 0xDE00, which completes the pair for U+1F600. The single value 128512 is split into the same two
// units. A half without its partner becomes Replacement.
void Reader::unicode(int value)
{
    long long v = value;
    if (v < 0)
        v += 65536;
    if (v < 0 || v > 0x10FFFF) {
        emitChar(Replacement);
        return;
    }
    if (v > 0xFFFF) {
        flushSurrogate();
        put(char16_t(0xD800 + ((v - 0x10000) >> 10)));
        put(char16_t(0xDC00 + ((v - 0x10000) & 0x3FF)));
        return;
    }
    const char16_t u = char16_t(v);
    if (u >= 0xD800 && u <= 0xDBFF) {
        flushSurrogate();
        pendingHigh_ = u;
        return;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) {
        if (pendingHigh_ != 0) {
            put(pendingHigh_);
            put(u);
            pendingHigh_ = 0;
        } else {
            put(Replacement);
        }
        return;
    }
    if (u < 0x20 && u != 0x09 && u != 0x0B)
        return;
    emitChar(u);
}

void Reader::updateFormat()
{
    // Cleared first so that bytes flushed below go out under the old run instead of re-entering
    // this method.
    formatDirty_ = false;
    const CharState& ch = top().ch;
    RunKey key = ch;
    // In right-to-left text the associated properties win where they are set; -1, or 0 for the
    // size, means unset.
    if (ch.rtl) {
        if (ch.assocFont >= 0)
            key.font = ch.assocFont;
        if (ch.assocHalfPoints > 0)
            key.halfPoints = ch.assocHalfPoints;
        if (ch.assocBold >= 0)
            key.bold = ch.assocBold != 0;
        if (ch.assocItalic >= 0)
            key.italic = ch.assocItalic != 0;
    }
    if (!pageKnown_ || key.font != pageFont_) {
        const CodePage* page = &CodePage::get(codePageOfFont(key.font));
        if (page != page_) {
            // These bytes were gathered under the old page and must be decoded with it. They also
            // move len_, which is why the span position is read later.
            flushBytes();
            page_ = page;
        }
        pageFont_ = key.font;
        pageKnown_ = true;
    }
    const int index = keyIndex(key);
    const qsizetype at = len_;
    if (!spans_.isEmpty()) {
        if (spans_.back().key == index)
            return;
        // With A at 0, B at 5 and five characters written, going back to A removes B and lets A
        // run on.
        if (spans_.back().at == at) {
            // The last run holds no character yet: it gives way.
            if (at > paragraphStart_)
                --paragraphRuns_;
            spans_.removeLast();
            if (!spans_.isEmpty() && spans_.back().key == index)
                return;
        }
    }
    if (at > paragraphStart_) {
        // Past the cap the text keeps the format of the paragraph's last run.
        if (paragraphRuns_ >= MaxRunsPerParagraph)
            return;
        ++paragraphRuns_;
    }
    spans_.append(KeySpan {qint32(at), qint32(index)});
}

void Reader::endParagraph()
{
    flushSurrogate();
    // An empty paragraph keeps the format of its paragraph mark.
    if (len_ == paragraphStart_) {
        formatDirty_ = true;
        updateFormat();
    }
    const ParaState& para = top().para;
    std::vector<RichDocument::ParagraphSpan>& paraSpans = doc_.paragraphSpans_;
    const qint32 index = qint32(doc_.starts_.size());
    // Only changes are stored, and leading default paragraphs get no entry: default, X, X, default
    // gives X at 1 and default at 3.
    if (paraSpans.empty() ? !(para == ParaState {}) : !(paraSpans.back().format == para))
        paraSpans.push_back(RichDocument::ParagraphSpan {index, para});
    doc_.starts_.append(qint32(paragraphStart_));
    if (len_ + 2 > cap_)
        growText(cap_ * 2 + 2);
    buf_[len_++] = u'\r';
    buf_[len_++] = u'\n';
    paragraphStart_ = len_;
    paragraphRuns_ = 1;
    cellTab_ = -1;
    // Makes the next paragraph look at the format again, so a change dropped past the run cap
    // takes effect there.
    formatDirty_ = true;
}

void Reader::cell()
{
    emitChar(u'\t');
    cellTab_ = len_ - 1;
}

void Reader::endRow()
{
    // Cells are separated by a tab; the tab after a row's last cell would only trail the line.
    // Only when it is still the last character written: a surrogate waiting for its other
    // half, or anything else after it, keeps it.
    flushSurrogate();
    if (cellTab_ >= paragraphStart_ && cellTab_ == len_ - 1) {
        // For cells a and b the text is a, tab, b, tab; the last tab at index 3 goes and the line
        // ends after b.
        --len_;
        // Runs that start at the tab or after it now hold nothing.
        while (!spans_.isEmpty() && spans_.back().at >= len_ && spans_.back().at > paragraphStart_) {
            spans_.removeLast();
            --paragraphRuns_;
        }
        formatDirty_ = true;
    }
    endParagraph();
}

} // namespace detail

using detail::fail;

bool looksLikeRtf(QByteArrayView data)
{
    return data.startsWith(QByteArrayView("{\\rtf"));
}

RichDocument readRtf(QByteArrayView data)
{
    if (data.size() > MaxInputSize || !looksLikeRtf(data))
        fail();
    return detail::Reader(data).run();
}

RichDocument readPlainText(QByteArrayView data)
{
    if (data.size() > MaxInputSize)
        fail();
    const CodePage& page = CodePage::get(1256);
    RichDocument doc;
    Paragraph para;
    para.runs.push_back(Run {});
    auto endParagraph = [&] {
        para.runs.front().length = int(para.text.size());
        doc.append(para);
        para.text.resize(0);
    };
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const auto* end = p + data.size();
    while (p < end) {
        const unsigned char b = *p++;
        if (b == '\r') {
            // A CR LF counts once, while CR LF LF ends two paragraphs, the second one empty.
            if (p < end && *p == '\n')
                ++p;
            endParagraph();
        } else if (b == '\n') {
            endParagraph();
        } else if (b != 0) {
            para.text.append(QChar(page.map(b)));
        }
    }
    // Runs even with nothing left over, so empty input still gives one empty paragraph.
    endParagraph();
    return doc;
}

// Input over the size limit fails in both readers, so that Error does reach the caller. Anything
// read before an RTF failure is discarded.
RichDocument readDocument(QByteArrayView data)
{
    if (looksLikeRtf(data)) {
        try {
            return readRtf(data);
        } catch (const Error&) {
            // As the rich edit control does: what does not read as RTF is read again as text.
        }
    }
    return readPlainText(data);
}

} // namespace qunut::rtf
