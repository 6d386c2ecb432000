#include "reader/DocumentBuilder.h"

#include "textlayout/Zoom.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QSet>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <optional>

namespace qunut {

namespace {

// Document pixels are at 96 dpi (the layout scales them to a printer's resolution).
constexpr qreal TwipsPerPixel = TwipsPerInch / 96.0;

qreal twipsToPixels(int twips)
{
    return qreal(twips) / TwipsPerPixel;
}
int pixelsToTwips(qreal pixels)
{
    return qRound(pixels * TwipsPerPixel);
}

enum class FaceKind { Arabic, Serif, Mono, Sans };

// What each kind of face maps to: the families, best first; the style hint, if any; and the
// document's own face name that reading a rendered document back gives the first family (none
// for the sans, which stands for every other face).
struct Face {
    QStringList families;
    std::optional<QFont::StyleHint> hint;
    QString documentName;
};

const Face& face(FaceKind kind)
{
    static const QString arabic = QString::fromUtf16(ArabicFamily);
    static const std::array<Face, 4> faces = {{
        {{arabic}, std::nullopt, QStringLiteral("Simplified Arabic")},
        {{QStringLiteral("Noto Serif"), arabic}, QFont::Serif, QStringLiteral("Times New Roman")},
        {{QStringLiteral("Noto Sans Mono"), arabic}, QFont::TypeWriter, QStringLiteral("Courier New")},
        {{QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Arabic"), arabic},
         QFont::SansSerif,
         QString()},
    }};
    return faces[std::size_t(kind)];
}

FaceKind faceKind(const rtf::CharFormat& format)
{
    const QString name = format.fontName.trimmed();
    if (format.fontCharset == 178
        || name.compare(QStringLiteral("Simplified Arabic"), Qt::CaseInsensitive) == 0
        || name.compare(QStringLiteral("Traditional Arabic"), Qt::CaseInsensitive) == 0)
        return FaceKind::Arabic;
    if (name.compare(QStringLiteral("Times New Roman"), Qt::CaseInsensitive) == 0)
        return FaceKind::Serif;
    if (name.compare(QStringLiteral("Courier New"), Qt::CaseInsensitive) == 0)
        return FaceKind::Mono;
    return FaceKind::Sans;
}

// Each block costs the layout some hundreds of bytes and a line's height, and Qt's layout counts
// the document's height in 26.6 fixed point, which millions of lines overflow. Past
// MaxTextBlocks paragraphs the rest go on in the last block, each break shown as a space: a
// break is one document character either way, so positions stay one to one.
// Characters QTextCursor::insertText would turn into block breaks (or frame markers) become
// spaces, and \line becomes a line separator, so that positions stay one to one. Past
// MaxLineBreaks of them a \line is a space too: each forced line costs its height however small
// the text, and a document is only laid out down to a limit (see layOutWithinLimit).
QString documentText(const QString& paragraphText, int& lineBreaks)
{
    QString out = paragraphText;
    for (QChar& c : out) {
        switch (c.unicode()) {
        case 0x000B:
            c = lineBreaks < MaxLineBreaks ? QChar(QChar::LineSeparator) : QChar(u' ');
            ++lineBreaks;
            break;
        case u'\n':
        case u'\r':
        case 0x2029:
        case 0xFDD0:
        case 0xFDD1: c = u' '; break;
        default: break;
        }
    }
    return out;
}

} // namespace

QStringList mapFontFamilies(const rtf::CharFormat& format)
{
    return face(faceKind(format)).families;
}

QTextCharFormat toTextCharFormat(const rtf::CharFormat& format, qreal dpi)
{
    QTextCharFormat out;
    const Face& mapped = face(faceKind(format));
    out.setFontFamilies(mapped.families);
    if (mapped.hint)
        out.setFontStyleHint(*mapped.hint);
    out.setFontWeight(format.bold ? QFont::Bold : QFont::Normal);
    out.setFontItalic(format.italic);
    // As wide as the word processor sets it, not at Qt's whole pixel size; measured on the face
    // and weight just set.
    if (format.halfPoints > 0)
        SetExactPointSize(out, format.halfPoints / 2.0, dpi);
    out.setFontUnderline(format.underline);
    if (format.hasColor)
        out.setForeground(QColor::fromRgb(format.color));
    return out;
}

QTextBlockFormat toTextBlockFormat(const rtf::Paragraph& paragraph)
{
    QTextBlockFormat out;
    out.setLayoutDirection(paragraph.rtl ? Qt::RightToLeft : Qt::LeftToRight);
    // Alignment in the document is physical: right stays right in a right-to-left paragraph.
    Qt::Alignment align;
    switch (paragraph.align) {
    case rtf::Align::Left: align = Qt::AlignLeft | Qt::AlignAbsolute; break;
    case rtf::Align::Right: align = Qt::AlignRight | Qt::AlignAbsolute; break;
    case rtf::Align::Center: align = Qt::AlignHCenter; break;
    case rtf::Align::Justify: align = Qt::AlignJustify; break;
    }
    out.setAlignment(align);
    out.setLeftMargin(twipsToPixels(paragraph.leftIndent));
    out.setRightMargin(twipsToPixels(paragraph.rightIndent));
    out.setTextIndent(twipsToPixels(paragraph.firstIndent));
    out.setTopMargin(twipsToPixels(paragraph.spaceBefore));
    out.setBottomMargin(twipsToPixels(paragraph.spaceAfter));
    // \slN: at least N twips; negative: exactly -N.
    if (paragraph.lineSpacing > 0)
        out.setLineHeight(twipsToPixels(paragraph.lineSpacing), QTextBlockFormat::MinimumHeight);
    else if (paragraph.lineSpacing < 0)
        out.setLineHeight(-twipsToPixels(paragraph.lineSpacing), QTextBlockFormat::FixedHeight);
    return out;
}

void prepareCharFormats(const rtf::RichDocument& document, qreal dpi)
{
    if (dpi <= 0)
        dpi = ScreenTextDpi();
    QSet<rtf::CharFormat> seen;
    auto prepare = [&seen, dpi](const rtf::CharFormat& format) {
        if (!seen.contains(format)) {
            seen.insert(format);
            toTextCharFormat(format, dpi);
        }
    };
    prepare(rtf::CharFormat {});
    const int count = std::min(document.paragraphCount(), MaxTextBlocks);
    for (int index = 0; index < count; ++index) {
        for (const rtf::Run& run : document.paragraph(index).runs)
            prepare(run.format);
    }
}

void buildTextDocument(const rtf::RichDocument& document, QTextDocument& target, qreal dpi)
{
    target.setUndoRedoEnabled(false);
    target.clear();

    // Runs of a chapter share a handful of formats; convert each distinct one once.
    QHash<rtf::CharFormat, QTextCharFormat> formats;
    if (dpi <= 0)
        dpi = ScreenTextDpi();
    auto charFormat = [&formats, dpi](const rtf::CharFormat& f) -> const QTextCharFormat& {
        auto it = formats.find(f);
        if (it == formats.end())
            it = formats.insert(f, toTextCharFormat(f, dpi));
        return *it;
    };

    QTextCursor cursor(&target);
    cursor.beginEditBlock();
    int lineBreaks = 0;
    const int count = document.paragraphCount();
    const int blocks = std::min(count, MaxTextBlocks);
    for (int index = 0; index < blocks; ++index) {
        const rtf::Paragraph paragraph = document.paragraph(index);
        // An empty paragraph still takes the height of its format's font.
        const QTextCharFormat blockCharFormat = paragraph.runs.empty()
                                                    ? charFormat(rtf::CharFormat {})
                                                    : charFormat(paragraph.runs.front().format);
        if (index == 0) {
            cursor.setBlockFormat(toTextBlockFormat(paragraph));
            cursor.setBlockCharFormat(blockCharFormat);
        } else {
            cursor.insertBlock(toTextBlockFormat(paragraph), blockCharFormat);
        }
        const QString text = documentText(paragraph.text, lineBreaks);
        int covered = 0;
        for (const rtf::Run& run : paragraph.runs) {
            const int start = std::clamp(run.start, covered, int(text.size()));
            const int end = std::clamp(run.start + run.length, start, int(text.size()));
            if (start > covered) // a gap the runs leave: keep the characters all the same
                cursor.insertText(text.mid(covered, start - covered), blockCharFormat);
            if (end > start)
                cursor.insertText(text.mid(start, end - start), charFormat(run.format));
            covered = std::max(covered, end);
        }
        if (covered < text.size())
            cursor.insertText(text.mid(covered), paragraph.runs.empty()
                                                     ? blockCharFormat
                                                     : charFormat(paragraph.runs.back().format));
    }
    if (count > blocks) {
        // The rest in one insertion, in the format the last block ends with, so the shared
        // block holds no more runs than a paragraph may. A break is one character, a space.
        const QString& all = document.text();
        QString rest;
        rest.reserve(all.size() - document.paragraphStart(blocks) + (count - blocks));
        for (int index = blocks; index < count; ++index) {
            rest += u' ';
            rest += QStringView(all).mid(document.paragraphStart(index), document.paragraphLength(index));
        }
        cursor.insertText(documentText(rest, lineBreaks), cursor.charFormat());
    }
    cursor.endEditBlock();
}

rtf::RichDocument readTextDocument(const QTextDocument& source)
{
    rtf::RichDocument out;
    for (QTextBlock block = source.begin(); block.isValid(); block = block.next()) {
        rtf::Paragraph paragraph;
        const QTextBlockFormat bf = block.blockFormat();
        paragraph.rtl = bf.layoutDirection() == Qt::RightToLeft;
        const Qt::Alignment h = bf.alignment() & Qt::AlignHorizontal_Mask;
        if (h & Qt::AlignJustify)
            paragraph.align = rtf::Align::Justify;
        else if (h & Qt::AlignHCenter)
            paragraph.align = rtf::Align::Center;
        else if (h & Qt::AlignRight)
            paragraph.align = rtf::Align::Right;
        else
            paragraph.align = rtf::Align::Left;
        paragraph.leftIndent = pixelsToTwips(bf.leftMargin());
        paragraph.rightIndent = pixelsToTwips(bf.rightMargin());
        paragraph.firstIndent = pixelsToTwips(bf.textIndent());
        paragraph.spaceBefore = pixelsToTwips(bf.topMargin());
        paragraph.spaceAfter = pixelsToTwips(bf.bottomMargin());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat cf = fragment.charFormat();
            rtf::CharFormat f;
            const QStringList families = cf.fontFamilies().toStringList();
            // Back to the document's own face names, which map to the same faces again.
            f.fontName = families.isEmpty() ? QString() : families.first();
            for (const FaceKind kind : {FaceKind::Arabic, FaceKind::Serif, FaceKind::Mono}) {
                if (f.fontName == face(kind).families.first()) {
                    f.fontName = face(kind).documentName;
                    if (kind == FaceKind::Arabic)
                        f.fontCharset = 178;
                    break;
                }
            }
            if (cf.fontPointSize() > 0)
                f.halfPoints = qRound(cf.fontPointSize() * 2);
            f.bold = cf.fontWeight() >= QFont::Bold;
            f.italic = cf.fontItalic();
            f.underline = cf.fontUnderline();
            if (cf.hasProperty(QTextFormat::ForegroundBrush)) {
                f.hasColor = true;
                f.color = cf.foreground().color().rgb();
            }
            QString text = fragment.text();
            text.replace(QChar::LineSeparator, QChar(0x000B));
            paragraph.runs.push_back({int(paragraph.text.size()), int(text.size()), f});
            paragraph.text += text;
        }
        out.append(paragraph);
    }
    return out;
}

PositionMap::PositionMap(const rtf::RichDocument& document)
{
    const int count = document.paragraphCount();
    textStart_.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        textStart_.push_back(document.paragraphStart(i));
    }
    textLength_ = int(document.text().size());
    documentLength_ = textLength_ - (count - 1);
}

