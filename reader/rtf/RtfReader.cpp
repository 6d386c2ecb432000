#include "reader/rtf/RtfReader.h"

#include "reader/rtf/CodePages.h"
#include "reader/rtf/Keywords.h"
#include "toolkit/Error.h"

#include <QStringDecoder>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qunut::rtf {

namespace {

const QString kLoadFailure = QStringLiteral("Failed to Load Stream");

[[noreturn]] void fail()
{
    throw Error(kLoadFailure);
}

// Character properties as the group holds them. The associated (right-to-left) properties are
// unset (-1 / 0) until \af, \afs, \ab or \ai names them.
struct CharState {
    int font = 0;
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool rtl = false;
    int color = 0;
    int assocFont = -1;
    int assocHalfPoints = 0;
    std::int8_t assocBold = -1;
    std::int8_t assocItalic = -1;

    friend bool operator==(const CharState&, const CharState&) = default;
};

struct ParaState {
    Align align = Align::Left;
    bool rtl = false;
    int firstIndent = 0;
    int leftIndent = 0;
    int rightIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    int lineSpacing = 0;
};

enum class Dest : std::uint8_t {
    Body,        // document text
    FontTable,
    ColorTable,
    Container,   // text dropped, but a nested \result or \ud brings text back
};

struct Group {
    CharState ch;
    ParaState para;
    int uc = 1;
    Dest dest = Dest::Body;
};

// The format a run is made of: the properties in force for its characters. Under \rtlch the
// associated properties apply where they are set, as a word processor shows right-to-left runs.
struct RunKey {
    int font = 0;
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool rtl = false;
    int color = 0;

    friend bool operator==(const RunKey&, const RunKey&) = default;
};

struct PendingRun {
    int start = 0;
    int length = 0;
    RunKey key;
};

struct PendingParagraph {
    int start = 0;
    int length = 0;
    std::vector<PendingRun> runs;
    ParaState para;
};

struct FontEntry {
    QByteArray nameBytes;
    QString name;
    int charset = 0;
    int cpg = 0;
    bool named = false;
};

struct ColorEntry {
    bool automatic = true;
    int red = 0;
    int green = 0;
    int blue = 0;
};

constexpr char16_t kReplacement = 0xFFFD;

inline int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline bool isLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

class Reader {
public:
    explicit Reader(QByteArrayView data)
        : p_(reinterpret_cast<const unsigned char*>(data.data())), end_(p_ + data.size())
    {
        // No construct yields more UTF-16 units than the bytes it is written with (a \'hh is
        // four bytes for one unit, \par four for two), so the text fits in the input's size;
        // put() still grows the buffer should that ever not hold.
        growText(data.size() + 16);
        groups_.reserve(32);
    }

    RichDocument run();

private:
    // --- input ---
    void parse();
    void controlWord();
    void controlSymbol(unsigned char c);
    void hexByte();
    void skipGroup();
    void openGroup();
    void closeGroup();

    // --- state ---
    Group& top() { return groups_.back(); }
    void handleWord(Kw kw, std::string_view word, bool hasParam, int param);
    void enterDestination(Kw kw);
    void charChanged() { formatDirty_ = true; }

    // --- text ---
    void textByte(unsigned char b);
    void byteInBody(unsigned char b);
    void emitChar(char16_t c);
    void put(char16_t c);
    void unicode(int value);
    void flushBytes();
    void flushSurrogate();
    void updateFormat();
    void endParagraph();
    void endRow();
    bool consumeFallback();

    // --- tables ---
    void fontTableText(unsigned char b);
    void finishFontEntry();
    void colorTableText(unsigned char b);
    int codePageOfFont(int font) const;
    CharFormat toFormat(const RunKey& key) const;

    const unsigned char* p_;
    const unsigned char* end_;
    std::vector<Group> groups_;
    bool done_ = false;
    bool ignorable_ = false;     // \* seen: the next destination word is optional
    int fallback_ = 0;           // \uc characters still to skip after \u
    char16_t pendingHigh_ = 0;   // a high surrogate waiting for its low half

    int ansiPage_ = 1252;
    int defaultFont_ = 0;
    std::unordered_map<int, FontEntry> fonts_;
    int fontEntry_ = -1;
    FontEntry* fontEntryData_ = nullptr;   // map nodes stay put, so the pointer stays valid
    int fontEntryDepth_ = 0;     // group depth at which the font entry in progress started
    std::vector<ColorEntry> colors_;
    ColorEntry color_;

