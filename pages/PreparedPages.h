#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace qunut::pages {

// What the view shows of a page file: its markup, and for each table whether its rows were
// reversed (pageMarkup).
struct ViewMarkup {
    QString html;
    std::vector<bool> reversed;
};

// pageMarkup of a page file's bytes. The build ran the passes over each stored page once
// (tools/build/qunut-prepare-pages); bytes that are exactly those it read take that result, any
// others go through the passes here.
ViewMarkup viewMarkup(QByteArrayView page);

// The build's result for bytes that are exactly those it read; nullopt for others.
std::optional<ViewMarkup> preparedMarkup(QByteArrayView page);

// One stored page as the build prepared it.
struct PreparedPage {
    int number;                  // the stored page's number
    qsizetype originalSize;      // the size of the bytes the markup was made from
    const char* sha256;          // and their SHA-256, in hex
    const unsigned char* markup; // its markup in UTF-8, as qCompress gives it
    qsizetype markupSize;
    const char* reversed; // '1' or '0' for each table
};

// The table the build wrote, one entry a stored page.
std::span<const PreparedPage> preparedPages();

} // namespace qunut::pages
