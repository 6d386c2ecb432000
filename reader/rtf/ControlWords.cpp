// What each control word does to the group's state, the document's page and the text.
#include "reader/rtf/ReaderState.h"

#include <algorithm>

namespace qunut::rtf::detail {

namespace {

// Lengths beyond a word processor's own limit (22 inches) are held at it, so no later sum or
// negation of one can overflow.
constexpr int kMaxTwips = 31680;

int twips(int value)
{
    return std::clamp(value, -kMaxTwips, kMaxTwips);
}

} // namespace

void Reader::handleWord(Kw kw, bool hasParam, int param)
{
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
        pageKnown_ = false;
        break;
    case Kw::Mac:
        ansiPage_ = 10000;
        pageKnown_ = false;
        break;
    case Kw::Pc:
        ansiPage_ = 437;
        pageKnown_ = false;
        break;
    case Kw::Pca:
        ansiPage_ = 850;
        pageKnown_ = false;
        break;
    case Kw::AnsiCpg:
        if (param > 0 && param < 65536)
            ansiPage_ = param;
        pageKnown_ = false;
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
        para.firstIndent = twips(param);
        break;
    case Kw::Li:
        para.leftIndent = twips(param);
        break;
    case Kw::Ri:
        para.rightIndent = twips(param);
        break;
    case Kw::Sb:
        para.spaceBefore = twips(param);
        break;
    case Kw::Sa:
        para.spaceAfter = twips(param);
        break;
    case Kw::Sl:
        para.lineSpacing = twips(param);
        break;
    // section and page
    case Kw::PaperW:
        if (param > 0)
            doc_.page.paperWidth = twips(param);
        break;
    case Kw::PaperH:
        if (param > 0)
            doc_.page.paperHeight = twips(param);
        break;
    case Kw::MargL:
        doc_.page.marginLeft = twips(std::max(param, 0));
        break;
    case Kw::MargR:
        doc_.page.marginRight = twips(std::max(param, 0));
        break;
    case Kw::MargT:
        doc_.page.marginTop = twips(std::max(param, 0));
        break;
    case Kw::MargB:
        doc_.page.marginBottom = twips(std::max(param, 0));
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
        cell();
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

} // namespace qunut::rtf::detail
