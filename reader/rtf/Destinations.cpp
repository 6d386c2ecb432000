// Groups the reader steps over, and the font and colour tables.
#include "reader/rtf/ReaderState.h"

#include <algorithm>

namespace qunut::rtf::detail {

// Steps over the rest of the current group (its opening brace already read) and closes it.
void Reader::skipGroup()
{
    flushBytes();
    fallback_ = 0;
    ignorable_ = false;
    if (tokens_.skipGroup(MaxGroupDepth - int(groups_.size())))
        closeGroup();
    else
        tokens_.stop(); // an unterminated skipped group runs to the end of the input
}

int Reader::codePageOfFont(int font) const
{
    const auto it = fonts_.find(font);
    if (it == fonts_.end())
        return ansiPage_;
    if (it->second.cpg > 0)
        return it->second.cpg;
    return CodePage::forCharset(it->second.charset, ansiPage_);
}

CharFormat Reader::toFormat(const RunKey& key) const
{
    CharFormat f;
    const auto it = fonts_.find(key.font);
    if (it != fonts_.end()) {
        f.fontName = it->second.name;
        f.fontCharset = it->second.charset;
    }
    f.halfPoints = key.halfPoints;
    f.bold = key.bold;
    f.italic = key.italic;
    f.underline = key.underline;
    f.rtl = key.rtl;
    if (key.color > 0 && size_t(key.color) < colors_.size() && !colors_[size_t(key.color)].automatic) {
        const ColorEntry& c = colors_[size_t(key.color)];
        f.hasColor = true;
        f.color = 0xFF000000u | (Rgb(c.red) << 16) | (Rgb(c.green) << 8) | Rgb(c.blue);
    }
    return f;
}

void Reader::fontTableText(unsigned char b)
{
    if (b == ';') {
        finishFontEntry();
        return;
    }
    if (fontEntryData_ && !fontEntryData_->named && b >= 0x20)
        fontEntryData_->nameBytes.append(char(b));
}

void Reader::finishFontEntry()
{
    if (!fontEntryData_)
        return;
    FontEntry& e = *fontEntryData_;
    if (!e.named) {
        e.named = true;
        // Word lists a font once per script; their names are ASCII, and leaving their pages
        // unbuilt until text uses them keeps a run from opening a converter for each script.
        const bool ascii = std::all_of(e.nameBytes.cbegin(), e.nameBytes.cend(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii) {
            e.name = QString::fromLatin1(e.nameBytes);
        } else {
            const CodePage& page =
                CodePage::get(e.cpg > 0 ? e.cpg : CodePage::forCharset(e.charset, ansiPage_));
            if (page.multiByte()) {
                e.name = QStringDecoder(page.decoderName().constData()).decode(e.nameBytes);
            } else {
                e.name.reserve(e.nameBytes.size());
                for (char c : std::as_const(e.nameBytes))
                    e.name.append(QChar(page.map(static_cast<unsigned char>(c))));
            }
        }
        e.name = e.name.trimmed();
        e.nameBytes.clear();
    }
    fontEntry_ = -1;
    fontEntryData_ = nullptr;
}

void Reader::colorTableText(unsigned char b)
{
    if (b == ';') {
        colors_.push_back(color_);
        color_ = ColorEntry {};
    }
}

void Reader::enterDestination(Kw kw)
{
    Group& g = top();
    switch (kw) {
    case Kw::FontTable:
        g.dest = Dest::FontTable;
        fontEntry_ = -1;
        fontEntryData_ = nullptr;
        break;
    case Kw::ColorTable:
        g.dest = Dest::ColorTable;
        colors_.clear();
        color_ = ColorEntry {};
        break;
    case Kw::Container: g.dest = Dest::Container; break;
    case Kw::Result:
    case Kw::Ud:
        if (g.dest == Dest::Container)
            g.dest = Dest::Body;
        break;
    case Kw::FieldResult:
    case Kw::VisibleDest: break;
    default: skipGroup(); break;
    }
}

} // namespace qunut::rtf::detail
