#pragma once

// The RTF syntax, apart from what the words mean: groups, control words with their parameters,
// control symbols, \'hh escapes and text bytes. The book's reader and the content checker both
// read documents through it, so they cannot disagree on where a token begins or ends.

#include "reader/rtf/Limits.h"

#include <QByteArrayView>

#include <algorithm>
#include <climits>
#include <concepts>
#include <string_view>

namespace qunut::rtf {

namespace detail {
// Throws the load failure, "Failed to Load Stream".
[[noreturn]] void fail();
} // namespace detail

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

// A byte that stands for itself in running text: not a brace, not a backslash, and printable
// (control bytes other than the tab are dropped; raw line ends mean nothing in RTF).
inline bool isPlainTextByte(unsigned char c)
{
    return c >= 0x20 && c != '\\' && c != '{' && c != '}';
}

// Of the characters a document writes as text or as \'hh, the ones that are text: control
// characters are dropped, the tab kept.
inline bool isKeptCharacter(unsigned char c)
{
    return c >= 0x20 || c == 0x09;
}

struct ControlWord {
    std::string_view word;
    bool hasParam = false;
    int param = 0; // clamped to 32 bits
};

// Text written in plain bytes, \'hh escapes and line ends, as one stretch. forEach hands each
// kept character's byte on and stops at the first token that is anything else.
class TextRun {
public:
    TextRun(const unsigned char*& p, const unsigned char* end) : p_(p), end_(end) {}

    // No byte of the run yields more than one character.
    qsizetype maxLength() const { return end_ - p_; }

    // Returns whether anything was taken; nothing is when the run starts with a cut-off escape.
    template <typename Take>
    bool forEach(Take&& take)
    {
        const unsigned char* p = p_;
        while (p < end_) {
            const unsigned char c = *p;
            if (isPlainTextByte(c)) {
                take(c);
                ++p;
            } else if (c == '\\' && end_ - p >= 4 && p[1] == '\'') {
                const int hi = hexValue(p[2]);
                const int lo = hexValue(p[3]);
                if (hi < 0 || lo < 0)
                    break;
                const auto b = static_cast<unsigned char>(hi * 16 + lo);
                if (isKeptCharacter(b))
                    take(b);
                p += 4;
            } else if (c == '\r' || c == '\n') {
                ++p;
            } else {
                break;
            }
        }
        const bool took = p != p_;
        p_ = p;
        return took;
    }

private:
    const unsigned char*& p_;
    const unsigned char* end_;
};

// What the tokenizer hands its tokens to. takesTextRun is asked at each stretch of text: true
// has the stretch come as one TextRun, false byte by byte (textByte, hexByte).
template <typename L>
concept TokenListener = requires(L& l, const ControlWord& word, unsigned char c, int value, TextRun& run)
{
    l.openGroup();
    l.closeGroup();
    l.controlWord(word); // \bin's payload has been stepped over already
    l.controlSymbol(c);  // any symbol but \'
    l.hexByte(value);    // -1 for a \' with no hex digit after it
    l.textByte(c);       // a byte outside braces and backslashes, line ends excepted
    {
        l.takesTextRun()
        } -> std::convertible_to<bool>;
    l.textRun(run);
};

class Tokenizer {
public:
    explicit Tokenizer(QByteArrayView data)
        : p_(reinterpret_cast<const unsigned char*>(data.data())), end_(p_ + data.size())
    {
    }

    // Hands every token to the listener until the input ends or the listener calls stop().
    template <TokenListener L>
    void run(L& listener);

    void stop() { stopped_ = true; }

    // Steps over the rest of the group whose opening brace was the last token, nested groups and
    // \bin payloads included. True when its closing brace was read, false when the input ended
    // first. Fails when the nesting would pass maxDepth.
    bool skipGroup(int maxDepth);

