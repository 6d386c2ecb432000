#pragma once

#include "reader/rtf/RichDocument.h"

#include <QRect>
#include <QString>

class QPdfWriter;
class QPrinter;

namespace qunut {

// The resolution every job is set at, whatever the printer's own.
inline constexpr int PrintDpi = 600;

// How the document is drawn on the pages, as the view shows it.
struct PrintOptions {
    bool hideVowelMarks = false;
};

// Prints a document on printer, without a dialog, in the rectangle pageRect of device units at
// PrintDpi (counted from the printable area's corner; an empty rectangle means the whole
// printable area). The job is named title. Returns the number of pages sent.
// Throws qunut::Error "Printing in progress" while another job of this program is being sent,
// "Printer selected is not valid" when the printer cannot start the job.
int printDocument(const rtf::RichDocument& document, const QRect& pageRect, const QString& title,
                  QPrinter& printer, const PrintOptions& options = {});

// The same into a PDF, on the writer's page size, with the whole sheet as the printable area.
int printDocument(const rtf::RichDocument& document, const QRect& pageRect, const QString& title,
                  QPdfWriter& writer, const PrintOptions& options = {});

// The same on the default printer: "There is no default printer currently selected" when there
// is none.
int printDocumentOnDefaultPrinter(const rtf::RichDocument& document, const QRect& pageRect,
                                  const QString& title, const PrintOptions& options = {});

} // namespace qunut
