#include "CheckRules.h"
#include "content/Catalogue.h"
#include "reader/rtf/Tokenizer.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qunut::content {

namespace {

struct RtfFont {
    std::optional<qint64> charset;
    QByteArray name;
};

struct Colour {
    qint64 red = -1, green = -1, blue = -1;
};

// What the checker reads off a document, in one pass of the book's own tokenizer: the first
// font table, the first colour table and the control words it looks for. A word the reader
// refuses throws as it does there.
class DocumentFacts {
public:
    explicit DocumentFacts(const QByteArray& doc) { rtf::Tokenizer(doc).run(*this); }

    bool hasFontTable = false;
    std::map<qint64, RtfFont> fonts;
    bool hasColourTable = false;
    bool automaticColour = true; // the colour table's first entry holds no value
    std::vector<Colour> colours; // the entries after the automatic one
    bool paperWidth = false, paperHeight = false, rtlSection = false;
    std::map<std::string, int> forbidden;

    void openGroup()
    {
        ++depth_;
        opened_ = true;
        if (table_ == Table::Fonts && depth_ == tableDepth_ + 1) {
            number_ = -1;
            entry_ = RtfFont {};
        }
    }

    void closeGroup()
    {
        opened_ = false;
        if (table_ == Table::Fonts && depth_ == tableDepth_ + 1 && number_ >= 0) {
            const qsizetype semi = entry_.name.indexOf(';');
            fonts[number_] = {entry_.charset,
                              entry_.name.left(semi < 0 ? entry_.name.size() : semi).trimmed()};
        }
        if (table_ != Table::None && depth_ == tableDepth_)
            table_ = Table::None;
        --depth_;
    }

    void controlWord(const rtf::ControlWord& w)
    {
        countWord(w);
        if (std::exchange(opened_, false) && table_ == Table::None)
            startTable(w.word);
        if (!w.hasParam)
            return;
        if (table_ == Table::Fonts && depth_ == tableDepth_ + 1) {
            if (w.word == "f" && number_ < 0)
                number_ = w.param;
            else if (w.word == "fcharset")
                entry_.charset = w.param;
        } else if (table_ == Table::Colours && depth_ == tableDepth_) {
            colourValue(w);
        }
    }

    void controlSymbol(unsigned char) { opened_ = false; }
    void hexByte(int value)
    {
        opened_ = false;
        if (value >= 0)
            fontNameByte(static_cast<unsigned char>(value));
    }
    void textByte(unsigned char c)
    {
        opened_ = false;
        fontNameByte(c);
        if (c == ';' && table_ == Table::Colours && depth_ == tableDepth_)
            endColour();
    }
    bool takesTextRun() const { return false; }
    void textRun(rtf::TextRun& run)
    {
        run.forEach([this](unsigned char c) { textByte(c); });
    }

private:
    enum class Table { None, Fonts, Colours };

    void countWord(const rtf::ControlWord& w)
    {
        if (w.word == "paperw" && w.param == 11906)
            paperWidth = true;
        else if (w.word == "paperh" && w.param == 16838)
            paperHeight = true;
        else if (w.word == "rtlsect")
            rtlSection = true;
        else if ((w.word == "u" && w.hasParam) || w.word == "pict" || w.word == "object" || w.word == "field")
            ++forbidden[std::string(w.word)];
    }

    // A group whose first word is \fonttbl or \colortbl; only the first of each is read.
    void startTable(std::string_view word)
    {
        if (word == "fonttbl" && !hasFontTable) {
            hasFontTable = true;
            table_ = Table::Fonts;
        } else if (word == "colortbl" && !hasColourTable) {
            hasColourTable = true;
            table_ = Table::Colours;
        } else {
            return;
        }
        tableDepth_ = depth_;
    }

    void fontNameByte(unsigned char c)
    {
        if (table_ == Table::Fonts && depth_ == tableDepth_ + 1)
            entry_.name += char(c);
    }

    void colourValue(const rtf::ControlWord& w)
    {
        if (w.word == "red")
            colour_.red = w.param;
        else if (w.word == "green")
            colour_.green = w.param;
        else if (w.word == "blue")
            colour_.blue = w.param;
        else
            return;
        colourSet_ = true;
    }

    void endColour()
    {
        if (firstColour_) {
            firstColour_ = false;
            automaticColour = !colourSet_;
        } else {
            colours.push_back(colour_);
        }
        colour_ = Colour {};
        colourSet_ = false;
    }

    int depth_ = 0;
    bool opened_ = false; // nothing read yet in the group just opened
    Table table_ = Table::None;
    int tableDepth_ = 0;
    qint64 number_ = -1;
    RtfFont entry_;
    Colour colour_;
    bool colourSet_ = false;
    bool firstColour_ = true;
};

} // namespace

namespace detail {

void checkRtfDocument(int number, const QByteArray& doc, QStringList& problems)
{
    static const QByteArray opening =
        "{\\rtf1\\adeflang1025\\ansi\\ansicpg1256\\uc1\\adeff0 \\deff0\\deflang1025\\deflangfe1025";
    if (!doc.startsWith(opening))
        problems << QStringLiteral("the document does not begin with the opening line");

    for (qsizetype i = 0; i < doc.size(); ++i) {
        if (quint8(doc[i]) >= 0x80) {
            problems << QStringLiteral("byte %1 at offset %2 is not 7-bit ASCII").arg(quint8(doc[i])).arg(i);
            break;
        }
    }
    checkLineEnds(doc, problems);

    const DocumentFacts facts(doc);
    if (!facts.hasFontTable) {
        problems << QStringLiteral("no font table");
    } else {
        struct Want {
            qint64 number;
            const char* name;
            std::optional<qint64> charset;
        };
        for (const Want& w : {Want {0, "Times New Roman", {}}, Want {2, "Courier New", {}},
                              Want {28, "Simplified Arabic", 178}}) {
            const auto it = facts.fonts.find(w.number);
            if (it == facts.fonts.end() || it->second.name != w.name)
                problems << QStringLiteral("font %1 is not \"%2\"").arg(w.number).arg(QLatin1String(w.name));
            else if (w.charset && it->second.charset != w.charset)
                problems
                    << QStringLiteral("font %1 is not of character set %2").arg(w.number).arg(*w.charset);
        }
    }

    if (!facts.hasColourTable) {
        problems << QStringLiteral("no colour table");
    } else if (!facts.automaticColour) {
        problems << QStringLiteral("the colour table has no automatic entry");
    } else {
        const std::vector<Colour>& colours = facts.colours;
        if (colours.size() != 16)
            problems << QStringLiteral("the colour table has %1 colours after the automatic entry, not 16")
                            .arg(colours.size());
        if (colours.size() < 9 || colours[8].red != 0 || colours[8].green != 0 || colours[8].blue != 128)
            problems << QStringLiteral("colour 9 is not red 0 green 0 blue 128");
    }

    if (!facts.paperWidth || !facts.paperHeight)
        problems << QStringLiteral("the paper is not A4 (\\paperw11906\\paperh16838)");
    if (!facts.rtlSection)
        problems << QStringLiteral("no right-to-left section (\\rtlsect)");
    for (const auto& [word, count] : facts.forbidden)
        problems << QStringLiteral("%1 \\%2 control words").arg(count).arg(QString::fromStdString(word));

    if (const ChapterEntry* entry = chapter(number);
        entry && !withinFactorTwo(doc.size(), entry->documentSize))
        problems << QStringLiteral("document of %1 bytes, not within a factor of two of %2")
                        .arg(doc.size())
                        .arg(entry->documentSize);
}

} // namespace detail

} // namespace qunut::content
