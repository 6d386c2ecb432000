#pragma once

#include <QStringView>

namespace qunut::rtf {

struct Match {
    int start = -1; // -1: not found
    int length = 0; // the hit's own length in the text
};

// The book's finding rule, shared by the search and the reader. Case-sensitive, inside words too.
// Tatweel (U+0640) is ignored in both text and needle. A haraka (U+064B..U+0652) in the needle
// must be among the harakat that follow the matching letter in the text; harakat of the text that
// the needle does not name are passed over. A bare alef in the needle matches any of alef, alef
// with hamza above or below and alef with madda; those three match only themselves. A hit starts
// at its first matched letter and ends after the harakat that follow its last letter (tatweels
// among them included, tatweels after them not).
// A needle that starts with harakat (or is only harakat) starts its hit at a haraka of the text.
// An empty needle (after removing tatweel) finds nothing. The hit lies within [from, to).
Match findText(QStringView text, QStringView needle, int from, int to);

} // namespace qunut::rtf
