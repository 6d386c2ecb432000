#pragma once

#include <QRectF>
#include <QSet>
#include <QStringView>

#include <vector>

class QTextBlock;
class QTextDocument;

namespace qunut {

// The Arabic letter that lengthens a join.
inline constexpr char16_t Tatweel = 0x0640;

// Where a word is lengthened when its line is justified: the index in word before which the
// tatweel goes (after the marks of the letter it lengthens), or -1 where the word has no join
// that may be drawn out. Of the allowed joins the one of best rank is taken, the last of them on
// a tie; rank, best first: after a tatweel already written; after seen, sheen, sad or dad;
// before a final heh, teh marbuta or dal; before a final alef, tah, lam or kaf; before the
// medial beh-like letter of a final reh or yeh; before a final waw, ain, qaf or feh; before any
// other final letter. A join is allowed between a letter that joins the one after it and one
// that joins the one before it; never inside lam-alef, nor in a word with the name of God
// (لله), which the font draws as one sign.
int kashidaPlace(QStringView word);

// The first block of document (laid out) that may reach into area, or one before it.
QTextBlock firstBlockIn(QTextDocument& document, const QRectF& area);

// The tatweel a view adds to its drawn copy of a document to justify its lines, and the mapping
// between positions of the copy with them (drawn positions) and without (plain positions).
// A plain position lands after the tatweel added before its character: the added tatweel is the
// lengthened join of the letter before it, and belongs with that letter.
class Kashidas {
public:
    // Forgets every tatweel added, for a document built anew.
    void clear();
    // Takes every tatweel added out of document again, as it was before the first justify.
    void takeOut(QTextDocument& document);
    bool isEmpty() const { return added_.empty(); }
    int count() const { return int(added_.size()); }

    int toDrawn(int plainPosition) const;
    int toPlain(int drawnPosition) const;
    // Whether the character at drawnPosition is one added here.
    bool isAdded(int drawnPosition) const;

    // Lengthens the joins of the lines of document's right-to-left justified blocks that reach
    // into area (in document coordinates), laid out already: each line's slack goes to its
    // words' kashida places first, as whole tatweel, at most MaxPerPlace in one place; what is
    // left is the spaces'. A block's lines break where they did: where they would not, the block
    // keeps its spaces only. Each block is set once until clear().
    void justify(QTextDocument& document, const QRectF& area);

    static constexpr int MaxPerPlace = 3;

private:
    void add(int plainPosition, int count);
    void removeFrom(QTextDocument& document, int plainStart, int plainEnd);

    std::vector<int> added_; // the plain position of each added tatweel, sorted
    QSet<int> done_;         // block numbers set
};

} // namespace qunut
