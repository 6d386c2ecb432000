#pragma once

#include "reader/rtf/RichDocument.h"

class QTextDocument;

namespace qunut {

// The harakat a reader may hide: fathatan to sukun, and the superscript alef.
inline bool isVowelMark(char16_t c)
{
    return (c >= 0x064B && c <= 0x0652) || c == 0x0670;
}

// What a hidden mark is drawn as: a zero-width no-break space. A transparent colour on the
// marks themselves would split the text into runs at every mark, and Arabic shaping does not
// cross runs (لله loses its joining); this character is dropped by the shaper, so the letters
// join and ligate as in unvowelled text, and it allows no line break where there was none.
inline constexpr char16_t HiddenVowelMark = 0xFEFF;

// A copy of document with every vowel mark replaced by HiddenVowelMark: the same characters
// at the same positions, drawn without the marks.
rtf::RichDocument withVowelMarksHidden(const rtf::RichDocument& document);

// Hides or shows the marks of a QTextDocument built from original (buildTextDocument), in
// place: formats, positions and the layout of the other characters stay.
void setVowelMarksHidden(QTextDocument& target, const rtf::RichDocument& original, bool hidden);

} // namespace qunut