    // The document's text, written in place: out_ holds cap_ units, len_ of them in use.
    QString out_;
    char16_t* buf_ = nullptr;
    qsizetype len_ = 0;
    qsizetype cap_ = 0;
    void growText(qsizetype capacity)
    {
        out_.resize(capacity);
        buf_ = reinterpret_cast<char16_t*>(out_.data());
        cap_ = capacity;
    }
    int textSize() const { return int(len_); }
    void fastBody();
    bool canRunFast()
    {
        if (top().dest != Dest::Body || fallback_ != 0 || pendingHigh_ != 0)
            return false;
        if (formatDirty_)
            updateFormat();
        return !page_->multiByte() && bytes_.empty();
    }
    std::vector<PendingParagraph> paragraphs_;
    PendingParagraph paragraph_;
    bool formatDirty_ = true;
    bool lastWasCell_ = false;
    const CodePage* page_ = nullptr;
    int pageFont_ = INT_MIN;     // the font page_ was found for; INT_MIN: look it up again
    std::string bytes_;          // multi-byte code page bytes awaiting decoding
    std::unordered_map<int, QStringDecoder> decoders_;
    RichDocument doc_;
};

RichDocument Reader::run()
{
    // "{\rtf" was checked by the caller; the opening brace starts the top-level group.
    groups_.push_back(Group{});
    ++p_;
    parse();
    flushBytes();
    flushSurrogate();
    // The text after the last \par is the last paragraph (empty when the document ends with
    // \par): each \par gives CR LF, as the rich edit control's text does.
    endParagraph();
    len_ -= 2;
    out_.resize(len_);
    out_.squeeze();
    const QString all = std::move(out_);
    doc_.paragraphs.reserve(paragraphs_.size());
    for (const PendingParagraph& pp : paragraphs_) {
        Paragraph& para = doc_.paragraphs.emplace_back();
        para.text = all.mid(pp.start, pp.length);
        para.runs.reserve(pp.runs.size());
        for (const PendingRun& r : pp.runs)
            para.runs.push_back(Run{r.start, r.length, toFormat(r.key)});
        para.align = pp.para.align;
        para.rtl = pp.para.rtl;
        para.firstIndent = pp.para.firstIndent;
        para.leftIndent = pp.para.leftIndent;
        para.rightIndent = pp.para.rightIndent;
        para.spaceBefore = pp.para.spaceBefore;
        para.spaceAfter = pp.para.spaceAfter;
        para.lineSpacing = pp.para.lineSpacing;
    }
    doc_.plainText = all;
    return std::move(doc_);
}

void Reader::parse()
{
    while (p_ < end_ && !done_) {
        const unsigned char c = *p_++;
        switch (c) {
        case '{':
            openGroup();
            break;
        case '}':
            closeGroup();
            break;
        case '\\':
            if (p_ >= end_)
                return;
            if (isLetter(*p_)) {
                controlWord();
            } else if (*p_ == '\'' && canRunFast()) {
                --p_;
                fastBody();
            } else {
                controlSymbol(*p_++);
            }
            break;
        case '\r':
        case '\n':
            break;
        default:
            if (c >= 0x20 && canRunFast()) {
                --p_;
                fastBody();
            } else {
                textByte(c);
            }
            break;
        }
    }
}

void Reader::openGroup()
{
    flushBytes();
    fallback_ = 0;
    ignorable_ = false;
    if (int(groups_.size()) >= kMaxGroupDepth)
        fail();
    groups_.push_back(groups_.back());
}

void Reader::closeGroup()
{
    flushBytes();
    fallback_ = 0;
    ignorable_ = false;
    if (fontEntryData_ && int(groups_.size()) <= fontEntryDepth_)
        finishFontEntry();
    if (groups_.size() == 1) {
        // The document's closing brace: whatever follows it is not part of the document.
        done_ = true;
        return;
    }
    const CharState before = groups_.back().ch;
    groups_.pop_back();
    if (!(groups_.back().ch == before))
        charChanged();
}

// Steps over the rest of the current group (its opening brace already read) and closes it.
void Reader::skipGroup()
{
    flushBytes();
    fallback_ = 0;
    ignorable_ = false;
    int depth = 1;
    const int base = int(groups_.size());
    while (p_ < end_) {
        const unsigned char c = *p_++;
        if (c == '{') {
            if (base + depth >= kMaxGroupDepth)
                fail();
            ++depth;
        } else if (c == '}') {
            if (--depth == 0) {
                closeGroup();
                return;
            }
        } else if (c == '\\' && p_ < end_) {
            if (!isLetter(*p_)) {
                ++p_;   // \{ \} \\ and the like stand for themselves
                continue;
            }
            // Only \bin matters here: its payload may hold braces.
            const unsigned char* w = p_;
            while (p_ < end_ && isLetter(*p_)) {
                if (p_ - w >= kMaxControlWordLength)
                    fail();
                ++p_;
            }
            const std::string_view word(reinterpret_cast<const char*>(w), size_t(p_ - w));
            bool negative = false;
            if (p_ < end_ && *p_ == '-' && p_ + 1 < end_ && isDigit(p_[1])) {
                negative = true;
                ++p_;
            }
            long long value = 0;
            int digits = 0;
            while (p_ < end_ && isDigit(*p_)) {
                if (++digits > kMaxParameterDigits)
                    fail();
                value = value * 10 + (*p_++ - '0');
            }
            if (p_ < end_ && *p_ == ' ')
                ++p_;
            if (word == "bin" && !negative && value > 0)
                p_ += std::min<long long>(value, end_ - p_);
        }
    }
    // An unterminated skipped group runs to the end of the input: the document ends there.
    done_ = true;
}

void Reader::controlWord()
{
    const unsigned char* w = p_;
    while (p_ < end_ && isLetter(*p_)) {
        if (p_ - w >= kMaxControlWordLength)
            fail();
        ++p_;
    }
    const std::string_view word(reinterpret_cast<const char*>(w), size_t(p_ - w));
    bool hasParam = false;
    bool negative = false;
    if (p_ < end_ && *p_ == '-' && p_ + 1 < end_ && isDigit(p_[1])) {
        negative = true;
        ++p_;
    }
    long long value = 0;
    int digits = 0;
    while (p_ < end_ && isDigit(*p_)) {
        if (++digits > kMaxParameterDigits)
            fail();
        value = value * 10 + (*p_++ - '0');
        hasParam = true;
    }
    if (p_ < end_ && *p_ == ' ')
        ++p_;
    if (negative)
        value = -value;
    const int param = int(std::clamp<long long>(value, INT32_MIN, INT32_MAX));

    const Kw kw = lookupKeyword(word);
    if (kw != Kw::U)
        flushBytes();
    if (kw == Kw::Bin) {
        // The payload is data, never text, wherever it stands.
        if (hasParam && param > 0)
            p_ += std::min<long long>(param, end_ - p_);
        if (fallback_ > 0)
            --fallback_;
        ignorable_ = false;
        return;
    }
    if (consumeFallback()) {
        ignorable_ = false;
        return;
    }
    handleWord(kw, word, hasParam, param);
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
    if (c == '\'') {
        hexByte();
        return;
    }
    flushBytes();
    if (c == '*') {
        ignorable_ = true;
        return;
    }
    if (consumeFallback())
        return;
    if (top().dest == Dest::FontTable || top().dest == Dest::ColorTable) {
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

void Reader::hexByte()
{
    int value = 0;
    int digits = 0;
    while (digits < 2 && p_ < end_) {
        const int h = hexValue(*p_);
        if (h < 0)
            break;
        value = value * 16 + h;
        ++p_;
        ++digits;
    }
    ignorable_ = false;
    if (digits == 0)
        return;
    if (consumeFallback())
        return;
    switch (top().dest) {
    case Dest::Body:
        byteInBody(static_cast<unsigned char>(value));
        break;
    case Dest::FontTable:
        fontTableText(static_cast<unsigned char>(value));
        break;
    default:
        break;
    }
}

// Body text in a single-byte page: plain characters and \'hh escapes, the bulk of a chapter,
// copied in one tight loop. Stops at anything else and leaves it to the general path.
void Reader::fastBody()
{
    const unsigned char* p = p_;
    // Every step reads at least one byte and writes at most one unit.
    if (cap_ - len_ < end_ - p)
        growText(len_ + (end_ - p) + 16);
    char16_t* out = buf_ + len_;
    char16_t* const first = out;
    const CodePage& page = *page_;
    while (p < end_) {
        const unsigned char c = *p;
        if (c >= 0x20 && c != '\\' && c != '{' && c != '}') {
            *out++ = page.map(c);
            ++p;
        } else if (c == '\\' && end_ - p >= 4 && p[1] == '\'') {
            const int hi = hexValue(p[2]);
            const int lo = hexValue(p[3]);
            if (hi < 0 || lo < 0)
                break;
            *out++ = page.map(static_cast<unsigned char>(hi * 16 + lo));
            p += 4;
        } else if (c == '\r' || c == '\n') {
            ++p;
        } else {
            break;
        }
    }
    const qsizetype written = out - first;
    if (written > 0) {
        len_ += written;
        paragraph_.runs.back().length += int(written);
        lastWasCell_ = false;
        ignorable_ = false;
    }
    if (p == p_) {
        // Nothing this loop takes (a truncated escape): let the general path have it.
        ++p_;
        if (*(p_ - 1) == '\\' && p_ < end_)
            controlSymbol(*p_++);
        else
            textByte(*(p_ - 1));
        return;
    }
    p_ = p;
}

void Reader::textByte(unsigned char b)
{
    ignorable_ = false;
    if (consumeFallback())
        return;
    switch (top().dest) {
    case Dest::Body:
        if (b >= 0x20 || b == 0x09 || !bytes_.empty())
            byteInBody(b);
        break;
    case Dest::FontTable:
        fontTableText(b);
        break;
    case Dest::ColorTable:
        colorTableText(b);
        break;
    case Dest::Container:
        break;
    }
}

void Reader::byteInBody(unsigned char b)
{
    if (formatDirty_)
        updateFormat();
    if (!page_->multiByte() && pendingHigh_ == 0 && b >= 0x20) {
        // The common case: one character of a single-byte page.
        if (len_ == cap_)
            growText(cap_ * 2);
        buf_[len_++] = page_->map(b);
        ++paragraph_.runs.back().length;
        lastWasCell_ = false;
        return;
    }
    if (page_->multiByte()) {
        if (b >= 0x80 || !bytes_.empty()) {
            bytes_.push_back(char(b));
            return;
        }
    }
    if (b < 0x80) {
        if (b >= 0x20 || b == 0x09)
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
                 .emplace(number, QStringDecoder(page_->decoderName().constData(),
                                                 QStringConverter::Flag::Stateless))
                 .first;
    }
    const QString s = it->second.decode(QByteArrayView(bytes_.data(), qsizetype(bytes_.size())));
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
        put(kReplacement);
    }
}

void Reader::emitChar(char16_t c)
{
    flushSurrogate();
    put(c);
    lastWasCell_ = false;
}

void Reader::put(char16_t c)
{
    if (formatDirty_)
        updateFormat();
    if (len_ == cap_)
        growText(cap_ * 2);
    buf_[len_++] = c;
    ++paragraph_.runs.back().length;
}

void Reader::unicode(int value)
{
    long long v = value;
    if (v < 0)
        v += 65536;
    if (v < 0 || v > 0x10FFFF) {
        emitChar(kReplacement);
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
            put(kReplacement);
        }
        return;
    }
    if (u < 0x20 && u != 0x09 && u != 0x0B)
        return;
    emitChar(u);
}

void Reader::updateFormat()
{
    formatDirty_ = false;
    const CharState& ch = top().ch;
    RunKey key;
    key.font = ch.font;
    key.halfPoints = ch.halfPoints;
    key.bold = ch.bold;
    key.italic = ch.italic;
    key.underline = ch.underline;
    key.rtl = ch.rtl;
    key.color = ch.color;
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
    if (key.font != pageFont_) {
        const CodePage* page = &CodePage::get(codePageOfFont(key.font));
        if (page != page_) {
            flushBytes();
            page_ = page;
        }
        pageFont_ = key.font;
    }
    std::vector<PendingRun>& runs = paragraph_.runs;
    if (!runs.empty() && runs.back().key == key)
        return;
    if (!runs.empty() && runs.back().length == 0) {
        runs.pop_back();
        if (!runs.empty() && runs.back().key == key)
            return;
    }
    const int offset = textSize() - paragraph_.start;
    runs.push_back(PendingRun{offset, 0, key});
}

void Reader::endParagraph()
{
    flushSurrogate();
    // An empty paragraph keeps one empty run: the format of its paragraph mark.
    updateFormat();
    std::vector<PendingRun>& runs = paragraph_.runs;
    if (runs.size() > 1 && runs.back().length == 0)
        runs.pop_back();
    paragraph_.length = textSize() - paragraph_.start;
    paragraph_.para = top().para;
    paragraphs_.push_back(std::move(paragraph_));
    if (len_ + 2 > cap_)
        growText(cap_ * 2 + 2);
    buf_[len_++] = u'\r';
    buf_[len_++] = u'\n';
    paragraph_ = PendingParagraph{};
    paragraph_.start = textSize();
    formatDirty_ = true;
    lastWasCell_ = false;
}

void Reader::endRow()
{
    // Cells are separated by a tab; the tab after a row's last cell would only trail the line.
    if (lastWasCell_ && textSize() > paragraph_.start) {
        --len_;
        --paragraph_.runs.back().length;
    }
    endParagraph();
}

int Reader::codePageOfFont(int font) const
{
    const auto it = fonts_.find(font);
    if (it == fonts_.end())
        return ansiPage_;
    if (it->second.cpg > 0)
        return it->second.cpg;
    return CodePage::forCharset(it->second.charset, ansiPage_);
}

CharFormat Reader::toFormat(const RunKey& key) const
{
    CharFormat f;
    const auto it = fonts_.find(key.font);
    if (it != fonts_.end()) {
        f.fontName = it->second.name;
        f.fontCharset = it->second.charset;
    }
    f.halfPoints = key.halfPoints;
    f.bold = key.bold;
    f.italic = key.italic;
    f.underline = key.underline;
    f.rtl = key.rtl;
    if (key.color > 0 && size_t(key.color) < colors_.size() && !colors_[size_t(key.color)].automatic) {
        const ColorEntry& c = colors_[size_t(key.color)];
        f.hasColor = true;
        f.color = 0xFF000000u | (Rgb(c.red) << 16) | (Rgb(c.green) << 8) | Rgb(c.blue);
    }
    return f;
}

void Reader::fontTableText(unsigned char b)
{
    if (b == ';') {
        finishFontEntry();
        return;
    }
    if (fontEntryData_ && !fontEntryData_->named && b >= 0x20)
        fontEntryData_->nameBytes.append(char(b));
}

void Reader::finishFontEntry()
{
    if (!fontEntryData_)
        return;
    FontEntry& e = *fontEntryData_;
    if (!e.named) {
        e.named = true;
        const CodePage& page = CodePage::get(e.cpg > 0 ? e.cpg : CodePage::forCharset(e.charset, ansiPage_));
        if (page.multiByte()) {
            e.name = QStringDecoder(page.decoderName().constData()).decode(e.nameBytes);
        } else {
            e.name.reserve(e.nameBytes.size());
            for (char c : std::as_const(e.nameBytes))
                e.name.append(QChar(page.map(static_cast<unsigned char>(c))));
        }
        e.name = e.name.trimmed();
        e.nameBytes.clear();
    }
    fontEntry_ = -1;
    fontEntryData_ = nullptr;
}

void Reader::colorTableText(unsigned char b)
{
    if (b == ';') {
        colors_.push_back(color_);
        color_ = ColorEntry{};
    }
}

void Reader::enterDestination(Kw kw)
{
    Group& g = top();
    switch (kw) {
    case Kw::FontTable:
        g.dest = Dest::FontTable;
        fontEntry_ = -1;
        fontEntryData_ = nullptr;
        break;
    case Kw::ColorTable:
        g.dest = Dest::ColorTable;
        colors_.clear();
        color_ = ColorEntry{};
        break;
    case Kw::Container:
        g.dest = Dest::Container;
        break;
    case Kw::Result:
    case Kw::Ud:
        if (g.dest == Dest::Container)
            g.dest = Dest::Body;
        break;
    case Kw::FieldResult:
    case Kw::VisibleDest:
        break;
    default:
        skipGroup();
        break;
    }
}

void Reader::handleWord(Kw kw, std::string_view word, bool hasParam, int param)
{
    (void)word;
    const bool ignorable = ignorable_;
    ignorable_ = false;
    Group& g = top();
    const bool topLevel = groups_.size() == 1;

    switch (kw) {
    case Kw::FontTable:
    case Kw::ColorTable:
    case Kw::SkipDest:
    case Kw::Container:
    case Kw::Result:
    case Kw::Ud:
    case Kw::FieldResult:
    case Kw::VisibleDest:
        // A destination word at the document's own level cannot start a destination group.
        if (!topLevel)
            enterDestination(kw);
        return;
    case Kw::Unknown:
        if (ignorable && !topLevel)
            skipGroup();
        return;
    case Kw::U:
        // The fallback is skipped in every destination; only body text keeps the character.
        if (hasParam) {
            if (g.dest == Dest::Body)
                unicode(param);
            fallback_ = g.uc;
        }
        return;
    default:
        break;
    }

    // Font and colour tables take their own words; character words there are attributes.
    if (g.dest == Dest::FontTable) {
        switch (kw) {
        case Kw::F:
            finishFontEntry();
            fontEntry_ = param;
            fontEntryDepth_ = int(groups_.size());
            fontEntryData_ = &(fonts_[param] = FontEntry{});
            pageFont_ = INT_MIN;
            break;
        case Kw::FontCharset:
            if (fontEntryData_)
                fontEntryData_->charset = param;
            break;
        case Kw::FontCpg:
            if (fontEntryData_ && param > 0 && param < 65536)
                fontEntryData_->cpg = param;
            break;
        default:
            break;
        }
        return;
    }
    if (g.dest == Dest::ColorTable) {
        const int v = std::clamp(param, 0, 255);
        switch (kw) {
        case Kw::Red:
            color_.red = v;
            color_.automatic = false;
            break;
        case Kw::Green:
            color_.green = v;
            color_.automatic = false;
            break;
        case Kw::Blue:
            color_.blue = v;
            color_.automatic = false;
            break;
        default:
            break;
        }
        return;
    }

    const bool body = g.dest == Dest::Body;
    CharState& ch = g.ch;
    ParaState& para = g.para;
    const bool on = !hasParam || param != 0;
    switch (kw) {
    // document
    case Kw::Ansi:
        ansiPage_ = 1252;
        pageFont_ = INT_MIN;
        break;
    case Kw::Mac:
        ansiPage_ = 10000;
        pageFont_ = INT_MIN;
        break;
    case Kw::Pc:
        ansiPage_ = 437;
        pageFont_ = INT_MIN;
        break;
    case Kw::Pca:
        ansiPage_ = 850;
        pageFont_ = INT_MIN;
        break;
    case Kw::AnsiCpg:
        if (param > 0 && param < 65536)
            ansiPage_ = param;
        pageFont_ = INT_MIN;
        charChanged();
        break;
    case Kw::Deff:
        defaultFont_ = param;
        if (topLevel)
            ch.font = param;
        charChanged();
        break;
    case Kw::Uc:
        g.uc = std::clamp(hasParam ? param : 1, 0, 1 << 20);
        break;
    // character
    case Kw::Plain: {
        const int font = defaultFont_;
        ch = CharState{};
        ch.font = font;
        charChanged();
        break;
    }
    case Kw::F:
        ch.font = param;
        charChanged();
        break;
    case Kw::Fs:
        ch.halfPoints = hasParam && param > 0 ? std::min(param, 3276) : 24;
        charChanged();
        break;
    case Kw::B:
        ch.bold = on;
        charChanged();
        break;
    case Kw::I:
        ch.italic = on;
        charChanged();
        break;
    case Kw::Ul:
        ch.underline = on;
        charChanged();
        break;
    case Kw::UlNone:
        ch.underline = false;
        charChanged();
        break;
    case Kw::Cf:
        ch.color = std::max(param, 0);
        charChanged();
        break;
    case Kw::RtlCh:
        ch.rtl = true;
        charChanged();
        break;
    case Kw::LtrCh:
        ch.rtl = false;
        charChanged();
        break;
    case Kw::Af:
        ch.assocFont = param;
        charChanged();
        break;
    case Kw::Afs:
        ch.assocHalfPoints = hasParam && param > 0 ? std::min(param, 3276) : 24;
        charChanged();
        break;
    case Kw::Ab:
        ch.assocBold = on ? 1 : 0;
        charChanged();
        break;
    case Kw::Ai:
        ch.assocItalic = on ? 1 : 0;
        charChanged();
        break;
    // paragraph
    case Kw::Pard:
        para = ParaState{};
        break;
    case Kw::RtlPar:
        para.rtl = true;
        break;
    case Kw::LtrPar:
        para.rtl = false;
        break;
    case Kw::Qr:
        para.align = Align::Right;
        break;
    case Kw::Ql:
        para.align = Align::Left;
        break;
    case Kw::Qc:
        para.align = Align::Center;
        break;
    case Kw::Qj:
        para.align = Align::Justify;
        break;
    case Kw::Fi:
        para.firstIndent = param;
        break;
    case Kw::Li:
        para.leftIndent = param;
        break;
    case Kw::Ri:
        para.rightIndent = param;
        break;
    case Kw::Sb:
        para.spaceBefore = param;
        break;
    case Kw::Sa:
        para.spaceAfter = param;
        break;
    case Kw::Sl:
        para.lineSpacing = param;
        break;
    // section and page
    case Kw::PaperW:
        if (param > 0)
            doc_.page.paperWidth = param;
        break;
    case Kw::PaperH:
        if (param > 0)
            doc_.page.paperHeight = param;
        break;
    case Kw::MargL:
        doc_.page.marginLeft = std::max(param, 0);
        break;
    case Kw::MargR:
        doc_.page.marginRight = std::max(param, 0);
        break;
    case Kw::MargT:
        doc_.page.marginTop = std::max(param, 0);
        break;
    case Kw::MargB:
        doc_.page.marginBottom = std::max(param, 0);
        break;
    case Kw::RtlSect:
        doc_.page.rtlSection = true;
        break;
    case Kw::LtrSect:
    case Kw::Sectd:
        doc_.page.rtlSection = false;
        break;
    default:
        break;
    }
    if (!body)
        return;
    switch (kw) {
    case Kw::Par:
        endParagraph();
        break;
    case Kw::Row:
        endRow();
        break;
    case Kw::Cell:
        emitChar(u'\t');
        lastWasCell_ = true;
        break;
    case Kw::Line:
        emitChar(0x000B);
        break;
    case Kw::Tab:
        emitChar(0x0009);
        break;
    case Kw::EmDash:
        emitChar(0x2014);
        break;
    case Kw::EnDash:
        emitChar(0x2013);
        break;
    case Kw::Bullet:
        emitChar(0x2022);
        break;
    case Kw::LQuote:
        emitChar(0x2018);
        break;
    case Kw::RQuote:
        emitChar(0x2019);
        break;
    case Kw::LDblQuote:
        emitChar(0x201C);
        break;
    case Kw::RDblQuote:
        emitChar(0x201D);
        break;
    case Kw::EmSpace:
        emitChar(0x2003);
        break;
    case Kw::EnSpace:
        emitChar(0x2002);
        break;
    case Kw::Zwj:
        emitChar(0x200D);
        break;
    case Kw::Zwnj:
        emitChar(0x200C);
        break;
    case Kw::LtrMark:
        emitChar(0x200E);
        break;
    case Kw::RtlMark:
        emitChar(0x200F);
        break;
    default:
        break;
    }
}

} // namespace

