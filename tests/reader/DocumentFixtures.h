/*
 * Builds small in-memory documents for tests: document calls paragraph once for each string and
 * appends the result, so a string list becomes a document in the default character format.
 */
#pragma once

#include "reader/rtf/RichDocument.h"

#include <QStringList>

namespace fixtures {

// A paragraph with one run covering its text.
inline qunut::rtf::Paragraph paragraph(const QString& text, bool rtl = true,
                                       const qunut::rtf::CharFormat& format = {})
{
    qunut::rtf::Paragraph p;
    p.text = text;
    p.rtl = rtl;
    p.align = rtl ? qunut::rtf::Align::Right : qunut::rtf::Align::Left;
    // The run starts at 0 and spans text.size() UTF-16 units, so an empty text gets a run of
    // length 0.
    p.runs.push_back({0, int(text.size()), format});
    return p;
}

inline qunut::rtf::RichDocument document(const QStringList& paragraphs, bool rtl = true)
{
    qunut::rtf::RichDocument d;
    for (const QString& text : paragraphs)
        d.append(paragraph(text, rtl));
    return d;
}

} // namespace fixtures
