#pragma once

namespace qunut::shell {

// The program's main block once the QApplication exists: the start-up hook, the application
// icon and the five windows, created hidden in their order (splashf, mainf, bookf, searchf,
// htmlf), the first becoming the main window.
void StartProgram();

// Shows the splash and runs until the application ends. The embedded fonts are registered just
// after the splash's first paint, so nothing but the splash stands between start and picture.
void RunProgram();

// Registers the embedded Arabic faces and maps the pages' "Simplified Arabic" onto them. Running
// it again does nothing.
void RegisterFonts();

// Deletes the five windows (before the QApplication goes).
void EndProgram();

} // namespace qunut::shell
