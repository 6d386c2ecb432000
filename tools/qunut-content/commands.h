#pragma once

#include <QStringList>

// Each command takes its arguments (after the command's name) and returns the exit code.
int runList(const QStringList& args);
int runCheck(const QStringList& args);
int runText(const QStringList& args);
int runRtf(const QStringList& args);
int runSearch(const QStringList& args);

// Needs a QApplication of its own, so it takes the program's arguments before any is made.
int runLines(int argc, char** argv);
