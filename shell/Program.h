#pragma once

namespace qunut::shell {

// The program's main block once the QApplication exists: the start-up hook, the application
// icon and the five windows, created hidden in their order (splashf, mainf, bookf, searchf,
// htmlf), the first becoming the main window. The splash is shown as soon as it exists and the
// rest is built while it is on screen: user input waits until every window is there, so what
// the user sees is the same as showing it from the run loop, only sooner.
void startProgram();

// Runs until the application ends (the splash, already showing, is not shown again).
void runProgram();

// Registers the embedded Arabic faces and maps the pages' "Simplified Arabic" onto them. Running
// it again does nothing.
void registerFonts();

// Deletes the five windows (before the QApplication goes).
void endProgram();

// Whether the exit has begun: the farewell splash is up, or the application has ended.
bool exitBegun();

} // namespace qunut::shell
