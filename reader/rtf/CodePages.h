#pragma once

#include <QByteArrayView>
#include <QString>

#include <array>

namespace qunut::rtf {

// A Windows code page as the reader decodes it. Single-byte pages decode through a table built
// once per process; multi-byte pages (the East Asian DBCS pages and UTF-8) decode byte sequences.
class CodePage {
public:
    int number() const { return number_; }
    bool multiByte() const { return multiByte_; }
    char16_t map(unsigned char byte) const { return table_[byte]; }
    // The decoder's name for multi-byte pages (empty when the page is unknown here).
    const QByteArray& decoderName() const { return name_; }

    // The page for a Windows code page number; unknown numbers fall back to Latin-1.
    static const CodePage& get(int number);
    // The code page of an RTF \fcharset value; 0 (ANSI), 1 (default) and 2 (symbol) give ansiPage.
    static int forCharset(int charset, int ansiPage);

private:
    CodePage() = default;
    int number_ = 0;
    bool multiByte_ = false;
    QByteArray name_;
    std::array<char16_t, 256> table_ {};
};

} // namespace qunut::rtf
