#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

namespace qunut::rtf {

// 0xAARRGGBB, the layout of Qt Gui's QRgb, so the reader needs Qt Core only.
using Rgb = quint32;

enum class Align { Left, Right, Center, Justify };

// Character properties of one run. Sizes in half-points as RTF writes them (\fs28 = 14 pt).
struct CharFormat {
    QString fontName;          // from the font table; empty when the font is unknown
    int fontCharset = 0;       // \fcharsetN of that font (178 = Arabic)
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool hasColor = false;     // false: automatic colour (\cf0 or none)
    Rgb color = 0;
    bool rtl = false;          // \rtlch run

    friend bool operator==(const CharFormat&, const CharFormat&) = default;
};

// A run of characters of one format inside a paragraph: [start, start + length) of the
// paragraph's text.
struct Run {
    int start = 0;
    int length = 0;
    CharFormat format;
};

// Lengths in twips, as in RTF.
struct Paragraph {
    QString text;              // no paragraph break; \line is U+000B, \tab is U+0009
    std::vector<Run> runs;     // cover text in order, without gaps; an empty paragraph holds
                               // one empty run, the format of its paragraph mark
    Align align = Align::Left;
    bool rtl = false;
    int firstIndent = 0;
    int leftIndent = 0;
    int rightIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    int lineSpacing = 0;       // \slN; 0 = single
};

struct PageSetup {
    int paperWidth = 12240;
    int paperHeight = 15840;
    int marginLeft = 1800;
    int marginRight = 1800;
    int marginTop = 1440;
    int marginBottom = 1440;
    bool rtlSection = false;
};

// A document as read from RTF (or from plain text). Character positions used by the search
// and the reader are positions in text(): the paragraphs' texts joined by CR LF.
struct RichDocument {
    std::vector<Paragraph> paragraphs;   // at least one, possibly empty
    PageSetup page;
    QString plainText;                   // paragraphs joined by "\r\n"; kept in step by the reader

    const QString& text() const { return plainText; }
};

} // namespace qunut::rtf
