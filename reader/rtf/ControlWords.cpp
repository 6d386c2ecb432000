// What each control word does to the group's state, the document's page and the text.
#include "reader/rtf/ReaderState.h"

#include <algorithm>

namespace qunut::rtf::detail {

namespace {

// Lengths beyond a word processor's own limit (22 inches) are held at it, so no later sum or
// negation of one can overflow.
constexpr int MaxTwips = 31680;

int twips(int value)
{
    return std::clamp(value, -MaxTwips, MaxTwips);
}

// The character a special-character word stands for, or 0.
char16_t specialCharacter(Kw kw)
{
    switch (kw) {
    case Kw::Line: return 0x000B;
    case Kw::Tab: return 0x0009;
    case Kw::EmDash: return 0x2014;
    case Kw::EnDash: return 0x2013;
    case Kw::Bullet: return 0x2022;
    case Kw::LQuote: return 0x2018;
    case Kw::RQuote: return 0x2019;
    case Kw::LDblQuote: return 0x201C;
    case Kw::RDblQuote: return 0x201D;
    case Kw::EmSpace: return 0x2003;
    case Kw::EnSpace: return 0x2002;
    case Kw::Zwj: return 0x200D;
    case Kw::Zwnj: return 0x200C;
    case Kw::LtrMark: return 0x200E;
    case Kw::RtlMark: return 0x200F;
    default: return 0;
    }
}

} // namespace

void Reader::handleWord(Kw kw, bool hasParam, int param)
{
    const bool ignorable = ignorable_;
    ignorable_ = false;
    const bool topLevel = groups_.size() == 1;
    if (destinationWord(kw, ignorable, topLevel))
        return;
    if (kw == Kw::U) {
        unicodeWord(hasParam, param);
        return;
    }

    // Font and colour tables take their own words; character words there are attributes.
    const Dest dest = top().dest;
    if (dest == Dest::FontTable) {
        fontTableWord(kw, param);
        return;
    }
    if (dest == Dest::ColorTable) {
        colorTableWord(kw, param);
        return;
    }
    if (documentWord(kw, hasParam, param, topLevel) || characterWord(kw, hasParam, param)
        || paragraphWord(kw, param) || sectionWord(kw, param))
        return;
    if (dest != Dest::Body || structureWord(kw))
        return;
    if (const char16_t c = specialCharacter(kw))
        emitChar(c);
}

bool Reader::destinationWord(Kw kw, bool ignorable, bool topLevel)
{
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
        return true;
    case Kw::Unknown:
        if (ignorable && !topLevel)
            skipGroup();
        return true;
    default: return false;
    }
}

void Reader::unicodeWord(bool hasParam, int param)
{
    // The fallback is skipped in every destination; only body text keeps the character.
    if (!hasParam)
        return;
    const Group& g = top();
    if (g.dest == Dest::Body)
        unicode(param);
    fallback_ = g.uc;
}

void Reader::fontTableWord(Kw kw, int param)
{
    switch (kw) {
    case Kw::F:
        finishFontEntry();
        fontEntry_ = param;
        fontEntryDepth_ = int(groups_.size());
        fontEntryData_ = &(fonts_[param] = FontEntry {});
        pageKnown_ = false;
        break;
    case Kw::FontCharset:
        if (fontEntryData_)
            fontEntryData_->charset = param;
        break;
    case Kw::FontCpg:
        if (fontEntryData_ && param > 0 && param < 65536)
            fontEntryData_->cpg = param;
        break;
    default: break;
    }
}

void Reader::colorTableWord(Kw kw, int param)
{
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
    default: break;
    }
}

bool Reader::documentWord(Kw kw, bool hasParam, int param, bool topLevel)
{
    Group& g = top();
    CharState& ch = g.ch;
    switch (kw) {
    case Kw::Ansi:
        ansiPage_ = 1252;
        pageKnown_ = false;
        return true;
    case Kw::Mac:
        ansiPage_ = 10000;
        pageKnown_ = false;
        return true;
    case Kw::Pc:
        ansiPage_ = 437;
        pageKnown_ = false;
        return true;
    case Kw::Pca:
        ansiPage_ = 850;
        pageKnown_ = false;
        return true;
    case Kw::AnsiCpg:
        if (param > 0 && param < 65536)
            ansiPage_ = param;
        pageKnown_ = false;
        charChanged();
        return true;
    case Kw::Deff:
        defaultFont_ = param;
        if (topLevel)
            ch.font = param;
        charChanged();
        return true;
    case Kw::Uc: g.uc = std::clamp(hasParam ? param : 1, 0, 1 << 20); return true;
    default: return false;
    }
}

