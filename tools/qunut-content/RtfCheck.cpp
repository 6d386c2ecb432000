#include "CheckRules.h"

#include "content/Catalogue.h"
#include "reader/rtf/ReaderState.h"

#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qunut::content {

namespace {

struct Token {
    enum Kind { Open, Close, Word, Symbol, Hex, Char, End } kind = End;
    std::string_view word;
    bool hasParam = false;
    qint64 param = 0;
    char ch = 0;
};

// The document's tokens. Control words are read by the book's own reader's scanner, so the
// checker and the book agree on every word; one the reader refuses throws as it does there.
class RtfScanner {
public:
    explicit RtfScanner(const QByteArray& doc, qsizetype from = 0) : d_(doc), i_(from) {}

    Token next()
    {
        Token t;
        if (i_ >= d_.size())
            return t;
        const char c = d_[i_++];
        if (c == '{') {
            t.kind = Token::Open;
        } else if (c == '}') {
            t.kind = Token::Close;
        } else if (c != '\\') {
            t.kind = Token::Char;
            t.ch = c;
        } else if (i_ < d_.size() && rtf::detail::isLetter(uchar(d_[i_]))) {
            t.kind = Token::Word;
            const auto* begin = reinterpret_cast<const unsigned char*>(d_.constData());
            const unsigned char* p = begin + i_;
            const rtf::detail::ControlWord word = rtf::detail::scanControlWord(p, begin + d_.size());
            i_ = p - begin;
            t.word = word.word;
            t.hasParam = word.hasParam;
            t.param = word.param;
            if (t.word == "bin" && t.hasParam && t.param > 0)
                i_ += qsizetype(std::min<qint64>(t.param, d_.size() - i_));
        } else if (i_ < d_.size() && d_[i_] == '\'') {
            t.kind = Token::Hex;
            const QByteArray hex = d_.mid(i_ + 1, 2);
            i_ += 1 + hex.size();
            t.ch = char(hex.toInt(nullptr, 16));
        } else {
            t.kind = Token::Symbol;
            t.ch = i_ < d_.size() ? d_[i_++] : '\0';
        }
        return t;
    }

private:
    const QByteArray& d_;
    qsizetype i_;
};

// Start of the group whose first control word is `word` ("{\fonttbl"), or -1.
qsizetype groupStart(const QByteArray& doc, const char* word)
{
    const QByteArray needle = QByteArray("{\\") + word;
    qsizetype at = 0;
    while ((at = doc.indexOf(needle, at)) >= 0) {
        const qsizetype after = at + needle.size();
        if (after >= doc.size() || !std::isalpha(static_cast<unsigned char>(doc[after])))
            return at;
        at = after;
    }
    return -1;
}

struct RtfFont {
    std::optional<qint64> charset;
    QByteArray name;
};

std::map<qint64, RtfFont> fontTable(const QByteArray& doc, qsizetype start)
{
    std::map<qint64, RtfFont> fonts;
    RtfScanner scan(doc, start);
    scan.next(); // the table's '{'
    int depth = 1;
    qint64 number = -1;
    RtfFont entry;
    for (Token t = scan.next(); t.kind != Token::End && depth > 0; t = scan.next()) {
        if (t.kind == Token::Open) {
            if (++depth == 2) {
                number = -1;
                entry = RtfFont {};
            }
        } else if (t.kind == Token::Close) {
            if (depth-- == 2 && number >= 0) {
                qsizetype semi = entry.name.indexOf(';');
                fonts[number] = {entry.charset, entry.name.left(semi < 0 ? entry.name.size() : semi).trimmed()};
            }
        } else if (depth == 2) {
            if (t.kind == Token::Word && t.word == "f" && t.hasParam && number < 0)
                number = t.param;
            else if (t.kind == Token::Word && t.word == "fcharset" && t.hasParam)
                entry.charset = t.param;
            else if ((t.kind == Token::Char && t.ch != '\r' && t.ch != '\n') || t.kind == Token::Hex)
                entry.name += t.ch;
        }
    }
    return fonts;
}

struct Colour {
    qint64 red = -1, green = -1, blue = -1;
};

// Entries after the automatic one; nullopt when the automatic entry is missing.
std::optional<std::vector<Colour>> colourTable(const QByteArray& doc, qsizetype start)
{
    RtfScanner scan(doc, start);
    scan.next();
    int depth = 1;
    std::vector<Colour> colours;
    Colour current;
    bool sawValue = false;
    bool first = true;
    for (Token t = scan.next(); t.kind != Token::End; t = scan.next()) {
        if (t.kind == Token::Open) {
            ++depth;
        } else if (t.kind == Token::Close) {
            if (--depth == 0)
                break;
        } else if (depth == 1 && t.kind == Token::Word && t.hasParam) {
            if (t.word == "red")
                current.red = t.param;
            else if (t.word == "green")
                current.green = t.param;
            else if (t.word == "blue")
                current.blue = t.param;
            else
                continue;
            sawValue = true;
        } else if (depth == 1 && t.kind == Token::Char && t.ch == ';') {
            if (first) {
                if (sawValue)
                    return std::nullopt;
                first = false;
            } else {
                colours.push_back(current);
            }
            current = Colour {};
            sawValue = false;
        }
    }
    return colours;
}

} // namespace

