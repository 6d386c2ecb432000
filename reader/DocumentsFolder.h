#pragma once

#include <QString>

namespace qunut {

// The folder a saved chapter goes into: the desktop's documents folder as XDG_DOCUMENTS_DIR in
// the user's user-dirs.dirs names it, when that is a whole quoted absolute path ("$HOME/..." or
// "/..."), otherwise $HOME/Documents. A path with "." or ".." in it is not taken, nor a relative
// HOME or XDG_CONFIG_HOME. Empty when there is no such folder (HOME unset or relative).
QString documentsFolder();

} // namespace qunut