    // Reads a control word whose first letter is at p, with its parameter and the space that
    // ends it. Fails on a word or parameter longer than the limits allow.
    static ControlWord scanControlWord(const unsigned char*& p, const unsigned char* end);

private:
    int hexDigits();
    void controlWord(auto& listener);
    bool textRun(auto& listener, const unsigned char* from);

    const unsigned char* p_;
    const unsigned char* end_;
    bool stopped_ = false;
};

inline ControlWord Tokenizer::scanControlWord(const unsigned char*& p, const unsigned char* end)
{
    const unsigned char* w = p;
    while (p < end && isLetter(*p)) {
        if (p - w >= MaxControlWordLength)
            detail::fail();
        ++p;
    }
    ControlWord cw;
    cw.word = std::string_view(reinterpret_cast<const char*>(w), size_t(p - w));
    bool negative = false;
    if (p < end && *p == '-' && p + 1 < end && isDigit(p[1])) {
        negative = true;
        ++p;
    }
    long long value = 0;
    int digits = 0;
    while (p < end && isDigit(*p)) {
        if (++digits > MaxParameterDigits)
            detail::fail();
        value = value * 10 + (*p++ - '0');
        cw.hasParam = true;
    }
    if (p < end && *p == ' ')
        ++p;
    if (negative)
        value = -value;
    cw.param = int(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
    return cw;
}

// Up to two hex digits after \' ; -1 when there is none.
inline int Tokenizer::hexDigits()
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
    return digits == 0 ? -1 : value;
}

inline void Tokenizer::controlWord(auto& listener)
{
    const ControlWord cw = scanControlWord(p_, end_);
    // The payload is data, never text, wherever it stands.
    if (cw.word == "bin" && cw.hasParam && cw.param > 0)
        p_ += std::min<long long>(cw.param, end_ - p_);
    listener.controlWord(cw);
}

// Offers the text from `from` on as a run; false, with the position left after the token's first
// byte, when the listener took nothing (a cut-off escape).
inline bool Tokenizer::textRun(auto& listener, const unsigned char* from)
{
    const unsigned char* const after = p_;
    p_ = from;
    TextRun run(p_, end_);
    listener.textRun(run);
    if (p_ != from)
        return true;
    p_ = after;
    return false;
}

template <TokenListener L>
void Tokenizer::run(L& listener)
{
    while (p_ < end_ && !stopped_) {
        const unsigned char c = *p_++;
        switch (c) {
        case '{': listener.openGroup(); break;
        case '}': listener.closeGroup(); break;
        case '\\':
            if (p_ >= end_)
                return;
            if (isLetter(*p_)) {
                controlWord(listener);
            } else if (*p_ == '\'') {
                if (listener.takesTextRun() && textRun(listener, p_ - 1))
                    break;
                ++p_;
                listener.hexByte(hexDigits());
            } else {
                listener.controlSymbol(*p_++);
            }
            break;
        case '\r':
        case '\n': break;
        default:
            if (!(isPlainTextByte(c) && listener.takesTextRun() && textRun(listener, p_ - 1)))
                listener.textByte(c);
            break;
        }
    }
}

inline bool Tokenizer::skipGroup(int maxDepth)
{
    int depth = 1;
    while (p_ < end_) {
        const unsigned char c = *p_++;
        if (c == '{') {
            if (depth >= maxDepth)
                detail::fail();
            ++depth;
        } else if (c == '}') {
            if (--depth == 0)
                return true;
        } else if (c == '\\' && p_ < end_) {
            if (!isLetter(*p_)) {
                ++p_; // \{ \} \\ and the like stand for themselves
                continue;
            }
            // Only \bin matters here: its payload may hold braces.
            const ControlWord cw = scanControlWord(p_, end_);
            if (cw.word == "bin" && cw.hasParam && cw.param > 0)
                p_ += std::min<long long>(cw.param, end_ - p_);
        }
    }
    return false;
}

} // namespace qunut::rtf
