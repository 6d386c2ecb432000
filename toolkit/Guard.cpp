#include "toolkit/Guard.h"

#include "core/Error.h"
#include "toolkit/Dialogs.h"

#include <QDebug>

#include <exception>

namespace qunut {
namespace {

ErrorReporter& reporter()
{
    static ErrorReporter current = [](const QString& text) { showErrorReport(text); };
    return current;
}

void report(const QString& text) noexcept
{
    try {
        if (reporter())
            reporter()(text);
    } catch (...) {
        // The report itself failed (out of memory, say): the log is all that is left.
        qCritical("%s", qPrintable(text));
    }
}

} // namespace

void guarded(const std::function<void()>& handler) noexcept
{
    if (!handler)
        return;
    try {
        handler();
    } catch (const Error& e) {
        report(e.text());
    } catch (const std::exception& e) {
        report(QString::fromUtf8(e.what()));
    } catch (...) {
        report(QStringLiteral("Unknown error"));
    }
}

ErrorReporter setErrorReporter(ErrorReporter next)
{
    ErrorReporter previous = std::move(reporter());
    reporter() = std::move(next);
    return previous;
}

} // namespace qunut
