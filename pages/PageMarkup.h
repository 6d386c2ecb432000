#pragma once

#include "pages/PageLimits.h"

#include <QString>
#include <QStringView>

#include <vector>

namespace qunut::pages {

class HtmlTree;

// The tree written out for Qt's HTML reader: every element explicitly opened and closed (without
// its tags where Qt's reader would move it under another parent: a paragraph in a paragraph, a
// list item in a list item, a definition outside its list), every attribute in a form Qt reads
// back to the parser's value, text with its '<' and '&' escaped, the parser's implied html,
// head, body and tbody left to Qt, and no table larger than the limits
// (what they cut loses its tags, its content stays: a cell's in the cell before it, a row's
// after its table). mirror: QTextDocument lays every table out left to right, so each table whose
// reading order is right to left (its own dir attribute, else the nearest enclosing element's,
// else the page's default: right to left) has the cells of each row written in reverse, short
// rows filled on the left, and without an align attribute starts at the right; reversed, if
// given, receives for every table in the order its tag opens in the result whether its rows
// were reversed.
QString writeMarkup(const HtmlTree& tree, bool mirror, std::vector<bool>* reversed = nullptr,
                    MarkupCuts* cuts = nullptr);

} // namespace qunut::pages
