#pragma once

#include <QString>

namespace qunut {

// The application's title for an executable: its file name without folder, up to its first dot,
// every character after the first in lower case ("QUNUT.bin.x" -> "Qunut").
QString titleFromExecutable(const QString& path);

// The title of the running program: the caption of its message boxes, what a taskbar shows.
QString applicationTitle();

} // namespace qunut
