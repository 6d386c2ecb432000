#pragma once

class QTextDocument;

namespace qunut {

// Qt keeps the width of a right-to-left justified line's trailing space free at the line's right
// end and draws nothing there, so every such line but a paragraph's last stops that far short
// of the right margin. This moves each of those lines right by the free width, so that it
// reaches both margins. Lays the whole document out first; running it again changes nothing
// until the document is laid out anew.
void AlignJustifiedRightToLeftLines(QTextDocument& document);

} // namespace qunut
