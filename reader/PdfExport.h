#pragma once

#include "reader/PrintJob.h"
#include "reader/rtf/RichDocument.h"

#include <QRect>
#include <QString>

namespace qunut {

// Writes document as a PDF through the print job, laid out as it prints, into folder (made if
// missing) as "<name>.pdf", or "<name> (2).pdf", "<name> (3).pdf" ... when the name is taken: a
// file that is there is never replaced. The PDF is written under a temporary name in the same
// folder and takes its name only once it is complete, so a failure leaves no file. Returns the
// path written. Throws qunut::Error "Printing in progress" while a job is being sent, and a
// message naming the folder when the file cannot be written.
QString saveDocumentAsPdf(const rtf::RichDocument& document, const QRect& pageRect, const QString& name,
                          const QString& folder, const PrintOptions& options = {});

// The message for a PDF that could not be written into folder.
QString pdfWriteFailedMessage(const QString& folder);

} // namespace qunut