namespace detail {

void checkRtfDocument(int number, const QByteArray& doc, QStringList& problems)
{
    static const QByteArray opening
        = "{\\rtf1\\adeflang1025\\ansi\\ansicpg1256\\uc1\\adeff0 \\deff0\\deflang1025\\deflangfe1025";
    if (!doc.startsWith(opening))
        problems << QStringLiteral("the document does not begin with the opening line");

    for (qsizetype i = 0; i < doc.size(); ++i) {
        if (quint8(doc[i]) >= 0x80) {
            problems << QStringLiteral("byte %1 at offset %2 is not 7-bit ASCII").arg(quint8(doc[i])).arg(i);
            break;
        }
    }
    checkLineEnds(doc, problems);

    const qsizetype fontsAt = groupStart(doc, "fonttbl");
    if (fontsAt < 0) {
        problems << QStringLiteral("no font table");
    } else {
        const auto fonts = fontTable(doc, fontsAt);
        struct Want {
            qint64 number;
            const char* name;
            std::optional<qint64> charset;
        };
        for (const Want& w : {Want {0, "Times New Roman", {}}, Want {2, "Courier New", {}},
                 Want {28, "Simplified Arabic", 178}}) {
            const auto it = fonts.find(w.number);
            if (it == fonts.end() || it->second.name != w.name)
                problems << QStringLiteral("font %1 is not \"%2\"").arg(w.number).arg(QLatin1String(w.name));
            else if (w.charset && it->second.charset != w.charset)
                problems << QStringLiteral("font %1 is not of character set %2").arg(w.number).arg(*w.charset);
        }
    }

    const qsizetype coloursAt = groupStart(doc, "colortbl");
    if (coloursAt < 0) {
        problems << QStringLiteral("no colour table");
    } else if (const auto colours = colourTable(doc, coloursAt); !colours) {
        problems << QStringLiteral("the colour table has no automatic entry");
    } else {
        if (colours->size() != 16)
            problems << QStringLiteral("the colour table has %1 colours after the automatic entry, not 16")
                            .arg(colours->size());
        if (colours->size() < 9 || (*colours)[8].red != 0 || (*colours)[8].green != 0 || (*colours)[8].blue != 128)
            problems << QStringLiteral("colour 9 is not red 0 green 0 blue 128");
    }

    bool paperWidth = false, paperHeight = false, rtlSection = false;
    std::map<std::string, int> forbidden;
    RtfScanner scan(doc);
    for (Token t = scan.next(); t.kind != Token::End; t = scan.next()) {
        if (t.kind != Token::Word)
            continue;
        if (t.word == "paperw" && t.param == 11906)
            paperWidth = true;
        else if (t.word == "paperh" && t.param == 16838)
            paperHeight = true;
        else if (t.word == "rtlsect")
            rtlSection = true;
        else if ((t.word == "u" && t.hasParam) || t.word == "pict" || t.word == "object" || t.word == "field")
            ++forbidden[std::string(t.word)];
    }
    if (!paperWidth || !paperHeight)
        problems << QStringLiteral("the paper is not A4 (\\paperw11906\\paperh16838)");
    if (!rtlSection)
        problems << QStringLiteral("no right-to-left section (\\rtlsect)");
    for (const auto& [word, count] : forbidden)
        problems << QStringLiteral("%1 \\%2 control words").arg(count).arg(QString::fromStdString(word));

    if (const ChapterEntry* entry = chapter(number); entry && !withinFactorTwo(doc.size(), entry->documentSize))
        problems << QStringLiteral("document of %1 bytes, not within a factor of two of %2")
                        .arg(doc.size())
                        .arg(entry->documentSize);
}

} // namespace detail

} // namespace qunut::content
