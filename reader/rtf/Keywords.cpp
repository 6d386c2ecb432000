#include "reader/rtf/Keywords.h"

#include <array>
#include <cstring>

namespace qunut::rtf {

namespace {

struct Entry {
    const char* word;
    Kw kw;
};

// The two tables are packed by hand, several entries a line.
// clang-format off
// Destinations whose content is not document text: skipped with everything inside them.
constexpr const char* Skipped[] = {
    "info", "stylesheet", "pict", "objdata", "objclass", "objname", "objalias", "objsect",
    "fldinst", "header", "headerl", "headerr", "headerf", "footer", "footerl", "footerr",
    "footerf", "footnote", "annotation", "atnid", "atnauthor", "atndate", "atnref", "atntime",
    "atnparent", "atnicn", "xe", "tc", "tcn", "txe", "rxe", "bkmkstart", "bkmkend", "listtable",
    "listoverridetable", "revtbl", "rsidtbl", "generator", "themedata", "colorschememapping",
    "datastore", "latentstyles", "xmlnstbl", "pgdsctbl", "template", "docvar", "userprops",
    "ftnsep", "ftnsepc", "ftncn", "aftnsep", "aftnsepc", "aftncn", "pn", "pnseclvl", "pntxta",
    "pntxtb", "falt", "panose", "shp", "shpinst", "shppict", "nonshppict", "shprslt", "comment",
    "private", "fchars", "lchars", "listpicture", "filetbl", "protusertbl", "passwordhash",
    "datafield", "formfield", "ffname", "ffdeftext", "ffentrymcr", "ffexitmcr", "ffformat",
    "ffhelptext", "ffl", "ffstattext", "fname", "keywords", "title", "subject", "author",
    "operator", "doccomm", "hlinkbase", "buptim", "creatim", "printim", "revtim", "do",
    "mmathPr", "wgrffmtfilter", "xmlopen", "xmlattrname", "xmlattrvalue", "mhtmltag",
    "htmltag", "background", "leveltext", "levelnumbers", "blipuid", "sp", "sn", "sv",
    "picprop", "oldcprops", "oldpprops", "oldsprops", "oldtprops", "bliptag", "pgptbl",
    "listname", "liststylename", "svb", "fontemb", "fontfile", "pnfname",
};

constexpr Entry Words[] = {
    {"fonttbl", Kw::FontTable}, {"colortbl", Kw::ColorTable}, {"object", Kw::Container},
    {"upr", Kw::Container}, {"result", Kw::Result}, {"ud", Kw::Ud},
    {"fldrslt", Kw::FieldResult}, {"pntext", Kw::VisibleDest}, {"listtext", Kw::VisibleDest},
    {"rtf", Kw::Rtf}, {"ansi", Kw::Ansi}, {"mac", Kw::Mac}, {"pc", Kw::Pc}, {"pca", Kw::Pca},
    {"ansicpg", Kw::AnsiCpg}, {"deff", Kw::Deff}, {"uc", Kw::Uc}, {"u", Kw::U}, {"bin", Kw::Bin},
    {"fcharset", Kw::FontCharset}, {"cpg", Kw::FontCpg},
    {"red", Kw::Red}, {"green", Kw::Green}, {"blue", Kw::Blue},
    {"plain", Kw::Plain}, {"f", Kw::F}, {"fs", Kw::Fs}, {"b", Kw::B}, {"i", Kw::I},
    {"ul", Kw::Ul}, {"uld", Kw::Ul}, {"uldash", Kw::Ul}, {"uldashd", Kw::Ul},
    {"uldashdd", Kw::Ul}, {"uldb", Kw::Ul}, {"ulhwave", Kw::Ul}, {"ulldash", Kw::Ul},
    {"ulth", Kw::Ul}, {"ulthd", Kw::Ul}, {"ulthdash", Kw::Ul}, {"ulthdashd", Kw::Ul},
    {"ulthdashdd", Kw::Ul}, {"ulthldash", Kw::Ul}, {"ululdbwave", Kw::Ul}, {"ulw", Kw::Ul},
    {"ulwave", Kw::Ul}, {"ulnone", Kw::UlNone}, {"cf", Kw::Cf}, {"rtlch", Kw::RtlCh},
    {"ltrch", Kw::LtrCh}, {"af", Kw::Af}, {"afs", Kw::Afs}, {"ab", Kw::Ab}, {"ai", Kw::Ai},
    {"pard", Kw::Pard}, {"rtlpar", Kw::RtlPar}, {"ltrpar", Kw::LtrPar}, {"qr", Kw::Qr},
    {"ql", Kw::Ql}, {"qc", Kw::Qc}, {"qj", Kw::Qj}, {"qd", Kw::Qj}, {"fi", Kw::Fi},
    {"li", Kw::Li}, {"ri", Kw::Ri}, {"sb", Kw::Sb}, {"sa", Kw::Sa}, {"sl", Kw::Sl},
    {"paperw", Kw::PaperW}, {"paperh", Kw::PaperH}, {"pgwsxn", Kw::PaperW},
    {"pghsxn", Kw::PaperH}, {"margl", Kw::MargL}, {"margr", Kw::MargR}, {"margt", Kw::MargT},
    {"margb", Kw::MargB}, {"marglsxn", Kw::MargL}, {"margrsxn", Kw::MargR},
    {"margtsxn", Kw::MargT}, {"margbsxn", Kw::MargB}, {"rtlsect", Kw::RtlSect},
    {"ltrsect", Kw::LtrSect}, {"sectd", Kw::Sectd},
    {"par", Kw::Par}, {"sect", Kw::Par}, {"page", Kw::Par}, {"line", Kw::Line},
    {"tab", Kw::Tab}, {"cell", Kw::Cell}, {"nestcell", Kw::Cell}, {"row", Kw::Row},
    {"nestrow", Kw::Row}, {"emdash", Kw::EmDash}, {"endash", Kw::EnDash},
    {"bullet", Kw::Bullet}, {"lquote", Kw::LQuote}, {"rquote", Kw::RQuote},
    {"ldblquote", Kw::LDblQuote}, {"rdblquote", Kw::RDblQuote}, {"emspace", Kw::EmSpace},
    {"enspace", Kw::EnSpace}, {"zwj", Kw::Zwj}, {"zwnj", Kw::Zwnj}, {"ltrmark", Kw::LtrMark},
    {"rtlmark", Kw::RtlMark},
};
// clang-format on

constexpr std::uint32_t hashWord(std::string_view w)
{
    std::uint32_t h = 2166136261u;
    for (char c : w)
        h = (h ^ std::uint8_t(c)) * 16777619u;
    return h;
}

// Open addressing over a power-of-two table: a lookup costs one hash and a compare or two.
class Table {
public:
    Table()
    {
        for (const char* w : Skipped)
            insert(w, Kw::SkipDest);
        for (const Entry& e : Words)
            insert(e.word, e.kw);
    }

    Kw find(std::string_view w) const
    {
        for (std::uint32_t i = hashWord(w) & Mask;; i = (i + 1) & Mask) {
            const Slot& s = slots_[i];
            if (s.length == 0)
                return Kw::Unknown;
            if (s.length == w.size() && std::memcmp(s.word, w.data(), w.size()) == 0)
                return s.kw;
        }
    }

private:
    static constexpr std::uint32_t Mask = 1023;
    struct Slot {
        const char* word = nullptr;
        std::size_t length = 0;
        Kw kw = Kw::Unknown;
    };

    void insert(const char* w, Kw kw)
    {
        const std::string_view word(w);
        for (std::uint32_t i = hashWord(word) & Mask;; i = (i + 1) & Mask) {
            Slot& s = slots_[i];
            if (s.length == 0) {
                s = {w, word.size(), kw};
                return;
            }
            if (std::string_view(s.word, s.length) == word)
                return;
        }
    }

    std::array<Slot, Mask + 1> slots_ {};
};

} // namespace

Kw lookupKeyword(std::string_view word)
{
    static const Table table;
    return table.find(word);
}

} // namespace qunut::rtf
