#pragma once

#include <QTextFormat>

namespace qunut {

// The properties the book keeps in text formats of its own, numbered in one place so no two share
// an id.
enum TextProperty : int {
    // The point and pixel size a character format was built with, which zoom scales from.
    BuiltPointSize = QTextFormat::UserProperty + 0x7a01,
    BuiltPixelSize = QTextFormat::UserProperty + 0x7a02,
    // The advances of a run set to its exact size.
    ExactAdvances = QTextFormat::UserProperty + 0x7a03,
    // On the word spacing a block's layout gives its justified lines: the lines' characters.
    SpacedLines = QTextFormat::UserProperty + 0x7a04,
    // A table whose rows a page's view holds reversed, so that a right-to-left table shows from
    // the right although Qt lays every table's columns left to right.
    ReversedRows = QTextFormat::UserProperty + 0x7b01,
    // A length as the document was built with it, kept beside the one the height bound shrank:
    // at this offset from the length's own property id, one of Qt's (below UserProperty).
    BuiltLengthBase = QTextFormat::UserProperty + 0x10000,
};

// Every other id lies below the built lengths' range, which spans Qt's own ids.
static_assert(ReversedRows < BuiltLengthBase);

} // namespace qunut
