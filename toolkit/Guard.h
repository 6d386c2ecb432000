#pragma once

#include <QString>

#include <functional>

namespace qunut {

using ErrorReporter = std::function<void(const QString& text)>;

// Runs one event handler. A qunut::Error or std::exception that leaves it is shown by the error
// reporter and the program goes on: no exception may cross Qt's event loop.
void guarded(const std::function<void()>& handler) noexcept;

// The reporter guarded() uses; by default the application's error report (a modal box).
// Returns the previous one, so a test can put it back.
ErrorReporter setErrorReporter(ErrorReporter reporter);

} // namespace qunut
