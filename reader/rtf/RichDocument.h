#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <vector>

namespace qunut::rtf {

namespace detail {
class Reader;
}

// 0xAARRGGBB, the layout of Qt Gui's QRgb, so the reader needs Qt Core only.
using Rgb = quint32;

enum class Align { Left, Right, Center, Justify };

// Character properties of one run. Sizes in half-points as RTF writes them (\fs28 = 14 pt).
struct CharFormat {
    QString fontName;    // from the font table; empty when the font is unknown
    int fontCharset = 0; // \fcharsetN of that font (178 = Arabic)
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool hasColor = false; // false: automatic colour (\cf0 or none)
    Rgb color = 0;
    bool rtl = false; // \rtlch run

    friend bool operator==(const CharFormat&, const CharFormat&) = default;
    friend size_t qHash(const CharFormat& f, size_t seed = 0)
    {
        return qHashMulti(seed, f.fontName, f.fontCharset, f.halfPoints, f.bold, f.italic, f.underline,
                          f.hasColor, f.color, f.rtl);
    }
};

// A run of characters of one format inside a paragraph: [start, start + length) of the
// paragraph's text.
struct Run {
    int start = 0;
    int length = 0;
    CharFormat format;
};

// Paragraph properties. Lengths in twips, as in RTF.
struct ParagraphFormat {
    Align align = Align::Left;
    bool rtl = false;
    int firstIndent = 0;
    int leftIndent = 0;
    int rightIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    int lineSpacing = 0; // \slN; 0 = single

    friend bool operator==(const ParagraphFormat&, const ParagraphFormat&) = default;
};

// One paragraph as a document hands it out and takes it in.
struct Paragraph : ParagraphFormat {
    QString text;          // no paragraph break; \line is U+000B, \tab is U+0009
    std::vector<Run> runs; // cover text in order, without gaps; an empty paragraph holds
                           // one empty run, the format of its paragraph mark
};

// A layout pass costs more than linear time in the runs of one paragraph; no real paragraph has
// anywhere near this many formats.
inline constexpr int MaxRunsPerParagraph = 1000;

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
//
// Held compactly, a few bytes a paragraph and a run, since a document of millions of empty
// paragraphs is a few megabytes of RTF: the text once, where each paragraph starts, and the
// formats only where they change. paragraph() builds one paragraph's full form on demand.
class RichDocument {
public:
    PageSetup page;

    const QString& text() const { return text_; }

    // At least one: a new document holds one empty paragraph.
    int paragraphCount() const { return starts_.isEmpty() ? 1 : int(starts_.size()); }
    int paragraphStart(int index) const { return starts_.isEmpty() ? 0 : starts_[index]; }
    int paragraphLength(int index) const;
    ParagraphFormat paragraphFormat(int index) const;
    Paragraph paragraph(int index) const;

    // The paragraphs in order, each built when it is reached.
    class Paragraphs {
    public:
        class iterator {
        public:
            iterator(const RichDocument* d, int i) : d_(d), i_(i) {}
            Paragraph operator*() const { return d_->paragraph(i_); }
            iterator& operator++()
            {
                ++i_;
                return *this;
            }
            bool operator==(const iterator& o) const { return i_ == o.i_; }

        private:
            const RichDocument* d_;
            int i_;
        };
        explicit Paragraphs(const RichDocument* d) : d_(d) {}
        int size() const { return d_->paragraphCount(); }
        Paragraph operator[](int i) const { return d_->paragraph(i); }
        Paragraph front() const { return d_->paragraph(0); }
        Paragraph back() const { return d_->paragraph(size() - 1); }
        iterator begin() const { return iterator(d_, 0); }
        iterator end() const { return iterator(d_, size()); }

    private:
        const RichDocument* d_;
    };
    Paragraphs paragraphs() const { return Paragraphs(this); }

    // Adds a paragraph after the last; the first replaces the empty one of a new document. Its
    // runs are taken clamped to its text: characters they leave out take the format of the run
    // before (or of the first run), adjacent runs of one format become one, and runs past
    // MaxRunsPerParagraph take the format of the one before them.
    void append(const Paragraph& paragraph);

    // Puts other characters in the text's places, one for one: paragraphs and formats stay where
    // they are. Text of another length is refused (returns false, nothing changes).
    bool replaceCharacters(const QString& sameLength);

private:
    friend class detail::Reader;

    struct CharSpan {
        qint32 at;     // text position where the format starts
        qint32 format; // into charFormats_
    };
    struct ParagraphSpan {
        qint32 first; // paragraph index where the format starts
        ParagraphFormat format;
    };

    int charSpanAt(int position) const; // the span in force at position; -1: none
    void setFormatAt(int position, const CharFormat& format);

    QString text_;
    QList<qint32> starts_;      // empty: the one empty paragraph of a new document
    QList<CharSpan> charSpans_; // increasing at; none: the default format throughout
    std::vector<CharFormat> charFormats_;
    std::vector<ParagraphSpan> paragraphSpans_; // increasing first; none: the default format
};

} // namespace qunut::rtf
