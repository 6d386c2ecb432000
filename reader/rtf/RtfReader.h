#pragma once

#include "reader/rtf/Limits.h"
#include "reader/rtf/RichDocument.h"

#include <QByteArrayView>

namespace qunut::rtf {

// True when data begins as an RTF document does ("{\rtf").
bool looksLikeRtf(QByteArrayView data);

// Reads an RTF document. Throws qunut::Error "Failed to Load Stream" when data is not RTF or
// breaks one of the limits above. Text after the document's closing brace is ignored; a document
// whose top-level group is never closed keeps what was read.
RichDocument readRtf(QByteArrayView data);

// Reads data as plain text in code page 1256; CR LF, LF and CR each end a paragraph.
// Throws qunut::Error "Failed to Load Stream" when data is larger than MaxInputSize.
RichDocument readPlainText(QByteArrayView data);

// What a load does with a file's bytes: RTF when it reads as RTF, otherwise plain text.
RichDocument readDocument(QByteArrayView data);

} // namespace qunut::rtf
