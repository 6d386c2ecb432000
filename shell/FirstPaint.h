#pragma once

#include <functional>

class QWidget;

namespace qunut::shell {

// Milliseconds from the start of this process (as the kernel records it) to now.
double millisecondsSinceProcessStart();

// Runs then once, when widget receives its first paint event. With QUNUT_TRACE_FIRST_PAINT=1 in
// the environment it first prints "first-paint <ms since process start>" on stderr, so a
// start-up benchmark can compare programs on the same mark.
void watchFirstPaint(QWidget* widget, std::function<void()> then = {});

} // namespace qunut::shell
