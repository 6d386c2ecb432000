#pragma once

// The reader's own state, shared by its source files: RtfReader.cpp (the tokens and the text),
// ControlWords.cpp (character, paragraph and page properties), Destinations.cpp (groups that
// are skipped, the font and colour tables). Not for use outside the reader.

#include "reader/rtf/CodePages.h"
#include "reader/rtf/Keywords.h"
#include "reader/rtf/Limits.h"
#include "reader/rtf/RichDocument.h"
#include "reader/rtf/Tokenizer.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qunut::rtf::detail {

constexpr char16_t Replacement = 0xFFFD;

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

// Character properties as the group holds them: the run's own, and the associated
// (right-to-left) ones, unset (-1 / 0) until \af, \afs, \ab or \ai names them.
struct CharState : RunKey {
    int assocFont = -1;
    int assocHalfPoints = 0;
    std::int8_t assocBold = -1;
    std::int8_t assocItalic = -1;

    friend bool operator==(const CharState&, const CharState&) = default;
};

using ParaState = ParagraphFormat;

struct RunKeyHash {
    size_t operator()(const RunKey& k) const
    {
        size_t h = size_t(unsigned(k.font)) * 0x9E3779B97F4A7C15ull;
        h ^= size_t(unsigned(k.halfPoints)) + 0x7F4A7C15u + (h << 6) + (h >> 2);
        h ^= size_t(unsigned(k.color)) + 0x9E3779B9u + (h << 6) + (h >> 2);
        h ^= size_t(k.bold) | size_t(k.italic) << 1 | size_t(k.underline) << 2 | size_t(k.rtl) << 3;
        return h;
    }
};

enum class Dest : std::uint8_t {
    Body, // document text
    FontTable,
    ColorTable,
    Container, // text dropped, but a nested \result or \ud brings text back
};

struct Group {
    CharState ch;
    ParaState para;
    int uc = 1;
    Dest dest = Dest::Body;
};

// Where a run starts in the document's text, and its format as an index into the keys seen.
struct KeySpan {
    qint32 at;
    qint32 key;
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

// Hidden: nothing outside the library calls it, and -fPIC would otherwise keep its members from
// being inlined into one another.
class [[gnu::visibility("hidden")]] Reader
{
public:
    // The caller checked that data begins "{\rtf"; that brace is the top-level group run() opens.
    explicit Reader(QByteArrayView data) : tokens_(data.sliced(1))
    {
        // No construct yields more UTF-16 units than the bytes it is written with (a \'hh is
        // four bytes for one unit, \par four for two), so the text fits in the input's size;
        // put() still grows the buffer should that ever not hold.
        growText(data.size() + 16);
        groups_.reserve(32);
    }

    RichDocument run();

    // --- the tokens, as the tokenizer hands them on (RtfReader.cpp) ---
    void openGroup();
    void closeGroup();
    void controlWord(const ControlWord& cw);
    void controlSymbol(unsigned char c);
    void hexByte(int value);
    void textByte(unsigned char b);
    // Plain body text in a single-byte page, the bulk of a chapter, is taken a run at a time.
    bool takesTextRun()
    {
        if (top().dest != Dest::Body || fallback_ != 0 || pendingHigh_ != 0)
            return false;
        if (formatDirty_)
            updateFormat();
        return !page_->multiByte() && bytes_.empty();
    }
    void textRun(TextRun & run);

private:
    // --- properties (ControlWords.cpp) ---
    Group& top()
    {
        return groups_.back();
    }
    void handleWord(Kw kw, bool hasParam, int param);
    // The words of one kind each; those returning bool say whether kw is of that kind.
    bool destinationWord(Kw kw, bool ignorable, bool topLevel);
    void unicodeWord(bool hasParam, int param);
    void fontTableWord(Kw kw, int param);
    void colorTableWord(Kw kw, int param);
    bool documentWord(Kw kw, bool hasParam, int param, bool topLevel);
    bool characterWord(Kw kw, bool hasParam, int param);
    bool paragraphWord(Kw kw, int param);
    bool sectionWord(Kw kw, int param);
    bool structureWord(Kw kw);
    void charChanged()
    {
        formatDirty_ = true;
    }

    // --- text (RtfReader.cpp) ---
    void byteInBody(unsigned char b);
    void emitChar(char16_t c);
    void put(char16_t c);
    void unicode(int value);
    void flushBytes();
    void flushSurrogate();
    void updateFormat();
    void endParagraph();
    void endRow();
    void cell();
    bool consumeFallback();
    int keyIndex(const RunKey& key);
    void resolveFormats();

    // --- destinations and tables (Destinations.cpp) ---
    void enterDestination(Kw kw);
    void skipGroup();
    void fontTableText(unsigned char b);
    void finishFontEntry();
    void colorTableText(unsigned char b);
    int codePageOfFont(int font) const;
    CharFormat toFormat(const RunKey& key) const;

    Tokenizer tokens_;
    std::vector<Group> groups_;
    bool ignorable_ = false;   // \* seen: the next destination word is optional
    int fallback_ = 0;         // \uc characters still to skip after \u
    char16_t pendingHigh_ = 0; // a high surrogate waiting for its low half

    int ansiPage_ = 1252;
    int defaultFont_ = 0;
    std::unordered_map<int, FontEntry> fonts_;
    int fontEntry_ = -1;
    FontEntry* fontEntryData_ = nullptr; // map nodes stay put, so the pointer stays valid
    int fontEntryDepth_ = 0;             // group depth at which the font entry in progress started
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
    // Runs over the whole text, each from its start to the next one's; an empty paragraph's
    // run starts where it does. Formats stay keys until the end, when the font and colour
    // tables are complete.
    QList<KeySpan> spans_;
    std::vector<RunKey> keys_;
    std::unordered_map<RunKey, int, RunKeyHash> keyIndex_;
    qsizetype paragraphStart_ = 0;
    int paragraphRuns_ = 1;  // runs of the current paragraph so far, counting the one in force
    qsizetype cellTab_ = -1; // where the tab of the last \cell stands; -1: none
    bool formatDirty_ = true;
    const CodePage* page_ = nullptr;
    int pageFont_ = 0;       // the font page_ was found for, while pageKnown_
    bool pageKnown_ = false; // false: look it up again (any int names a font, INT_MIN too)
    std::string bytes_;      // multi-byte code page bytes awaiting decoding
    std::unordered_map<int, QStringDecoder> decoders_;
    RichDocument doc_;
};

} // namespace qunut::rtf::detail