bool looksLikeRtf(QByteArrayView data)
{
    return data.startsWith(QByteArrayView("{\\rtf"));
}

RichDocument readRtf(QByteArrayView data)
{
    if (data.size() > kMaxInputSize || !looksLikeRtf(data))
        fail();
    return Reader(data).run();
}

RichDocument readPlainText(QByteArrayView data)
{
    if (data.size() > kMaxInputSize)
        fail();
    const CodePage& page = CodePage::get(1256);
    RichDocument doc;
    std::u16string text;
    text.reserve(size_t(data.size()) + 16);
    qsizetype start = 0;
    auto endParagraph = [&] {
        Paragraph& para = doc.paragraphs.emplace_back();
        para.text = QString(reinterpret_cast<const QChar*>(text.data()) + start,
                            qsizetype(text.size()) - start);
        para.runs.push_back(Run{0, int(para.text.size()), CharFormat{}});
        text.push_back(u'\r');
        text.push_back(u'\n');
        start = qsizetype(text.size());
    };
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const auto* end = p + data.size();
    while (p < end) {
        const unsigned char b = *p++;
        if (b == '\r') {
            if (p < end && *p == '\n')
                ++p;
            endParagraph();
        } else if (b == '\n') {
            endParagraph();
        } else if (b != 0) {
            text.push_back(page.map(b));
        }
    }
    endParagraph();
    text.resize(text.size() - 2);
    doc.plainText = QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
    return doc;
}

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
