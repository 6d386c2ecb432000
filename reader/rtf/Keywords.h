#pragma once

#include <cstdint>
#include <string_view>

namespace qunut::rtf {

// The control words the reader acts on. Every other word is ignored (or, after \*, skipped with
// its group).
enum class Kw : std::uint8_t {
    Unknown,
    // destinations
    FontTable,
    ColorTable,
    SkipDest,
    Container,
    Result,
    Ud,
    FieldResult,
    VisibleDest,
    // document and code pages
    Rtf,
    Ansi,
    Mac,
    Pc,
    Pca,
    AnsiCpg,
    Deff,
    Uc,
    U,
    Bin,
    FontCharset,
    FontCpg,
    Red,
    Green,
    Blue,
    // character properties
    Plain,
    F,
    Fs,
    B,
    I,
    Ul,
    UlNone,
    Cf,
    RtlCh,
    LtrCh,
    Af,
    Afs,
    Ab,
    Ai,
    // paragraph properties
    Pard,
    RtlPar,
    LtrPar,
    Qr,
    Ql,
    Qc,
    Qj,
    Fi,
    Li,
    Ri,
    Sb,
    Sa,
    Sl,
    // section and page
    PaperW,
    PaperH,
    MargL,
    MargR,
    MargT,
    MargB,
    RtlSect,
    LtrSect,
    Sectd,
    // text
    Par,
    Line,
    Tab,
    Cell,
    Row,
    EmDash,
    EnDash,
    Bullet,
    LQuote,
    RQuote,
    LDblQuote,
    RDblQuote,
    EmSpace,
    EnSpace,
    Zwj,
    Zwnj,
    LtrMark,
    RtlMark,
};

// The word's meaning; Kw::Unknown for words the reader does not act on.
Kw lookupKeyword(std::string_view word);

} // namespace qunut::rtf
