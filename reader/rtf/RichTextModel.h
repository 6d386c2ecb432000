#pragma once

#include "reader/rtf/RichDocument.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace qunut::rtf {

// The content and selection of a rich text view without any widget: what the search runs on
// (its hidden view) and what the reader's view renders. Positions are CR LF positions of text().
class RichTextModel {
public:
    RichTextModel();

    // Replaces the content with the file's document, read as RTF or, when that fails, as plain
    // text in code page 1256. Throws qunut::Error "Cannot open file %s" or "Failed to Load Stream".
    // The file is closed on return; the selection is empty at 0 afterwards.
    void loadFromFile(const QString& path);
    void setDocument(RichDocument document);

    const RichDocument& document() const { return *document_; }
    const QString& text() const { return document_->text(); }
    int textLength() const { return int(document_->text().size()); }

    // First match of needle in [start, start + length) under the book's finding rule, or -1.
    // *matchLength receives the match's own length in the text.
    int findText(const QString& needle, int start, int length, int* matchLength = nullptr) const;

    int selStart() const { return selStart_; }
    int selLength() const { return selLength_; }
    void setSelStart(int position); // empty selection there, clamped to the text
    void setSelLength(int count);   // from selStart, clamped to the text

    // Grows by one with every new content, so a view knows when to rebuild.
    quint64 revision() const { return revision_; }

    // Loads keep the documents of the last few files read, keyed by their exact bytes: the search
    // reads the same ten chapter files on every run, and reading is a pure function of the bytes.
    static constexpr int ReadMemoEntries = 12;
    static constexpr qsizetype ReadMemoMaxBytes =
        qsizetype {1024} * 1024; // per file; larger ones are read each time
    static void clearReadMemo();
    // The document of a file of these bytes, read now unless remembered, and remembered for the
    // loads to come (bytes read ahead of use, while the splash shows).
    static std::shared_ptr<const RichDocument> readRemembered(QByteArray bytes);

private:
    void replace(std::shared_ptr<const RichDocument> document);

    std::shared_ptr<const RichDocument> document_;
    int selStart_ = 0;
    int selLength_ = 0;
    quint64 revision_ = 0;
};

} // namespace qunut::rtf
