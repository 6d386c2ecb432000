#pragma once

// Shared by the checker's files, one per format; not part of its interface.

#include <QByteArray>
#include <QStringList>

namespace qunut::content::detail {

bool withinFactorTwo(qint64 size, qint64 reference);

// One problem for the first line end that is not CR LF.
void checkLineEnds(const QByteArray& bytes, QStringList& problems);

// The rules for a chapter's inflated RTF document. Throws qunut::Error where the book's own
// reader would refuse a control word.
void checkRtfDocument(int number, const QByteArray& document, QStringList& problems);

} // namespace qunut::content::detail