bool Reader::characterWord(Kw kw, bool hasParam, int param)
{
    CharState& ch = top().ch;
    const bool on = !hasParam || param != 0;
    switch (kw) {
    case Kw::Plain: {
        const int font = defaultFont_;
        ch = CharState {};
        ch.font = font;
        charChanged();
        return true;
    }
    case Kw::F:
        ch.font = param;
        charChanged();
        return true;
    case Kw::Fs:
        ch.halfPoints = hasParam && param > 0 ? std::min(param, 3276) : 24;
        charChanged();
        return true;
    case Kw::B:
        ch.bold = on;
        charChanged();
        return true;
    case Kw::I:
        ch.italic = on;
        charChanged();
        return true;
    case Kw::Ul:
        ch.underline = on;
        charChanged();
        return true;
    case Kw::UlNone:
        ch.underline = false;
        charChanged();
        return true;
    case Kw::Cf:
        ch.color = std::max(param, 0);
        charChanged();
        return true;
    case Kw::RtlCh:
        ch.rtl = true;
        charChanged();
        return true;
    case Kw::LtrCh:
        ch.rtl = false;
        charChanged();
        return true;
    case Kw::Af:
        ch.assocFont = param;
        charChanged();
        return true;
    case Kw::Afs:
        ch.assocHalfPoints = hasParam && param > 0 ? std::min(param, 3276) : 24;
        charChanged();
        return true;
    case Kw::Ab:
        ch.assocBold = on ? 1 : 0;
        charChanged();
        return true;
    case Kw::Ai:
        ch.assocItalic = on ? 1 : 0;
        charChanged();
        return true;
    default: return false;
    }
}

bool Reader::paragraphWord(Kw kw, int param)
{
    ParaState& para = top().para;
    switch (kw) {
    case Kw::Pard: para = ParaState {}; return true;
    case Kw::RtlPar: para.rtl = true; return true;
    case Kw::LtrPar: para.rtl = false; return true;
    case Kw::Qr: para.align = Align::Right; return true;
    case Kw::Ql: para.align = Align::Left; return true;
    case Kw::Qc: para.align = Align::Center; return true;
    case Kw::Qj: para.align = Align::Justify; return true;
    case Kw::Fi: para.firstIndent = twips(param); return true;
    case Kw::Li: para.leftIndent = twips(param); return true;
    case Kw::Ri: para.rightIndent = twips(param); return true;
    case Kw::Sb: para.spaceBefore = twips(param); return true;
    case Kw::Sa: para.spaceAfter = twips(param); return true;
    case Kw::Sl: para.lineSpacing = twips(param); return true;
    default: return false;
    }
}

bool Reader::sectionWord(Kw kw, int param)
{
    switch (kw) {
    case Kw::PaperW:
        if (param > 0)
            doc_.page.paperWidth = twips(param);
        return true;
    case Kw::PaperH:
        if (param > 0)
            doc_.page.paperHeight = twips(param);
        return true;
    case Kw::MargL: doc_.page.marginLeft = twips(std::max(param, 0)); return true;
    case Kw::MargR: doc_.page.marginRight = twips(std::max(param, 0)); return true;
    case Kw::MargT: doc_.page.marginTop = twips(std::max(param, 0)); return true;
    case Kw::MargB: doc_.page.marginBottom = twips(std::max(param, 0)); return true;
    case Kw::RtlSect: doc_.page.rtlSection = true; return true;
    case Kw::LtrSect:
    case Kw::Sectd: doc_.page.rtlSection = false; return true;
    default: return false;
    }
}

// Paragraph, row and cell ends.
bool Reader::structureWord(Kw kw)
{
    switch (kw) {
    case Kw::Par: endParagraph(); return true;
    case Kw::Row: endRow(); return true;
    case Kw::Cell: cell(); return true;
    default: return false;
    }
}

} // namespace qunut::rtf::detail
