#pragma once

#include <QString>

namespace qunut {

// The plain message box: modal, centred on the screen, no icon, the text word-wrapped, one "OK"
// button that is both the default and the escape button, the application's title as caption.
void ShowMessage(const QString& text);

// The application's error report: like ShowMessage, with the error icon and the text given by
// errorReportText(); the same line goes to standard error, prefixed with the title.
void showErrorReport(const QString& text);

// An error's text as the report shows it: a full stop is appended unless it ends in one.
QString errorReportText(const QString& text);

} // namespace qunut
