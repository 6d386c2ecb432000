#pragma once

#include "reader/PrintJob.h"
#include "reader/rtf/RichDocument.h"

#include <QRect>
#include <QString>

#include <functional>

namespace qunut {

// Writes document as a PDF, laid out as it prints, into folder (made if missing) as
// "<name>.pdf", or "<name> (2).pdf", "<name> (3).pdf" ... when the name is taken: a file that is
// there is never replaced. The PDF is written under a temporary name in the same folder through
// the descriptor that created it, and takes its name only once it is complete, so a failure
// leaves no file and nobody who may write in the folder can point the write elsewhere. The file
// gets the usual mode (0666 less the umask). Returns the path written. Throws qunut::Error
// "Printing in progress" while a job is being sent, and one of the messages below otherwise.
QString saveDocumentAsPdf(const rtf::RichDocument& document, const QRect& pageRect, const QString& name,
                          const QString& folder, const PrintOptions& options = {});

// The messages of a save, each path in them isolated so it reads left to right inside the
// Arabic sentence.
QString pdfSavedMessage(const QString& path);
QString pdfWriteFailedMessage(const QString& folder);
QString pdfNameTooLongMessage(const QString& folder);
QString pdfNamesTakenMessage(const QString& folder, const QString& stem);
QString noDocumentsFolderMessage();

// Called with the temporary file's path once it is created, before anything is written (for
// the tests); empty by default.
void setPdfPartCreatedHook(std::function<void(const QString&)> hook);

} // namespace qunut
