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
    p.runs.push_back({0, int(text.size()), format});
    return p;
}

// Fills in the plain text the way the reader does: paragraph texts joined by CR LF.
inline qunut::rtf::RichDocument finish(qunut::rtf::RichDocument document)
{
    if (document.paragraphs.empty())
        document.paragraphs.emplace_back();
    QStringList texts;
    for (const auto& p : document.paragraphs)
        texts << p.text;
    document.plainText = texts.join(QStringLiteral("\r\n"));
    return document;
}

inline qunut::rtf::RichDocument document(const QStringList& paragraphs, bool rtl = true)
{
    qunut::rtf::RichDocument d;
    for (const QString& text : paragraphs)
        d.paragraphs.push_back(paragraph(text, rtl));
    return finish(std::move(d));
}

} // namespace fixtures
