#pragma once

#include "reader/rtf/RichDocument.h"

#include <QStringList>
#include <QTextCharFormat>

#include <vector>

class QTextBlockFormat;
class QTextDocument;

namespace qunut {

// The typeface the book embeds for Arabic text.
inline constexpr char16_t ArabicFamily[] = u"Noto Naskh Arabic";

// RTF lengths are in twips.
inline constexpr int TwipsPerInch = 1440;

// Families for a run's font, best first: the document's fonts are Windows faces this desktop
// does not have, so each is mapped to the closest face that is here.
QStringList mapFontFamilies(const rtf::CharFormat& format);

// The run's character format; its size drawn as wide as at dpi (see SetExactPointSize).
QTextCharFormat toTextCharFormat(const rtf::CharFormat& format, qreal dpi = 96);
QTextBlockFormat toTextBlockFormat(const rtf::Paragraph& paragraph);

// Replaces the content of target with the document. Undo is switched off, and the whole
// document goes in as one edit, one insertion per run, so a document without a layout yet
// is built without any layout work. Paragraphs past MaxTextBlocks go on in the last block,
// their breaks shown as spaces, and line breaks past MaxLineBreaks are shown as spaces. dpi: the resolution
// target will be laid out at, for its sizes' exact widths; 0 for the screen's.
inline constexpr int MaxTextBlocks = 10000;
inline constexpr int MaxLineBreaks = 10000;
void buildTextDocument(const rtf::RichDocument& document, QTextDocument& target, qreal dpi = 0);

// Converts each distinct character format of document once, as buildTextDocument would, and
// keeps nothing but what the conversion caches: each new face and size measures its exact width
// on a sample line, which is better done before a chapter is asked for than on its click.
void prepareCharFormats(const rtf::RichDocument& document, qreal dpi = 0);

// The inverse, for a view the user may edit: paragraphs, their formats and runs read back from
// a rendered document, the plain text filled in.
rtf::RichDocument readTextDocument(const QTextDocument& source);

// Maps between CR LF positions (a paragraph break counts two) and QTextDocument positions
// (one separator per block break). Paragraph texts and blocks match character for character.
class PositionMap {
public:
    PositionMap() = default;
    explicit PositionMap(const rtf::RichDocument& document);

    // A position inside a CR LF pair maps to the end of its paragraph.
    int toDocument(int textPosition) const;
    int toText(int documentPosition) const;

    int textLength() const { return textLength_; }
    int documentLength() const { return documentLength_; }

private:
    int paragraphOfText(int textPosition) const;
    int paragraphOfDocument(int documentPosition) const;
    int length(int paragraph) const; // of its text: up to the next one's CR LF

    std::vector<int> textStart_; // start of each paragraph in CR LF text
    int textLength_ = 0;
    int documentLength_ = 0;
};

} // namespace qunut
