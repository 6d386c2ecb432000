#pragma once

#include <QByteArray>
#include <QTextStream>

// What every command writes on standard output either arrives whole or the command says
// "Stream write error" on standard error and exits 1: a full disk or a closed pipe is never
// taken for success.

// Keeps descriptors 0 to 2 taken when the tool was started without them, with a descriptor that
// refuses every write, so no file the tool opens lands on standard output.
void holdStandardDescriptors();

// bytes on standard output; false (with the message said) when they could not all be written.
bool writeOut(const QByteArray& bytes);

// Flushes out, a stream on standard output; false (with the message said) when anything written
// to it was lost.
bool finishOut(QTextStream& out);

// The exit code of a command that would end with code, once its output is finished.
int finishedWith(QTextStream& out, int code);