int PositionMap::length(int paragraph) const
{
    const size_t next = size_t(paragraph) + 1;
    return (next < textStart_.size() ? textStart_[next] - 2 : textLength_) - textStart_[size_t(paragraph)];
}

int PositionMap::paragraphOfText(int textPosition) const
{
    const auto it = std::upper_bound(textStart_.begin(), textStart_.end(), textPosition);
    return int(std::max<std::ptrdiff_t>(0, it - textStart_.begin() - 1));
}

int PositionMap::paragraphOfDocument(int documentPosition) const
{
    // Block i starts at textStart_[i] - i; search that sequence without storing it.
    int lo = 0;
    int hi = int(textStart_.size()) - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (textStart_[size_t(mid)] - mid <= documentPosition)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

int PositionMap::toDocument(int textPosition) const
{
    const int p = std::clamp(textPosition, 0, textLength_);
    const int i = paragraphOfText(p);
    const int offset = std::min(p - textStart_[size_t(i)], length(i));
    return textStart_[size_t(i)] - i + offset;
}

int PositionMap::toText(int documentPosition) const
{
    const int q = std::clamp(documentPosition, 0, documentLength_);
    const int i = paragraphOfDocument(q);
    const int blockStart = textStart_[size_t(i)] - i;
    const int offset = std::min(q - blockStart, length(i));
    return textStart_[size_t(i)] + offset;
}

} // namespace qunut
