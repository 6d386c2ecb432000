#pragma once

#include <QRectF>

class QTextDocument;

namespace qunut {

// Qt 6 justifies Arabic text by handing a line's spare room to the gap after every letter, as
// it ranks a space inside Arabic text below a letter: a loose line's letters come apart and no
// longer join. This gives that room to the spaces between the words alone, as a browser
// justifies Arabic: each justified right-to-left line of the blocks that reach into area
// (document coordinates; every block without one) takes the word spacing that fills it, its
// breaks kept; a word alone on its line stays at the line's start. The document is laid out
// whole first and its lines set to both margins (alignJustifiedRightToLeftLines). The spacing
// is the block layout's own, over the document's formats, until the document changes there;
// before the document is laid out at another width, forgetWordJustification gives the blocks
// Qt's lines back.
void justifyBetweenWords(QTextDocument& document, const QRectF& area = QRectF());

// The same for the part of a view's document under exposed, a rectangle of its viewport scrolled
// down by scrollTop.
void justifyBetweenWords(QTextDocument& document, int scrollTop, const QRect& exposed);

void forgetWordJustification(QTextDocument& document);

} // namespace qunut
